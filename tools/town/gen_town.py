#!/usr/bin/env python3
"""Builds the town of Brumblet Simulator as data.

Writes data/scenes/suburbScene.json, the templates the town instantiates (data/resources/Car*,
Ped*, Man*, Prop*, Pickup*) and tools/town/landmarks.json. Standard library only and
deterministic: the same script always writes the same bytes.

Usage: python3 tools/town/gen_town.py [--check]
  --check  build everything and verify the route networks, but write nothing.
"""

import json
import math
import os
import random
import sys

import food
import hazards
import effects_and_knockdowns
import level_bound
import town_edge
import trains_walkers
import traffic
import men_hide

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
SCENE_PATH = os.path.join(REPO, "data", "scenes", "suburbScene.json")
RES_DIR = os.path.join(REPO, "data", "resources")
LANDMARKS_PATH = os.path.join(HERE, "landmarks.json")

# --- layout ---------------------------------------------------------------------------------
# x runs east, z north, y up. The player starts at the origin facing +z, on the south sidewalk of
# the Town Square, with the coin line straight ahead across the square.

STREETS_X = [-72, -24, 24, 72, 120]   # north-south streets
STREETS_Z = [-54, -6, 42, 90, 138]    # east-west streets
NAMES_X = ["West Avenue", "Elm Street", "Main Street", "Oak Street", "East Avenue"]
NAMES_Z = ["South Road", "Market Street", "Park Lane", "Church Road", "North Road"]
ROAD_HALF = 4.0
WALK = 3.0
EDGE = ROAD_HALF + WALK          # street centre to lot edge
LANE = 2.0                       # lane centre from the street centre
WALK_LINE = ROAD_HALF + 1.5      # sidewalk centre from the street centre
LOT_HALF = 17.0
BLOCKS_X = [-48, 0, 48, 96]
BLOCKS_Z = [-30, 18, 66, 114]

GRASS_Y = -0.15   # open country
ROAD_Y = -0.13    # asphalt, a kerb below the sidewalks
WALK_Y = 0.0      # sidewalks, lots and squares
CAR_Y = ROAD_Y + 0.35   # car pivots (wheel centres) and car nodes
PED_NODE_Y = 1.0        # pedestrian nodes float well above the car nodes' rays
PATROL_Y = (1.6, 2.2)   # the aggressive men's rounds, two heights for neighbouring blocks

MAIN_X = 24
RAIL_Z = 166.0
SPUR_END_Z = 184.0
STATION = (24.0, 196.0)
FIELD = (-48.0, 196.0)

X_MIN, X_MAX = STREETS_X[0] - EDGE, STREETS_X[-1] + EDGE
Z_MIN, Z_MAX = STREETS_Z[0] - EDGE, STREETS_Z[-1] + EDGE
GROUND_MIN = (-150.0, -130.0)
GROUND_MAX = (200.0, 240.0)

PLAYER_REF = {"ref": "LevelCore/FROBBIN"}

RNG = random.Random(1873)

BLOCK_KIND = {
    (-48, -30): "houses", (0, -30): "houses", (48, -30): "gym", (96, -30): "building_site",
    (-48, 18): "houses", (0, 18): "square", (48, 18): "tech", (96, 18): "fire_station",
    (-48, 66): "park", (0, 66): "houses", (48, 66): "police", (96, 66): "sports",
    (-48, 114): "houses", (0, 114): "houses", (48, 114): "church", (96, 114): "cemetery",
}

# --- colours ----------------------------------------------------------------------------------

C = {
    "grass": [0.42, 0.66, 0.30], "lawn": [0.47, 0.72, 0.33], "park": [0.40, 0.68, 0.32],
    "field": [0.70, 0.66, 0.34], "dark_grass": [0.33, 0.55, 0.28],
    "asphalt": [0.24, 0.25, 0.27], "walk": [0.74, 0.73, 0.70], "kerb": [0.86, 0.86, 0.84],
    "plaza": [0.80, 0.72, 0.60], "plaza2": [0.70, 0.60, 0.50], "gravel": [0.78, 0.72, 0.58],
    "white": [0.95, 0.95, 0.93], "yellow_line": [0.95, 0.80, 0.20], "paving": [0.66, 0.62, 0.58],
    "wood": [0.55, 0.36, 0.20], "dark_wood": [0.36, 0.23, 0.13], "metal": [0.30, 0.32, 0.35],
    "steel": [0.62, 0.64, 0.68], "glass": [0.52, 0.72, 0.88], "frame": [0.96, 0.96, 0.94],
    "trunk": [0.45, 0.30, 0.18], "leaf1": [0.24, 0.55, 0.22], "leaf2": [0.32, 0.62, 0.25],
    "leaf3": [0.20, 0.46, 0.24], "leaf4": [0.44, 0.64, 0.22], "stone": [0.62, 0.62, 0.62],
    "dark_stone": [0.45, 0.45, 0.47], "water": [0.25, 0.52, 0.78], "soil": [0.36, 0.25, 0.16],
    "red": [0.82, 0.16, 0.14], "ballast": [0.52, 0.48, 0.44], "rail": [0.55, 0.55, 0.58],
    "sleeper": [0.34, 0.24, 0.16], "skin": [0.96, 0.78, 0.62], "skin2": [0.78, 0.56, 0.40],
    "skin3": [0.52, 0.36, 0.24], "pale": [0.96, 0.92, 0.90],
}
WALLS = [[0.96, 0.92, 0.80], [0.80, 0.88, 0.94], [0.98, 0.88, 0.62], [0.94, 0.74, 0.66],
         [0.76, 0.90, 0.78], [0.92, 0.92, 0.92], [0.88, 0.80, 0.92], [0.98, 0.96, 0.88]]
ROOFS = [[0.70, 0.26, 0.18], [0.34, 0.36, 0.40], [0.50, 0.30, 0.20], [0.62, 0.20, 0.22],
         [0.28, 0.40, 0.50]]
DOORS = [[0.42, 0.22, 0.12], [0.18, 0.40, 0.28], [0.70, 0.18, 0.16], [0.20, 0.30, 0.55],
         [0.90, 0.85, 0.75]]
FLOWERS = [[0.92, 0.20, 0.25], [0.98, 0.85, 0.20], [0.95, 0.55, 0.80], [0.60, 0.35, 0.85],
           [1.0, 0.6, 0.2], [0.98, 0.98, 0.98]]


# --- small helpers ----------------------------------------------------------------------------

def num(v):
    """Rounds for stable output; -0 becomes 0."""
    r = round(float(v), 3)
    if r == 0:
        return 0
    if r == int(r) and abs(r) < 1e9:
        return int(r)
    return r


def vec(*v):
    return [num(x) for x in v]


def obj(name, pos=None, rot=None, scale=None, comps=None, children=None, tag=None, layer=None,
        active=None, template=None):
    o = {"name": name}
    if template is not None:
        o["template"] = template
    if tag is not None:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = vec(*pos)
    if rot is not None and any(abs(a) > 1e-9 for a in rot):
        o["rotation"] = vec(*rot)
    if scale is not None:
        o["scale"] = vec(*scale)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def part(mesh, pos, size, color, rot=None):
    p = {"mesh": mesh, "position": vec(*pos)}
    if rot is not None and any(abs(a) > 1e-9 for a in rot):
        p["rotation"] = vec(*rot)
    p["scale"] = vec(*size)
    p["color"] = [num(c) for c in color]
    return p


def box(pos, size, color, rot=None):
    return part("box", pos, size, color, rot)


def mesh(parts, shadows=True, lit=True):
    m = {"type": "MeshRenderer", "parts": parts}
    if not shadows:
        m["castShadows"] = False
    if not lit:
        m["material"] = {"color": [1, 1, 1, 1], "lit": False}
    return m


def box_collider(center, size, trigger=False):
    c = {"type": "BoxCollider", "center": vec(*center), "size": vec(*size)}
    if trigger:
        c["isTrigger"] = True
    return c


def ref(path):
    return {"ref": path}


def yaw_dirs(yaw):
    r = math.radians(yaw)
    fwd = (math.sin(r), 0.0, math.cos(r))
    right = (math.cos(r), 0.0, -math.sin(r))
    return fwd, right


def yaw_to(dx, dz):
    return math.degrees(math.atan2(dx, dz)) % 360


def local_to_world(x, z, yaw, lx, lz):
    fwd, right = yaw_dirs(yaw)
    return x + right[0] * lx + fwd[0] * lz, z + right[2] * lx + fwd[2] * lz


def count_objects(o):
    return 1 + sum(count_objects(c) for c in o.get("children", []))


# --- scene-wide records -----------------------------------------------------------------------

class Town:
    def __init__(self):
        self.groups = {}          # root group name -> list of children
        self.landmarks = {}
        self.props_at = {}        # kind -> list of [x, z]

    def add(self, group, o):
        self.groups.setdefault(group, []).append(o)
        return o

    def prop(self, kind, template, name, x, z, yaw=0.0, y=WALK_Y, group=None):
        self.props_at.setdefault(kind, []).append([num(x), num(z)])
        g = group or ("Props/" + kind)
        return self.add(g, obj(name, (x, y, z), (0, yaw, 0), template=template))


T = Town()
COUNTERS = {}


def uid(prefix):
    COUNTERS[prefix] = COUNTERS.get(prefix, 0) + 1
    return "%s%03d" % (prefix, COUNTERS[prefix])


# --- templates --------------------------------------------------------------------------------

TEMPLATES = {}


def template(name, root):
    assert name not in TEMPLATES, name
    root["name"] = name

    # Parts take their figure's layer, so the camera's per-layer distances apply to all of it.
    def inherit(o, layer):
        for c in o.get("children", []):
            if "layer" not in c:
                c["layer"] = layer
            inherit(c, c["layer"])
    if "layer" in root:
        inherit(root, root["layer"])
    TEMPLATES[name] = {"object": root}


def scoring(item, scores, sound):
    return [{"type": "ItemInfo", "scores": scores, "soundOnHit": sound, "itemType": item},
            {"type": "ItemRegeneration", "timeForRegeneration": 240, "regenerateIfPlayerFarThen": 25}]


def prop_template(name, parts, collider, item, scores, sound, children=None, extra=None):
    comps = [mesh(parts), collider] + scoring(item, scores, sound) + (extra or [])
    template(name, obj(name, comps=comps, children=children, tag="IsDynamic", layer="Prop"))


def make_prop_templates():
    w, dw, m = C["wood"], C["dark_wood"], C["metal"]
    # A park bench: slatted seat and back on cast legs.
    parts = [box((0, 0.45, 0.05), (1.7, 0.06, 0.5), w), box((0, 0.47, -0.12), (1.7, 0.06, 0.12), w),
             box((0, 0.78, -0.24), (1.7, 0.12, 0.05), w, (-12, 0, 0)),
             box((0, 0.62, -0.22), (1.7, 0.12, 0.05), w, (-12, 0, 0))]
    for x in (-0.72, 0.72):
        parts += [box((x, 0.22, 0.0), (0.07, 0.44, 0.5), m), box((x, 0.6, -0.24), (0.07, 0.5, 0.06), m, (-12, 0, 0))]
    prop_template("PropBench", parts, box_collider((0, 0.45, -0.05), (1.75, 0.9, 0.6)), "Bench", 10, "wood_hit")

    # A wheelie bin; the lid is its own part so the bin rig can flap it.
    parts = [box((0, 0.5, 0), (0.62, 1.0, 0.7), [0.16, 0.46, 0.22]), box((0, 0.98, -0.36), (0.66, 0.06, 0.06), m),
             part("cylinder", (0.33, 0.12, -0.3), (0.22, 0.04, 0.22), m, (0, 0, 90)),
             part("cylinder", (-0.33, 0.12, -0.3), (0.22, 0.04, 0.22), m, (0, 0, 90))]
    lid = obj("Lid", (0, 1.02, -0.35), comps=[mesh([box((0, 0.02, 0.36), (0.68, 0.05, 0.74), [0.12, 0.38, 0.18])])])
    prop_template("PropBin", parts, box_collider((0, 0.52, 0), (0.66, 1.04, 0.74)), "Bin", 10, "metal_hit",
                  children=[lid], extra=[{"type": "Animator", "rig": "bin"}])

    # A street lamp: the arm reaches out over the road (+z).
    parts = [part("cylinder", (0, 0.15, 0), (0.36, 0.15, 0.36), m),
             part("cylinder", (0, 2.4, 0), (0.14, 2.4, 0.14), m),
             box((0, 4.75, 0.55), (0.08, 0.08, 1.2), m), box((0, 4.68, 1.1), (0.36, 0.16, 0.5), m),
             box((0, 4.58, 1.1), (0.28, 0.05, 0.4), [1.0, 0.95, 0.7])]
    prop_template("PropLamp", parts, box_collider((0, 2.4, 0), (0.34, 4.8, 0.34)), "Lamp", 15, "glass_break")

    # A fire hydrant.
    red = [0.85, 0.14, 0.12]
    parts = [part("cylinder", (0, 0.32, 0), (0.32, 0.32, 0.32), red), part("sphere", (0, 0.66, 0), (0.3, 0.24, 0.3), red),
             part("cylinder", (0, 0.78, 0), (0.1, 0.05, 0.1), red), part("cylinder", (0, 0.05, 0), (0.42, 0.05, 0.42), red),
             part("cylinder", (0.2, 0.45, 0), (0.12, 0.07, 0.12), [0.9, 0.82, 0.2], (0, 0, 90)),
             part("cylinder", (-0.2, 0.45, 0), (0.12, 0.07, 0.12), [0.9, 0.82, 0.2], (0, 0, 90))]
    prop_template("PropHydrant", parts, box_collider((0, 0.42, 0), (0.45, 0.84, 0.45)), "Hudrant", 10, "metal_hit")

    # A round flowerbed in a stone ring.
    parts = [part("cylinder", (0, 0.18, 0), (1.9, 0.18, 1.9), C["stone"]),
             part("cylinder", (0, 0.37, 0), (1.7, 0.02, 1.7), C["soil"])]
    rng = random.Random(7)
    for i in range(14):
        a = i * 2.4
        r = 0.25 + 0.5 * ((i * 37) % 10) / 10
        col = FLOWERS[i % len(FLOWERS)]
        parts.append(part("sphere", (r * math.cos(a), 0.47 + rng.uniform(0, 0.08), r * math.sin(a)), (0.22, 0.2, 0.22), col))
        parts.append(part("cylinder", (r * math.cos(a), 0.41, r * math.sin(a)), (0.05, 0.05, 0.05), C["leaf2"]))
    prop_template("PropKlumba", parts, box_collider((0, 0.2, 0), (1.9, 0.42, 1.9)), "Klumba", 10, "hit")

    # A cafe umbrella over a small round table.
    parts = [part("cylinder", (0, 1.2, 0), (0.06, 1.2, 0.06), C["white"]),
             part("cone", (0, 2.45, 0), (2.6, 0.55, 2.6), [0.88, 0.2, 0.2]),
             part("cone", (0, 2.47, 0), (1.6, 0.5, 1.6), [0.98, 0.96, 0.9]),
             part("cylinder", (0, 0.74, 0), (0.9, 0.03, 0.9), C["white"]),
             part("cylinder", (0, 0.37, 0), (0.1, 0.37, 0.1), m)]
    for a in (0, 120, 240):
        x, z = 0.8 * math.sin(math.radians(a)), 0.8 * math.cos(math.radians(a))
        parts.append(box((x, 0.45, z), (0.4, 0.05, 0.4), [0.2, 0.3, 0.6], (0, a, 0)))
        parts.append(box((x, 0.23, z), (0.05, 0.45, 0.05), m))
    prop_template("PropUmbrella", parts, box_collider((0, 0.8, 0), (1.0, 1.6, 1.0)), "Zontik", 10, "hit")

    # Traffic-light posts. The signal head carries the light that the phases tint; posts for the two
    # directions of a crossing start in opposite phases.
    for suffix, red_first in (("NS", True), ("EW", False)):
        parts = [part("cylinder", (0, 1.7, 0), (0.16, 1.7, 0.16), m),
                 part("cylinder", (0, 0.08, 0), (0.4, 0.08, 0.4), m),
                 box((0, 3.6, 0), (0.36, 1.05, 0.36), [0.12, 0.12, 0.12])]
        for side in (1, -1):
            for k, col in enumerate(([0.9, 0.1, 0.1], [0.95, 0.7, 0.1], [0.1, 0.85, 0.2])):
                parts.append(part("cylinder", (0, 3.95 - 0.33 * k, 0.19 * side), (0.22, 0.02, 0.22), col, (90, 0, 0)))
                parts.append(part("cylinder", (0.19 * side, 3.95 - 0.33 * k, 0), (0.22, 0.02, 0.22), col, (0, 0, 90)))
        signal = obj("Signal", (0, 3.6, 0), comps=[
            {"type": "Light", "lightType": "Point", "color": [1, 0, 0, 1], "intensity": 1.6, "range": 6},
            {"type": "TrafficLight", "redLight": red_first}])
        prop_template("PropSvetofor" + suffix, parts, box_collider((0, 2.05, 0), (0.4, 4.1, 0.4)), "Svetofor", 15,
                      "metal_hit", children=[signal])

    # Gravestones, each with its grave in front (+z).
    st, ds = C["stone"], C["dark_stone"]
    mound = [box((0, 0.1, 1.05), (1.0, 0.2, 1.7), [0.40, 0.32, 0.22]), box((0, 0.2, 1.05), (0.8, 0.04, 1.5), C["dark_grass"])]
    pot = [part("cylinder", (0.25, 0.3, 0.35), (0.18, 0.1, 0.18), [0.6, 0.3, 0.2]),
           part("sphere", (0.25, 0.45, 0.35), (0.28, 0.22, 0.28), [0.9, 0.2, 0.3])]
    prop_template("PropNadgrobSlab", [box((0, 0.1, 0), (1.05, 0.2, 0.45), ds), box((0, 0.75, 0), (0.85, 1.1, 0.18), st),
                                      part("cylinder", (0, 1.3, 0), (0.85, 0.09, 0.18), st, (90, 0, 0)),
                                      box((0, 0.85, 0.1), (0.5, 0.3, 0.02), ds)] + mound + pot,
                  box_collider((0, 0.72, 0), (1.05, 1.45, 0.46)), "Nadgrob", 10, "hit")
    prop_template("PropNadgrobCross", [box((0, 0.12, 0), (0.8, 0.24, 0.55), ds), box((0, 0.95, 0), (0.18, 1.6, 0.16), [0.88, 0.87, 0.83]),
                                       box((0, 1.3, 0), (0.8, 0.17, 0.16), [0.88, 0.87, 0.83])] + mound,
                  box_collider((0, 0.88, 0), (0.82, 1.76, 0.55)), "Nadgrob", 10, "hit")
    prop_template("PropNadgrobRound", [box((0, 0.12, 0), (1.0, 0.24, 0.5), ds),
                                       part("cylinder", (0, 0.85, 0), (0.95, 0.11, 0.95), [0.5, 0.52, 0.56], (90, 0, 0)),
                                       box((0, 0.6, 0), (0.95, 0.55, 0.22), [0.5, 0.52, 0.56])] + mound + pot,
                  box_collider((0, 0.7, 0), (1.0, 1.4, 0.5)), "Nadgrob", 10, "hit")

    # A picket fence panel, 5.5 long along x.
    parts = [box((0, 0.35, 0), (5.5, 0.09, 0.05), C["white"]), box((0, 0.78, 0), (5.5, 0.09, 0.05), C["white"])]
    for i in range(12):
        parts.append(box((-2.6 + i * 0.473, 0.5, 0.04), (0.12, 1.0 if i % 3 else 1.1, 0.04), C["white"]))
    prop_template("PropFence", parts, box_collider((0, 0.5, 0), (5.5, 1.0, 0.16)), "Fence", 5, "wood_hit")

    # A wooden crate.
    parts = [box((0, 0.5, 0), (0.98, 0.98, 0.98), [0.72, 0.52, 0.30])]
    for s in (1, -1):
        parts += [box((0, 0.5, 0.5 * s), (1.0, 0.16, 0.03), w), box((0.5 * s, 0.5, 0), (0.03, 0.16, 1.0), w),
                  box((0, 0.08 if s > 0 else 0.92, 0.5), (1.0, 0.1, 0.03), w)]
    prop_template("PropBox", parts, box_collider((0, 0.5, 0), (1.0, 1.0, 1.0)), "Box", 5, "wood_hit")


def game_has(component):
    """Whether the game registers a component type (optional looks are added once it does)."""
    needle = "ENGINE_COMPONENT(%s)" % component
    for folder, _, files in os.walk(os.path.join(REPO, "game")):
        for f in files:
            if f.endswith(".cpp"):
                with open(os.path.join(folder, f), encoding="utf-8") as src:
                    if needle in src.read():
                        return True
    return False


def make_pickup_templates():
    gold, dgold = [1.0, 0.82, 0.18], [0.9, 0.66, 0.1]
    coin = [part("cylinder", (0, 0, 0), (0.7, 0.04, 0.7), gold, (90, 0, 0)),
            part("cylinder", (0, 0, 0), (0.5, 0.05, 0.5), dgold, (90, 0, 0)),
            box((0, 0, 0), (0.1, 0.3, 0.11), gold)]
    pickups = [
        ("PickupCoin", coin, {"score": 5, "soundOnHit": "coin"}),
        ("PickupHealth", [box((0, 0, 0), (0.7, 0.7, 0.7), [0.95, 0.95, 0.95]),
                          box((0, 0, 0), (0.72, 0.5, 0.16), [0.86, 0.1, 0.1]),
                          box((0, 0, 0), (0.16, 0.5, 0.72), [0.86, 0.1, 0.1]),
                          box((0, 0, 0), (0.5, 0.72, 0.16), [0.86, 0.1, 0.1])], {"hp": 20, "soundOnHit": "health_pickup"}),
        ("PickupAmmo", [box((0, -0.15, 0), (0.9, 0.4, 0.5), [0.36, 0.42, 0.22]),
                        part("cylinder", (0, 0.2, 0), (0.16, 0.4, 0.16), [0.5, 0.5, 0.45], (0, 0, 90)),
                        part("cone", (0.5, 0.2, 0), (0.16, 0.2, 0.16), [0.8, 0.2, 0.1], (0, 0, -90))],
         {"ammo": 3, "soundOnHit": "ammo_pickup"}),
    ]
    for name, parts, pay in pickups:
        adds = {"type": "AddScores", "score": pay.get("score", 0), "hp": pay.get("hp", 0), "ammo": pay.get("ammo", 0),
                "setInactiveAfterUse": True, "regenerate": True, "soundOnHit": pay["soundOnHit"]}
        comps = [{"type": "SphereCollider", "isTrigger": True, "radius": 0.65}, adds]
        if game_has("RotateCoin"):
            comps.append({"type": "RotateCoin", "speed": 150})
        # The spin sits on the root, so the shape is a child that keeps its own tilt.
        template(name, obj(name, layer="Pickup", comps=comps,
                           children=[obj("Look", comps=[mesh(parts, shadows=True)])]))


# --- figures ----------------------------------------------------------------------------------

def limb(name, pos, parts, rot=None):
    return obj(name, pos, rot, comps=[mesh(parts)])


def human_parts(look):
    """Body, Head, arms and legs of a townsperson; pivots at hips and shoulders."""
    h = look.get("height", 1.0)
    hip = 0.85 * h
    shirt, trousers, skin = look["shirt"], look["trousers"], look.get("skin", C["skin"])
    shoes = look.get("shoes", [0.15, 0.12, 0.1])
    bw = look.get("width", 1.0)
    body_parts = [box((0, 0.3 * h, 0), (0.48 * bw, 0.62 * h, 0.28 * bw), shirt)]
    body_parts += look.get("body_extra", [])
    if look.get("skirt"):
        body_parts.append(part("cone", (0, 0.05 * h, 0), (0.62 * bw, 0.45 * h, 0.5 * bw), look["skirt"]))
    head_parts = [part("sphere", (0, 0.16 * h, 0), (0.32, 0.34, 0.32), skin),
                  part("sphere", (-0.06, 0.19 * h, 0.15), (0.05, 0.05, 0.03), [0.1, 0.1, 0.1]),
                  part("sphere", (0.06, 0.19 * h, 0.15), (0.05, 0.05, 0.03), [0.1, 0.1, 0.1])]
    head_parts += look.get("head_extra", [])
    arm_len = 0.56 * h
    arm_w = look.get("arm", 0.13)
    sleeve = look.get("sleeve", shirt)
    arms = []
    for side, name in ((-1, "ArmL"), (1, "ArmR")):
        ap = [box((0, -arm_len / 2, 0), (arm_w, arm_len, arm_w + 0.02), sleeve),
              part("sphere", (0, -arm_len - 0.04, 0), (arm_w + 0.02, arm_w + 0.02, arm_w + 0.02), skin)]
        if name == "ArmR":
            ap += look.get("hand_extra", [])
        arms.append(limb(name, (side * (0.24 * bw + arm_w / 2 + 0.01), 0.58 * h, 0), ap, look.get("arm_rot")))
    head = limb("Head", (0, 0.62 * h + 0.04, 0), head_parts)
    body = obj("Body", (0, hip, 0), comps=[mesh(body_parts)], children=[head] + arms)
    legs = []
    for side, name in ((-1, "LegL"), (1, "LegR")):
        lp = [box((0, -hip / 2, 0), (0.17 * bw, hip, 0.2 * bw), trousers),
              box((0, -hip + 0.05, 0.05), (0.18 * bw, 0.1, 0.3), shoes)]
        legs.append(limb(name, (side * 0.12 * bw, hip, 0), lp))
    return [body] + legs


def cat_parts(fur, belly):
    body = obj("Body", (0, 0.26, 0), comps=[mesh([box((0, 0, 0), (0.24, 0.22, 0.55), fur),
                                                  box((0, -0.08, 0.02), (0.18, 0.08, 0.45), belly)])])
    head = obj("Head", (0, 0.38, 0.3), comps=[mesh([
        part("sphere", (0, 0, 0.04), (0.24, 0.22, 0.22), fur),
        part("cone", (-0.07, 0.12, 0.02), (0.07, 0.1, 0.05), fur), part("cone", (0.07, 0.12, 0.02), (0.07, 0.1, 0.05), fur),
        part("sphere", (-0.05, 0.02, 0.14), (0.05, 0.05, 0.03), [0.6, 0.85, 0.3]),
        part("sphere", (0.05, 0.02, 0.14), (0.05, 0.05, 0.03), [0.6, 0.85, 0.3]),
        part("sphere", (0, -0.03, 0.15), (0.04, 0.03, 0.03), [0.9, 0.5, 0.55])])])
    tail = obj("Tail", (0, 0.32, -0.27), (-40, 0, 0), comps=[mesh([box((0, 0, -0.18), (0.05, 0.05, 0.36), fur)])])
    legs = [obj(n, (x, 0.18, z), comps=[mesh([box((0, -0.09, 0), (0.07, 0.18, 0.07), fur)])])
            for n, x, z in (("LegFL", -0.08, 0.2), ("LegFR", 0.08, 0.2), ("LegBL", -0.08, -0.2), ("LegBR", 0.08, -0.2))]
    return [body, head, tail] + legs


def dog_parts(fur, dark, size=1.0):
    s = size
    body = obj("Body", (0, 0.42 * s, 0), comps=[mesh([box((0, 0, 0), (0.34 * s, 0.32 * s, 0.8 * s), fur),
                                                      box((0, 0.17 * s, -0.05), (0.3 * s, 0.05, 0.6 * s), dark)])])
    head = obj("Head", (0, 0.62 * s, 0.45 * s), comps=[mesh([
        box((0, 0, 0), (0.3 * s, 0.28 * s, 0.3 * s), fur), box((0, -0.05 * s, 0.2 * s), (0.18 * s, 0.14 * s, 0.2 * s), fur),
        box((0, 0.0, 0.3 * s), (0.07, 0.06, 0.04), [0.08, 0.08, 0.08]),
        box((-0.15 * s, 0.08 * s, -0.02), (0.06, 0.2 * s, 0.12 * s), dark, (0, 0, 20)),
        box((0.15 * s, 0.08 * s, -0.02), (0.06, 0.2 * s, 0.12 * s), dark, (0, 0, -20)),
        part("sphere", (-0.08 * s, 0.06 * s, 0.15 * s), (0.05, 0.05, 0.03), [0.1, 0.1, 0.1]),
        part("sphere", (0.08 * s, 0.06 * s, 0.15 * s), (0.05, 0.05, 0.03), [0.1, 0.1, 0.1])])],
        children=[obj("Jaw", (0, -0.13 * s, 0.18 * s), comps=[mesh([box((0, 0, 0.04), (0.16 * s, 0.05, 0.2 * s), dark)])])])
    tail = obj("Tail", (0, 0.52 * s, -0.4 * s), (-50, 0, 0), comps=[mesh([box((0, 0, -0.16 * s), (0.06, 0.06, 0.32 * s), fur)])])
    legs = [obj(n, (x * s, 0.3 * s, z * s), comps=[mesh([box((0, -0.15 * s, 0), (0.1 * s, 0.3 * s, 0.1 * s), dark)])])
            for n, x, z in (("LegFL", -0.11, 0.28), ("LegFR", 0.11, 0.28), ("LegBL", -0.11, -0.28), ("LegBR", 0.11, -0.28))]
    collar = obj("Collar", (0, 0.6 * s, 0.32 * s), comps=[mesh([box((0, 0, 0), (0.32 * s, 0.06, 0.12), [0.85, 0.1, 0.1])])])
    return [body, head, tail, collar] + legs


def hair(col, long=False, fringe=False):
    p = [part("sphere", (0, 0.24, -0.02), (0.34, 0.22, 0.34), col)]
    if long:
        p.append(box((0, 0.08, -0.12), (0.34, 0.42, 0.12), col))
    if fringe:
        p.append(box((0.05, 0.2, 0.14), (0.26, 0.12, 0.06), col, (0, 0, 15)))
    return p


PED_LOOKS = {
    "PedManBlue": ("Man", "m", "scream_man", {"shirt": [0.25, 0.45, 0.80], "trousers": [0.20, 0.22, 0.30],
                                               "head_extra": hair([0.35, 0.22, 0.12])}),
    "PedManGreen": ("Man", "m", "scream_man", {"shirt": [0.30, 0.62, 0.35], "trousers": [0.55, 0.45, 0.32],
                                                "skin": C["skin2"], "head_extra": hair([0.1, 0.08, 0.06])}),
    "PedWomanRed": ("Woman", "g", "scream_woman", {"shirt": [0.86, 0.22, 0.28], "trousers": C["skin"], "skirt": [0.86, 0.22, 0.28],
                                                    "height": 0.95, "width": 0.9, "shoes": [0.6, 0.1, 0.15],
                                                    "head_extra": hair([0.85, 0.65, 0.25], long=True)}),
    "PedWomanPurple": ("Woman", "g", "scream_woman", {"shirt": [0.55, 0.35, 0.75], "trousers": C["skin3"], "skirt": [0.35, 0.3, 0.55],
                                                       "height": 0.95, "width": 0.9, "skin": C["skin3"],
                                                       "head_extra": hair([0.12, 0.08, 0.06], long=True)}),
    "PedGeek": ("Geek", "m", "scream_man", {"shirt": [0.9, 0.9, 0.85], "trousers": [0.4, 0.36, 0.3], "width": 0.85,
                                             "body_extra": [box((0, 0.32, -0.22), (0.36, 0.44, 0.16), [0.85, 0.45, 0.1])],
                                             "head_extra": hair([0.3, 0.2, 0.1]) + [
                                                 box((-0.07, 0.19, 0.16), (0.11, 0.08, 0.02), [0.05, 0.05, 0.05]),
                                                 box((0.07, 0.19, 0.16), (0.11, 0.08, 0.02), [0.05, 0.05, 0.05]),
                                                 box((0, 0.2, 0.16), (0.06, 0.02, 0.02), [0.05, 0.05, 0.05])]}),
    "PedHippy": ("Hippy", "m", "scream_man", {"shirt": [0.98, 0.62, 0.15], "trousers": [0.35, 0.55, 0.85],
                                               "sleeve": [0.6, 0.3, 0.8],
                                               "body_extra": [box((0, 0.35, 0.15), (0.3, 0.3, 0.02), [0.9, 0.2, 0.6])],
                                               "head_extra": hair([0.55, 0.38, 0.18], long=True) + [
                                                   box((0, 0.27, 0), (0.36, 0.05, 0.36), [0.2, 0.75, 0.3])]}),
    "PedEmo": ("Emo", "g", "scream_woman", {"shirt": [0.08, 0.08, 0.1], "trousers": [0.12, 0.1, 0.15], "skin": C["pale"],
                                             "width": 0.88, "shoes": [0.9, 0.9, 0.9],
                                             "body_extra": [box((0, 0.45, 0.15), (0.1, 0.1, 0.02), [0.95, 0.2, 0.6])],
                                             "head_extra": hair([0.05, 0.05, 0.06], fringe=True) + [
                                                 box((-0.1, 0.25, 0.12), (0.06, 0.14, 0.06), [0.95, 0.2, 0.6])]}),
    "PedRoker": ("Roker", "m", "scream_man", {"shirt": [0.1, 0.1, 0.1], "trousers": [0.22, 0.3, 0.5], "width": 1.05,
                                               "body_extra": [box((0, 0.3, 0.15), (0.2, 0.5, 0.02), [0.75, 0.75, 0.78])],
                                               "head_extra": [box((0, 0.32, 0), (0.07, 0.16, 0.3), [0.9, 0.1, 0.2])]}),
    "PedOldMan": ("Old", "m", "scream_man", {"shirt": [0.6, 0.52, 0.4], "trousers": [0.35, 0.33, 0.3], "height": 0.92,
                                              "head_extra": [part("sphere", (0, 0.22, -0.03), (0.33, 0.18, 0.33), [0.85, 0.85, 0.85]),
                                                             part("cylinder", (0, 0.31, 0), (0.36, 0.04, 0.36), [0.3, 0.3, 0.32])],
                                              "hand_extra": [box((0, -0.45, 0.1), (0.05, 0.9, 0.05), C["dark_wood"])]}),
    "PedOldWoman": ("Old", "g", "scream_woman", {"shirt": [0.55, 0.35, 0.45], "trousers": [0.7, 0.65, 0.6], "skirt": [0.45, 0.4, 0.5],
                                                  "height": 0.88, "width": 0.95,
                                                  "head_extra": [part("sphere", (0, 0.24, -0.04), (0.34, 0.22, 0.34), [0.92, 0.92, 0.95]),
                                                                 part("sphere", (0, 0.3, -0.14), (0.14, 0.14, 0.14), [0.92, 0.92, 0.95])],
                                                  "hand_extra": [box((0, -0.2, 0.1), (0.25, 0.25, 0.12), [0.5, 0.3, 0.2])]}),
    "PedWorker": ("Worker", "m", "scream_man", {"shirt": [0.98, 0.55, 0.1], "trousers": [0.2, 0.3, 0.5], "width": 1.05,
                                                 "body_extra": [box((0, 0.35, 0.148), (0.5, 0.05, 0.02), [0.9, 0.9, 0.9]),
                                                                box((0, 0.15, 0.148), (0.5, 0.05, 0.02), [0.9, 0.9, 0.9])],
                                                 "head_extra": [part("sphere", (0, 0.25, 0), (0.36, 0.2, 0.36), [0.98, 0.85, 0.1]),
                                                                part("cylinder", (0, 0.22, 0.03), (0.42, 0.02, 0.44), [0.98, 0.85, 0.1])]}),
    "PedPozarn": ("Pozarn", "m", "scream_man", {"shirt": [0.55, 0.12, 0.1], "trousers": [0.2, 0.2, 0.22], "width": 1.08,
                                                 "body_extra": [box((0, 0.18, 0.15), (0.5, 0.06, 0.02), [0.95, 0.9, 0.3]),
                                                                box((0, 0.42, 0.15), (0.5, 0.06, 0.02), [0.95, 0.9, 0.3])],
                                                 "head_extra": [part("sphere", (0, 0.24, 0), (0.38, 0.24, 0.4), [0.95, 0.78, 0.1]),
                                                                box((0, 0.18, -0.18), (0.36, 0.06, 0.14), [0.95, 0.78, 0.1])]}),
}

SIMPLE_LOOKS = {
    "PedSimpleMan": {"shirt": [0.7, 0.3, 0.2], "trousers": [0.25, 0.25, 0.3], "head_extra": hair([0.2, 0.15, 0.1])},
    "PedSimpleWoman": {"shirt": [0.3, 0.7, 0.75], "trousers": C["skin"], "skirt": [0.2, 0.5, 0.6], "height": 0.95,
                       "width": 0.9, "head_extra": hair([0.6, 0.3, 0.15], long=True)},
}


def character_common():
    # Characters move by their own logic; the body only makes them count for triggers and hits.
    return [{"type": "Rigidbody", "isKinematic": True, "useGravity": False}]


def make_figure_templates():
    for name, (kind, hit, scream, look) in PED_LOOKS.items():
        kids = human_parts(look)
        h = look.get("height", 1.0)
        comps = [{"type": "CapsuleCollider", "center": vec(0, 0.85 * h, 0), "radius": 0.3, "height": 1.7 * h},
                 {"type": "NavMeshAgent", "speed": 1.6, "angularSpeed": 360, "acceleration": 8},
                 {"type": "Animator", "rig": "pedestrian"},
                 {"type": "AudioSource", "clip": "voice_chatter", "loop": True, "volume": 0, "pitch": 0.5, "playOnAwake": False},
                 {"type": "PeopleAI", "soundOnHit": hit, "soundOnHit2": scream, "isKik": True, "manItemType": kind},
                 # The walker counts its own kind per kick; its record only pays the points.
                 {"type": "ItemInfo", "scores": 10, "soundOnHit": hit, "itemType": "No"}] + character_common()
        template(name, obj(name, tag="Men", layer="Character", comps=comps, children=kids))
    for name, fur, belly in (("PedCatGinger", [0.92, 0.55, 0.2], [0.98, 0.9, 0.8]), ("PedCatBlack", [0.12, 0.12, 0.14], [0.3, 0.3, 0.32]),
                             ("PedCatGrey", [0.55, 0.56, 0.6], [0.85, 0.85, 0.85])):
        comps = [{"type": "CapsuleCollider", "center": [0, 0.3, 0], "radius": 0.22, "height": 0.8, "direction": 2},
                 {"type": "NavMeshAgent", "speed": 1.8, "angularSpeed": 360, "acceleration": 8},
                 {"type": "Animator", "rig": "cat"},
                 {"type": "AudioSource", "loop": True, "volume": 0, "playOnAwake": False},
                 {"type": "PeopleAI", "soundOnHit": "", "soundOnHit2": "dog_whine", "isKik": True, "manItemType": "Cat"},
                 {"type": "ItemInfo", "scores": 10, "soundOnHit": "dog_whine", "itemType": "No"}] + character_common()
        template(name, obj(name, tag="Men", layer="Character", comps=comps, children=cat_parts(fur, belly)))
    for name, look in SIMPLE_LOOKS.items():
        kids = human_parts(look)
        hit = "g" if "Woman" in name else "m"
        comps = [{"type": "CapsuleCollider", "center": [0, 0.85, 0], "radius": 0.3, "height": 1.7},
                 {"type": "Animator", "rig": "pedestrian"},
                 {"type": "AudioSource", "clip": "voice_chatter", "loop": True, "volume": 0, "pitch": 0.5, "playOnAwake": False},
                 {"type": "PeopleAISimple", "SoundOnHit": hit, "soundOnHit2": "scream_woman" if hit == "g" else "scream_man",
                  "speed": 1, "smoothRot": 200, "randPath": 0.6},
                 {"type": "ItemInfo", "scores": 10, "soundOnHit": hit, "itemType": "Man"}] + character_common()
        template(name, obj(name, tag="Men", layer="Character", comps=comps, children=kids))

    # Aggressive figures: (template, rig, typeName, item, health, damage, score, scale, look)
    men = [
        ("ManDog", "dog", "dog", "Dog", 6, 5, 100, 1.0, None),
        ("ManWalker", "man", "man", "Man", 10, 5, 100, 1.0,
         {"shirt": [0.45, 0.4, 0.3], "trousers": [0.25, 0.22, 0.2], "width": 1.05,
          "head_extra": [part("cylinder", (0, 0.28, 0.03), (0.36, 0.06, 0.4), [0.35, 0.3, 0.25]),
                         box((0, 0.26, 0.2), (0.3, 0.03, 0.12), [0.35, 0.3, 0.25])]}),
        ("ManPolice", "man", "police", "Man", 12, 5, 150, 1.05,
         {"shirt": [0.12, 0.2, 0.45], "trousers": [0.1, 0.12, 0.25], "width": 1.05,
          "body_extra": [box((0.12, 0.45, 0.15), (0.1, 0.1, 0.02), [0.95, 0.8, 0.2]),
                         box((0, 0.02, 0), (0.5, 0.06, 0.3), [0.1, 0.1, 0.1])],
          "head_extra": [part("cylinder", (0, 0.3, 0), (0.36, 0.06, 0.36), [0.1, 0.14, 0.3]),
                         box((0, 0.27, 0.18), (0.3, 0.03, 0.12), [0.05, 0.05, 0.05])]}),
        ("ManHooligan", "man", "man", "Man", 10, 5, 100, 1.0,
         {"shirt": [0.3, 0.3, 0.32], "trousers": [0.15, 0.15, 0.2], "sleeve": [0.7, 0.1, 0.1], "width": 1.05,
          "head_extra": [part("sphere", (0, 0.22, -0.02), (0.35, 0.25, 0.35), [0.3, 0.3, 0.32])]}),
        ("ManZombi", "man", "zombi", "Zombi", 8, 5, 150, 1.0,
         {"shirt": [0.4, 0.42, 0.3], "trousers": [0.3, 0.25, 0.35], "skin": [0.55, 0.75, 0.45], "arm_rot": (-80, 0, 0),
          "body_extra": [box((0.1, 0.1, 0.145), (0.15, 0.2, 0.02), [0.5, 0.1, 0.1])],
          "head_extra": hair([0.2, 0.22, 0.15], fringe=True)}),
        ("ManBicers", "man", "bicers", "Bicers", 20, 8, 200, 1.1,
         {"shirt": [0.95, 0.95, 0.95], "trousers": [0.15, 0.2, 0.45], "skin": C["skin2"], "width": 1.35, "arm": 0.24,
          "sleeve": C["skin2"], "head_extra": hair([0.1, 0.08, 0.06])}),
        ("ManKingkong", "man", "kingkong", "Kingkong", 40, 10, 500, 2.8,
         {"shirt": [0.18, 0.14, 0.12], "trousers": [0.18, 0.14, 0.12], "skin": [0.3, 0.25, 0.22], "width": 1.5, "arm": 0.26,
          "sleeve": [0.18, 0.14, 0.12], "shoes": [0.3, 0.25, 0.22],
          "body_extra": [box((0, 0.3, 0.14), (0.36, 0.4, 0.03), [0.32, 0.27, 0.24])],
          "head_extra": [part("sphere", (0, 0.22, -0.02), (0.38, 0.3, 0.38), [0.18, 0.14, 0.12]),
                         box((0, 0.19, 0.17), (0.2, 0.04, 0.04), [0.1, 0.08, 0.06])]}),
        ("ManGodzila", "man", "godzila", "Godzila", 80, 15, 1000, 6.0,
         {"shirt": [0.24, 0.5, 0.28], "trousers": [0.2, 0.42, 0.24], "skin": [0.28, 0.56, 0.3], "width": 1.4, "arm": 0.18,
          "sleeve": [0.24, 0.5, 0.28], "shoes": [0.2, 0.4, 0.22],
          "body_extra": [box((0, 0.3, 0.14), (0.3, 0.5, 0.03), [0.75, 0.78, 0.55])] +
                        [box((0, 0.1 + 0.14 * i, -0.17), (0.05, 0.16, 0.12), [0.85, 0.88, 0.8], (45, 0, 0)) for i in range(5)] +
                        [box((0, -0.05, -0.45), (0.22, 0.22, 0.6), [0.24, 0.5, 0.28], (20, 0, 0)),
                         box((0, -0.2, -0.85), (0.14, 0.14, 0.5), [0.24, 0.5, 0.28], (30, 0, 0))],
          "head_extra": [box((0, 0.12, 0.16), (0.24, 0.14, 0.22), [0.28, 0.56, 0.3]),
                         box((-0.06, 0.22, 0.15), (0.05, 0.04, 0.02), [0.95, 0.85, 0.1]),
                         box((0.06, 0.22, 0.15), (0.05, 0.04, 0.02), [0.95, 0.85, 0.1])]}),
    ]
    for name, rig, type_name, item, health, damage, score, scale, look in men:
        if rig == "dog":
            kids = dog_parts([0.55, 0.38, 0.22], [0.3, 0.2, 0.12], 1.1)
            collider = {"type": "CapsuleCollider", "center": [0, 0.45, 0.05], "radius": 0.25, "height": 1.1, "direction": 2}
            bar_y = 1.3
        else:
            kids = human_parts(look)
            collider = {"type": "CapsuleCollider", "center": [0, 0.88, 0], "radius": 0.34, "height": 1.76}
            bar_y = 2.15
        indicator = obj("Indicator", (0, bar_y, 0), comps=[
            {"type": "HealthIndicator", "sr_fill": ref(name + "/Indicator/Fill"), "sr_back": ref(name + "/Indicator/Back"),
             "anim_time": 0.3}],
            # The bar fades its sprites as plain white, so the colours sit on thin slabs in front of them;
            # the red slab is a child of the fill and shrinks with it. The bar's +z faces the camera.
            children=[obj("Back", comps=[{"type": "SpriteRenderer", "color": [1, 1, 1, 1], "size": [1.1, 0.2]}],
                          children=[obj("Shade", (0, 0, 0.01), comps=[mesh([box((0, 0, 0), (1.04, 0.14, 0.005), [0.12, 0.1, 0.1])],
                                                                           shadows=False, lit=False)])]),
                      obj("Fill", (0, 0, 0.02), comps=[{"type": "SpriteRenderer", "color": [1, 1, 1, 1],
                                                        "size": [1.0, 0.1], "sortingOrder": 1}],
                          children=[obj("Colour", (0, 0, 0.01), comps=[mesh([box((0, 0, 0), (1.0, 0.1, 0.005), [0.9, 0.15, 0.1])],
                                                                            shadows=False, lit=False)])])])
        comps = [collider,
                 {"type": "NavMeshAgent", "speed": 2, "angularSpeed": 360, "acceleration": 10, "stoppingDistance": 0.3},
                 {"type": "Animator", "rig": rig},
                 {"type": "ManAI", "anim": ref(name), "health": health, "scoresForKilling": score,
                  "indicator": ref(name + "/Indicator"), "typeName": type_name, "itemType": item,
                  "soundOnAttack": "dog_bite" if rig == "dog" else "punch", "soundDog": "dog_bark" if rig == "dog" else "",
                  "damage": damage, "agroDistanse": 20 if scale < 2 else 28}] + character_common()
        sc = None if scale == 1.0 else (scale, scale, scale)
        template(name, obj(name, scale=sc, tag="Bot", layer="Character", comps=comps, children=kids + [indicator]))


CAR_LOOKS = {
    "CarSedanRed": ("sedan", [0.80, 0.12, 0.12]), "CarSedanBlue": ("sedan", [0.18, 0.32, 0.70]),
    "CarHatchYellow": ("hatch", [0.95, 0.78, 0.15]), "CarHatchGreen": ("hatch", [0.25, 0.60, 0.35]),
    "CarVanWhite": ("van", [0.93, 0.93, 0.90]), "CarTaxi": ("taxi", [0.98, 0.80, 0.10]),
    "CarPickupOrange": ("pickup", [0.92, 0.48, 0.12]), "CarPolice": ("police", [0.95, 0.95, 0.97]),
}


def make_car_templates():
    dark, glass = [0.12, 0.12, 0.13], [0.35, 0.5, 0.65]
    for name, (kind, paint) in CAR_LOOKS.items():
        length = {"van": 4.6, "pickup": 4.6}.get(kind, 4.1 if kind != "hatch" else 3.6)
        half = length / 2
        parts = [box((0, 0.38, 0), (1.8, 0.55, length), paint),
                 box((0, 0.14, half + 0.02), (1.82, 0.18, 0.12), dark), box((0, 0.14, -half - 0.02), (1.82, 0.18, 0.12), dark),
                 box((-0.6, 0.45, half + 0.01), (0.34, 0.16, 0.04), [1, 0.98, 0.85]),
                 box((0.6, 0.45, half + 0.01), (0.34, 0.16, 0.04), [1, 0.98, 0.85]),
                 box((-0.65, 0.48, -half - 0.01), (0.3, 0.14, 0.04), [0.85, 0.1, 0.1]),
                 box((0.65, 0.48, -half - 0.01), (0.3, 0.14, 0.04), [0.85, 0.1, 0.1])]
        if kind == "van":
            parts += [box((0, 1.05, -0.3), (1.76, 0.95, length - 1.3), paint), box((0, 1.1, length / 2 - 1.0), (1.7, 0.55, 0.05), glass, (-15, 0, 0)),
                      box((0.89, 1.2, 1.0), (0.03, 0.45, 0.7), glass), box((-0.89, 1.2, 1.0), (0.03, 0.45, 0.7), glass),
                      box((0, 0.66, 0), (1.82, 0.12, length - 0.2), [0.2, 0.45, 0.8])]
        elif kind == "pickup":
            parts += [box((0, 0.92, 0.6), (1.7, 0.6, 1.4), paint), box((0, 0.95, 1.32), (1.6, 0.45, 0.04), glass),
                      box((0.86, 0.98, 0.6), (0.03, 0.4, 1.1), glass), box((-0.86, 0.98, 0.6), (0.03, 0.4, 1.1), glass),
                      box((0, 0.72, -1.35), (1.7, 0.12, 1.7), [0.3, 0.2, 0.1]),
                      box((0.85, 0.82, -1.35), (0.08, 0.35, 1.8), paint), box((-0.85, 0.82, -1.35), (0.08, 0.35, 1.8), paint),
                      box((0, 0.82, -2.2), (1.7, 0.35, 0.08), paint)]
        else:
            cab = 1.7 if kind == "hatch" else 2.0
            off = -0.25 if kind == "hatch" else -0.15
            parts += [box((0, 0.9, off), (1.62, 0.5, cab), paint),
                      box((0, 0.92, off + cab / 2), (1.5, 0.4, 0.04), glass), box((0, 0.92, off - cab / 2), (1.5, 0.38, 0.04), glass),
                      box((0.82, 0.92, off), (0.03, 0.36, cab - 0.3), glass), box((-0.82, 0.92, off), (0.03, 0.36, cab - 0.3), glass)]
            if kind == "taxi":
                parts += [box((0, 1.22, off), (0.6, 0.16, 0.3), [1, 1, 0.9]),
                          box((0, 0.42, 0), (1.83, 0.1, length - 0.6), [0.1, 0.1, 0.1])]
            if kind == "police":
                parts += [box((-0.25, 1.22, off), (0.45, 0.14, 0.3), [0.1, 0.2, 0.95]),
                          box((0.25, 1.22, off), (0.45, 0.14, 0.3), [0.95, 0.1, 0.1]),
                          box((0, 0.45, 0), (1.83, 0.18, length - 0.8), [0.1, 0.18, 0.5])]
        wheels = [obj(n, (x, 0, z), comps=[mesh([part("cylinder", (0, 0, 0), (0.7, 0.13, 0.7), dark, (0, 0, 90)),
                                                part("cylinder", (0, 0, 0), (0.36, 0.14, 0.36), [0.7, 0.7, 0.72], (0, 0, 90))])])
                  for n, x, z in (("WheelFL", -0.82, half - 0.75), ("WheelFR", 0.82, half - 0.75),
                                  ("WheelBL", -0.82, -half + 0.75), ("WheelBR", 0.82, -half + 0.75))]
        body = obj("Body", comps=[mesh(parts)])
        back = obj("CarBack", (0, 0.5, -half - 0.35), tag="CarBack", layer="Vehicle",
                   comps=[box_collider((0, 0, 0), (1.5, 0.9, 0.6), trigger=True)])
        height = 1.9 if kind == "van" else 1.3
        comps = [box_collider((0, height / 2, 0), (1.84, height, length)),
                 {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
                 {"type": "Animator", "rig": "car"},
                 {"type": "CarAI", "citySpeed": 8, "highWaySpeed": 14, "damping": 5, "dontBackTrack": True,
                  "doesActions": kind in ("taxi", "van")}]
        template(name, obj(name, tag="Car", layer="Vehicle", comps=comps, children=[body] + wheels + [back]))


# --- ground, roads and sidewalks --------------------------------------------------------------

def ground_slab(name, x0, z0, x1, z1, top, color, layer, decor=None, group="Town/Ground", thick=0.3):
    """A walkable slab whose top is at `top`; hard ground stays on the default layer."""
    cx, cz, sx, sz = (x0 + x1) / 2, (z0 + z1) / 2, abs(x1 - x0), abs(z1 - z0)
    parts = [box((0, -thick / 2, 0), (sx, thick, sz), color)] + (decor or [])
    o = obj(name, (cx, top, cz), tag="Ground", layer=layer,
            comps=[mesh(parts, shadows=False), box_collider((0, -thick / 2, 0), (sx, thick, sz))])
    return T.add(group, o)


def build_ground():
    x0, z0 = GROUND_MIN
    x1, z1 = GROUND_MAX
    ground_slab("Meadow", x0, z0, x1, z1, GRASS_Y, C["grass"], "Ground", thick=1.0)
    # Beyond the walkable country the land goes on to the fog.
    T.add("Town/Ground", obj("Horizon", (25, GRASS_Y - 0.02, 55), comps=[
        mesh([part("plane", (0, 0, 0), (90, 1, 90), C["grass"])], shadows=False)]))


def build_roads():
    road = C["asphalt"]
    # North-south streets run through the crossings; east-west ones stop at them.
    for i, sx in enumerate(STREETS_X):
        z_top = STREETS_Z[-1] + ROAD_HALF
        if sx == MAIN_X:
            z_top = SPUR_END_Z - 2
        ground_slab("Road_" + NAMES_X[i].replace(" ", ""), sx - ROAD_HALF, STREETS_Z[0] - ROAD_HALF, sx + ROAD_HALF, z_top,
                    ROAD_Y, road, 0, group="Town/Roads")
    for j, sz in enumerate(STREETS_Z):
        for i in range(len(STREETS_X) - 1):
            ground_slab("Road_%s_%d" % (NAMES_Z[j].replace(" ", ""), i), STREETS_X[i] + ROAD_HALF, sz - ROAD_HALF,
                        STREETS_X[i + 1] - ROAD_HALF, sz + ROAD_HALF, ROAD_Y, road, 0, group="Town/Roads")

    # Markings: dashed centre lines, edge lines and zebra crossings, one renderer per street.
    my = ROAD_Y + 0.005
    for i, sx in enumerate(STREETS_X):
        parts = []
        z_top = STREETS_Z[-1] if sx != MAIN_X else SPUR_END_Z - 2
        for j in range(len(STREETS_Z)):
            za = STREETS_Z[j] + EDGE + 0.5
            zb = STREETS_Z[j + 1] - EDGE - 0.5 if j + 1 < len(STREETS_Z) else z_top
            if j + 1 >= len(STREETS_Z) and sx != MAIN_X:
                continue
            n = int((zb - za) / 4)
            for k in range(n):
                parts.append(box((0, 0, za + 2 + k * 4), (0.15, 0.01, 2.0), C["white"]))
            for e in (-1, 1):
                parts.append(box((e * 3.6, 0, (za + zb) / 2), (0.12, 0.01, zb - za), C["white"]))
        T.add("Town/Markings", obj("Lines_" + NAMES_X[i].replace(" ", ""), (sx, my, 0), comps=[mesh(parts, shadows=False)]))
    for j, sz in enumerate(STREETS_Z):
        parts = []
        for i in range(len(STREETS_X) - 1):
            xa, xb = STREETS_X[i] + EDGE + 0.5, STREETS_X[i + 1] - EDGE - 0.5
            n = int((xb - xa) / 4)
            for k in range(n):
                parts.append(box((xa + 2 + k * 4, 0, 0), (2.0, 0.01, 0.15), C["white"]))
            for e in (-1, 1):
                parts.append(box(((xa + xb) / 2, 0, e * 3.6), (xb - xa, 0.01, 0.12), C["white"]))
        T.add("Town/Markings", obj("Lines_" + NAMES_Z[j].replace(" ", ""), (0, my, sz), comps=[mesh(parts, shadows=False)]))
    for sx in STREETS_X:
        for sz in STREETS_Z:
            parts = []
            arms = crossing_arms(sx, sz)
            for arm in arms:
                # Zebra across the arm, where the sidewalks meet the road; stop line before it.
                for k in range(7):
                    off = -3.0 + k * 1.0
                    if arm in ("N", "S"):
                        s = 1 if arm == "N" else -1
                        parts.append(box((off, 0, s * 5.5), (0.5, 0.01, 2.4), C["white"]))
                    else:
                        s = 1 if arm == "E" else -1
                        parts.append(box((s * 5.5, 0, off), (2.4, 0.01, 0.5), C["white"]))
                if arm == "N":
                    parts.append(box((-2, 0, 7.1), (3.8, 0.01, 0.3), C["white"]))
                elif arm == "S":
                    parts.append(box((2, 0, -7.1), (3.8, 0.01, 0.3), C["white"]))
                elif arm == "E":
                    parts.append(box((7.1, 0, 2), (0.3, 0.01, 3.8), C["white"]))
                else:
                    parts.append(box((-7.1, 0, -2), (0.3, 0.01, 3.8), C["white"]))
            T.add("Town/Markings", obj("Zebra_%d_%d" % (sx, sz), (sx, my, sz), comps=[mesh(parts, shadows=False)]))


def crossing_arms(sx, sz):
    arms = []
    if sz < STREETS_Z[-1] or sx == MAIN_X:
        arms.append("N")
    if sz > STREETS_Z[0]:
        arms.append("S")
    if sx < STREETS_X[-1]:
        arms.append("E")
    if sx > STREETS_X[0]:
        arms.append("W")
    return arms


def build_sidewalks():
    """Raised sidewalks on both sides of every street, as strips between the crossings."""
    kerb = C["kerb"]
    xs = STREETS_X
    zs = STREETS_Z
    # Bands between the streets, plus the outer bands beyond the ring.
    for j in range(len(zs)):
        for i in range(len(xs)):
            sx, sz = xs[i], zs[j]
            # The four sidewalk squares around a crossing.
            for dx in (-1, 1):
                for dz in (-1, 1):
                    x0, x1 = sorted((sx + dx * ROAD_HALF, sx + dx * EDGE))
                    z0, z1 = sorted((sz + dz * ROAD_HALF, sz + dz * EDGE))
                    ground_slab(uid("Corner"), x0, z0, x1, z1, WALK_Y, C["walk"], 0, group="Town/Sidewalks",
                                decor=[box((-dx * 1.45, 0.004, 0), (0.1, 0.01, 3.0), kerb),
                                            box((0, 0.004, -dz * 1.45), (3.0, 0.01, 0.1), kerb)])
    # Strips along north-south streets between crossings.
    for i, sx in enumerate(xs):
        for j in range(len(zs) - 1):
            za, zb = zs[j] + EDGE, zs[j + 1] - EDGE
            for dx in (-1, 1):
                x0, x1 = sorted((sx + dx * ROAD_HALF, sx + dx * EDGE))
                ground_slab("Walk_%s_%d_%s" % (NAMES_X[i].replace(" ", ""), j, "E" if dx > 0 else "W"), x0, za, x1, zb,
                            WALK_Y, C["walk"], 0, group="Town/Sidewalks",
                            decor=[box((-dx * 1.45, 0.004, 0), (0.1, 0.01, zb - za), kerb)])
    for j, sz in enumerate(zs):
        for i in range(len(xs) - 1):
            xa, xb = xs[i] + EDGE, xs[i + 1] - EDGE
            for dz in (-1, 1):
                z0, z1 = sorted((sz + dz * ROAD_HALF, sz + dz * EDGE))
                ground_slab("Walk_%s_%d_%s" % (NAMES_Z[j].replace(" ", ""), i, "N" if dz > 0 else "S"), xa, z0, xb, z1,
                            WALK_Y, C["walk"], 0, group="Town/Sidewalks",
                            decor=[box((0, 0.004, -dz * 1.45), (xb - xa, 0.01, 0.1), kerb)])
    # Sidewalks along the road to the petrol station.
    za, zb = zs[-1] + EDGE, SPUR_END_Z - 2
    for dx in (-1, 1):
        x0, x1 = sorted((MAIN_X + dx * ROAD_HALF, MAIN_X + dx * EDGE))
        for k, (a, b) in enumerate(((za, RAIL_Z - 3), (RAIL_Z + 3, zb))):
            ground_slab("Walk_Spur_%d_%s" % (k, "E" if dx > 0 else "W"), x0, a, x1, b, WALK_Y, C["walk"], 0,
                        group="Town/Sidewalks")


# --- buildings and gardens --------------------------------------------------------------------

def house_parts(w, d, h, wall, roof, door, two_storey, door_x=0.0):
    """A house facing +z: walls, 45 degree pitched roof, chimney, door, windows."""
    p = [box((0, h / 2, 0), (w, h, d), wall), box((0, 0.1, 0), (w + 0.2, 0.2, d + 0.2), C["dark_stone"])]
    a = d / math.sqrt(2)
    p.append(box((0, h, 0), (w - 0.02, a, a), wall, (45, 0, 0)))
    over = 0.5
    slope = (d / 2 + over) * math.sqrt(2)
    for s in (1, -1):
        zc = s * (d / 2 + over) / 2
        yc = h + (d / 2 - over) / 2 + 0.12
        p.append(box((0, yc, zc), (w + 0.7, 0.18, slope), roof, (45 * s, 0, 0)))
    p.append(box((0, h + d / 2 + 0.08, 0), (w + 0.72, 0.14, 0.2), [r * 0.8 for r in roof]))
    p.append(box((w * 0.28, h + d * 0.35 + 0.3, -d * 0.18), (0.6, 1.4, 0.6), [0.6, 0.35, 0.3]))
    fz = d / 2 + 0.04
    p.append(box((door_x, 1.05, fz), (1.1, 2.1, 0.08), door))
    p.append(box((door_x, 1.05, fz - 0.02), (1.35, 2.3, 0.06), C["frame"]))
    p.append(box((door_x, 0.08, fz + 0.4), (1.6, 0.16, 0.8), C["stone"]))
    p.append(part("sphere", (door_x + 0.38, 1.05, fz + 0.03), (0.08, 0.08, 0.05), [0.9, 0.8, 0.3]))
    storeys = [1.65] + ([h - 1.3] if two_storey else [])
    for y in storeys:
        xs = [-w * 0.3, w * 0.3] if y < 2 else [-w * 0.3, door_x, w * 0.3]
        for x in xs:
            if y < 2 and abs(x - door_x) < 1.5:
                x += 1.6 if x >= door_x else -1.6
            p.append(box((x, y, fz - 0.01), (1.4, 1.3, 0.05), C["frame"]))
            p.append(box((x, y, fz + 0.01), (1.2, 1.1, 0.05), C["glass"]))
            p.append(box((x, y - 0.68, fz + 0.06), (1.5, 0.1, 0.16), C["frame"]))
        for x in (-w * 0.25, w * 0.25):
            p.append(box((x, y, -fz + 0.01), (1.4, 1.3, 0.05), C["frame"]))
            p.append(box((x, y, -fz - 0.01), (1.2, 1.1, 0.05), C["glass"]))
        for s in (1, -1):
            p.append(box((s * (w / 2 + 0.01), y, 0), (0.05, 1.3, 1.4), C["frame"]))
            p.append(box((s * (w / 2 + 0.03), y, 0), (0.05, 1.1, 1.2), C["glass"]))
    return p


def building(name, x, z, yaw, w, d, h, parts, group, collider_h=None):
    ch = collider_h if collider_h is not None else h
    return T.add(group, obj(name, (x, WALK_Y, z), (0, yaw, 0), comps=[
        mesh(parts), box_collider((0, ch / 2, 0), (w, ch, d))]))


def house(x, z, yaw, group, rng, depth=None):
    """A house facing yaw; returns its door's lateral offset (along the house's own x)."""
    w = rng.choice([8.0, 9.0, 10.0])
    d = depth or rng.choice([7.0, 7.5, 8.0])
    two = rng.random() < 0.5
    h = 5.6 if two else 3.2
    door_x = rng.choice([0.0, -w * 0.22, w * 0.22])
    parts = house_parts(w, d, h, rng.choice(WALLS), rng.choice(ROOFS), rng.choice(DOORS), two, door_x=door_x)
    building(uid("House"), x, z, yaw, w, d, h, parts, group, collider_h=h + d / 2)
    return door_x


def tree_parts(kind, rng, scale=1.0):
    s = scale * rng.uniform(0.85, 1.2)
    trunk_h = 1.6 * s
    p = [part("cylinder", (0, trunk_h / 2, 0), (0.3 * s, trunk_h / 2, 0.3 * s), C["trunk"])]
    leaf = rng.choice([C["leaf1"], C["leaf2"], C["leaf3"], C["leaf4"]])
    darker = [c * 0.85 for c in leaf]
    if kind == "pine":
        for k in range(3):
            p.append(part("cone", (0, trunk_h + 0.2 + k * 1.1 * s, 0), ((2.6 - 0.6 * k) * s, 1.7 * s, (2.6 - 0.6 * k) * s),
                          darker if k % 2 else leaf))
    elif kind == "cypress":
        p.append(part("sphere", (0, trunk_h + 1.6 * s, 0), (1.2 * s, 4.0 * s, 1.2 * s), C["leaf3"]))
    else:
        p.append(part("sphere", (0, trunk_h + 1.0 * s, 0), (2.6 * s, 2.2 * s, 2.6 * s), leaf))
        p.append(part("sphere", (0.5 * s, trunk_h + 1.9 * s, 0.2 * s), (1.8 * s, 1.6 * s, 1.8 * s), darker))
        p.append(part("sphere", (-0.6 * s, trunk_h + 1.4 * s, -0.4 * s), (1.6 * s, 1.4 * s, 1.6 * s), leaf))
    return p, 0.3 * s


def tree(x, z, group, rng, kind="leafy", scale=1.0, y=WALK_Y):
    parts, r = tree_parts(kind, rng, scale)
    return T.add(group, obj(uid("Tree"), (x, y, z), (0, rng.uniform(0, 360), 0), comps=[
        mesh(parts), box_collider((0, 1.2, 0), (r * 1.4, 2.4, r * 1.4))]))


def grove(name, center, spots, group, rng, kinds=("leafy", "pine"), y=GRASS_Y):
    """Several trees as one object: one renderer and a collider per trunk."""
    parts, cols = [], []
    for (dx, dz) in spots:
        tp, r = tree_parts(rng.choice(kinds), rng, rng.uniform(0.9, 1.4))
        for p in tp:
            p["position"] = vec(p["position"][0] + dx, p["position"][1], p["position"][2] + dz)
        parts += tp
        cols.append(box_collider((dx, 1.2, dz), (r * 1.4, 2.4, r * 1.4)))
    T.add(group, obj(name, (center[0], y, center[1]), comps=[mesh(parts)] + cols))


def sign(name, x, y, z, yaw, text, color, group, size=0.9, board=None):
    kids = []
    if board:
        kids.append(obj("Board", comps=[mesh([box((0, 0, 0.06), board[0], board[1])])]))
    T.add(group, obj(name, (x, y, z), (0, yaw, 0), comps=[
        {"type": "TextMesh", "text": text, "color": color + [1], "characterSize": size, "fontSize": 10}], children=kids))


def lot(bx, bz, color, layer, name):
    return ground_slab(name, bx - LOT_HALF, bz - LOT_HALF, bx + LOT_HALF, bz + LOT_HALF, WALK_Y, color, layer,
                       group="Town/Lots")


def fence_line(x0, z0, x1, z1, group, kind="Fence"):
    """Fence panels from one point to another (5.5 each, centred on the run)."""
    length = math.hypot(x1 - x0, z1 - z0)
    n = int(length // 5.5)
    if n <= 0:
        return
    yaw = yaw_to(x1 - x0, z1 - z0) - 90
    start = (length - n * 5.5) / 2
    for k in range(n):
        t = (start + 2.75 + k * 5.5) / length
        T.prop("Fence", "PropFence", uid("Fence"), x0 + (x1 - x0) * t, z0 + (z1 - z0) * t, yaw)


def residential(bx, bz, rng, tag):
    g = "Town/Blocks/" + tag
    lot(bx, bz, C["lawn"], "Ground", "Lot_" + tag)
    quarters = [(1, 1), (-1, 1), (-1, -1), (1, -1)]
    for qi, (sx, sz) in enumerate(quarters):
        qx, qz = bx + sx * 8.5, bz + sz * 8.5
        # Face the north-south street on one diagonal, the east-west one on the other.
        faces_x = (qi % 2 == 0) if (bx // 48 + bz // 48) % 2 == 0 else (qi % 2 == 1)
        d = 7.5
        if faces_x:
            yaw = 90 if sx > 0 else 270
            edge_x = bx + sx * LOT_HALF
            hx = edge_x - sx * (4.8 + d / 2)
            door = qz + local_to_world(0, 0, yaw, house(hx, qz, yaw, g, rng, depth=d), 0)[1]
            # Path from the gate to the door, and the fence either side of the gate.
            T.add(g, obj(uid("Path"), ((edge_x + hx) / 2 + sx * d / 4, WALK_Y + 0.015, door), comps=[
                mesh([box((0, 0, 0), (abs(edge_x - hx) - d / 2 + 0.2, 0.03, 1.5), C["paving"])], shadows=False)]))
            fx = edge_x - sx * 0.35
            fence_line(fx, bz + sz * 0.8, fx, door - sz * 1.2, g)
            fence_line(fx, door + sz * 1.2, fx, bz + sz * 16.4, g)
            ez = bz + sz * LOT_HALF
            fence_line(bx + sx * 1.5, ez - sz * 0.35, bx + sx * 16.2, ez - sz * 0.35, g)
            front = (edge_x - sx * 2.4, door + (3.2 if door <= qz else -3.2))
            back = (bx + sx * 2.0, qz - sz * 3)
        else:
            yaw = 0 if sz > 0 else 180
            edge_z = bz + sz * LOT_HALF
            hz = edge_z - sz * (4.8 + d / 2)
            door = qx + local_to_world(0, 0, yaw, house(qx, hz, yaw, g, rng, depth=d), 0)[0]
            T.add(g, obj(uid("Path"), (door, WALK_Y + 0.015, (edge_z + hz) / 2 + sz * d / 4), comps=[
                mesh([box((0, 0, 0), (1.5, 0.03, abs(edge_z - hz) - d / 2 + 0.2), C["paving"])], shadows=False)]))
            fz = edge_z - sz * 0.35
            fence_line(bx + sx * 0.8, fz, door - sx * 1.2, fz, g)
            fence_line(door + sx * 1.2, fz, bx + sx * 16.4, fz, g)
            ex = bx + sx * LOT_HALF
            fence_line(ex - sx * 0.35, bz + sz * 1.5, ex - sx * 0.35, bz + sz * 16.2, g)
            front = (door + (3.2 if door <= qx else -3.2), edge_z - sz * 2.4)
            back = (qx - sx * 3, bz + sz * 2.0)
        tree(back[0], back[1], g, rng)
        if rng.random() < 0.6:
            T.prop("Klumba", "PropKlumba", uid("Klumba"), front[0], front[1])
    # A shared back garden in the middle.
    for k in range(3):
        a = k * 2.1 + rng.uniform(0, 1)
        tree(bx + 2.2 * math.cos(a), bz + 2.2 * math.sin(a), g, rng, kind=rng.choice(["leafy", "pine"]))


def shop(bx, bz, tag, name, text, wall, roof, door, w, d, h, yaw, offset, text_color):
    g = "Town/Blocks/" + tag
    x, z = bx + offset[0], bz + offset[1]
    p = [box((0, h / 2, 0), (w, h, d), wall), box((0, h + 0.15, 0), (w + 0.4, 0.3, d + 0.4), roof),
         box((0, 0.1, 0), (w + 0.2, 0.2, d + 0.2), C["dark_stone"])]
    fz = d / 2 + 0.04
    p += [box((0, 1.15, fz), (1.6, 2.3, 0.08), door), box((0, h - 0.6, fz + 0.06), (w * 0.8, 0.9, 0.12), [0.95, 0.95, 0.9])]
    for x2 in (-w * 0.3, w * 0.3):
        p += [box((x2, 1.5, fz), (w * 0.3, 1.8, 0.06), C["glass"]), box((x2, 1.5, fz - 0.02), (w * 0.3 + 0.2, 2.0, 0.05), C["frame"])]
    for s in (1, -1):
        for k in range(2):
            p.append(box((s * (w / 2 + 0.02), 1.7, -d / 4 + k * d / 2), (0.05, 1.2, 1.6), C["glass"]))
    building(name, x, z, yaw, w, d, h, p, g, collider_h=h + 0.3)
    fwd, right = yaw_dirs(yaw)
    tx, tz = x + fwd[0] * (fz + 0.15), z + fwd[2] * (fz + 0.15)
    sign(name + "Sign", tx, h - 0.6, tz, yaw + 180, text, text_color, g, size=0.55)


def build_square(bx, bz):
    g = "Town/Blocks/Square"
    rng = random.Random(11)
    # Paved square with a darker ring pattern; hard ground.
    tiles = []
    for k in range(8):
        tiles.append(box((0, 0.006, -15 + k * 4.3), (33.6, 0.01, 0.25), C["plaza2"]))
        tiles.append(box((-15 + k * 4.3, 0.006, 0), (0.25, 0.01, 33.6), C["plaza2"]))
    ground_slab("Lot_Square", bx - LOT_HALF, bz - LOT_HALF, bx + LOT_HALF, bz + LOT_HALF, WALK_Y, C["plaza"], 0,
                group="Town/Lots", decor=tiles)
    # West half: the fountain with benches facing it and a statue beyond.
    fx, fz = bx - 8, bz
    fp = [part("cylinder", (0, 0.3, 0), (6.0, 0.3, 6.0), C["stone"]), part("cylinder", (0, 0.5, 0), (5.4, 0.05, 5.4), C["water"]),
          part("cylinder", (0, 1.2, 0), (0.6, 1.0, 0.6), C["stone"]), part("cylinder", (0, 2.2, 0), (2.2, 0.12, 2.2), C["stone"]),
          part("cylinder", (0, 2.35, 0), (1.9, 0.05, 1.9), C["water"]), part("sphere", (0, 2.8, 0), (0.5, 0.9, 0.5), [0.7, 0.85, 1.0])]
    T.add(g, obj("Fountain", (fx, WALK_Y, fz), comps=[mesh(fp), box_collider((0, 0.6, 0), (5.6, 1.2, 5.6)),
                                                       box_collider((0, 1.6, 0), (0.8, 3.2, 0.8))]))
    T.add(g, obj("Statue", (bx - 8, WALK_Y, bz + 15), comps=[mesh([
        box((0, 0.6, 0), (1.6, 1.2, 1.6), C["stone"]), box((0, 1.6, 0), (0.7, 0.8, 0.5), [0.45, 0.55, 0.5]),
        part("sphere", (0, 2.25, 0), (0.55, 0.6, 0.55), [0.45, 0.55, 0.5]),
        box((0.45, 2.0, 0), (0.8, 0.18, 0.18), [0.45, 0.55, 0.5], (0, 0, 40))]),
        box_collider((0, 1.2, 0), (1.6, 2.4, 1.6))]))
    # East half: a cafe with tables under umbrellas, clear of the coin line up x = 0.
    shop(bx, bz, "Square", "Cafe", "CAFE", [0.98, 0.9, 0.75], [0.6, 0.25, 0.2], [0.4, 0.25, 0.15], 7, 4, 3.4, 270, (14.5, 4),
         [0.7, 0.2, 0.15])
    for (ux, uz) in ((5.5, -4), (9, -4), (5.5, 2), (9, 2), (5.5, 8), (9, 8)):
        T.prop("Zontik", "PropUmbrella", uid("Umbrella"), bx + ux, bz + uz)
    for (kx, kz) in ((-14.5, -14.5), (14.5, -14.5), (-4, 10), (4, -10), (-14.5, 4)):
        T.prop("Klumba", "PropKlumba", uid("Klumba"), bx + kx, bz + kz)
    for (px, pz, yaw) in ((-8, -5.5, 0), (-8, 5.5, 180), (3.5, 12, 180), (-15.5, -4, 90)):
        T.prop("Bench", "PropBench", uid("Bench"), bx + px, bz + pz, yaw)
    for (px, pz) in ((-2.2, 12), (2.2, -12), (-15, -9)):
        T.prop("Bin", "PropBin", uid("Bin"), bx + px, bz + pz)
    for (tx, tz) in ((-15.5, 15.5), (15.5, 15.5)):
        tree(bx + tx, bz + tz, g, rng)
    T.landmarks["town_square"] = {"center": [bx, bz], "size": [34, 34], "fountain": [fx, fz], "cafe": [bx + 14.5, bz + 4],
                                  "statue": [bx - 8, bz + 15], "note": "the coin line runs up x = 0; it is kept clear"}


def build_park(bx, bz):
    g = "Town/Blocks/Park"
    rng = random.Random(23)
    # Gravel paths: a cross and a ring, drawn on the lawn.
    paths = [box((0, 0.008, 0), (2.2, 0.01, 34), C["gravel"]), box((0, 0.008, 0), (34, 0.01, 2.2), C["gravel"])]
    for k in range(24):
        a = k * math.pi / 12
        paths.append(box((10 * math.cos(a), 0.008, 10 * math.sin(a)), (2.2, 0.01, 2.8), C["gravel"], (0, -math.degrees(a), 0)))
    ground_slab("Lot_Park", bx - LOT_HALF, bz - LOT_HALF, bx + LOT_HALF, bz + LOT_HALF, WALK_Y, C["park"], "Ground",
                group="Town/Lots", decor=paths)
    # The pond in the north-west quarter; stepping in is fatal, so it has a stone rim.
    px, pz, sx, sz = bx - 9.0, bz + 9.0, 11.0, 8.0
    rim = []
    for k in range(20):
        a = k * math.pi / 10
        rim.append(part("sphere", (sx / 2 * math.cos(a) * 1.02, 0.1, sz / 2 * math.sin(a) * 1.02), (1.1, 0.4, 0.9),
                        C["stone"] if k % 3 else C["dark_stone"]))
    pond = [part("cylinder", (0, 0.02, 0), (sx, 0.02, sz), C["water"])] + rim
    for k in range(6):
        a = 0.6 + k * 0.35
        pond.append(box((sx / 2 * 0.85 * math.cos(a), 0.45, sz / 2 * 0.85 * math.sin(a)), (0.06, 0.9, 0.06), [0.4, 0.55, 0.2]))
    T.add(g, obj("Pond", (px, WALK_Y, pz), layer="Water", comps=[
        mesh(pond, shadows=False), box_collider((0, -0.05, 0), (sx - 1.0, 0.1, sz - 1.0))],
        children=[obj("Water", (0, 0.6, 0), tag="Water", layer="Water",
                      comps=[box_collider((0, 0, 0), (sx - 1.4, 1.2, sz - 1.4), trigger=True)])]))
    T.landmarks["pond"] = {"center": [px, pz], "size": [sx, sz], "tag": "Water", "note": "fatal: the brumblet drowns"}
    # Flowerbeds along the paths, benches facing them.
    for (kx, kz) in ((3, 3), (-3, -3), (3, -3), (-3, 3), (3, 13), (13, 3), (-13, -3), (3, -13), (-3, -13), (13, -3),
                     (13, 13), (-13, 13)):
        T.prop("Klumba", "PropKlumba", uid("Klumba"), bx + kx, bz + kz)
    for (px2, pz2, yaw) in ((2.2, 7, 270), (-2.2, -7, 90), (7, -2.2, 0), (-7, 2.2, 180), (2.2, -9, 270), (9, 2.2, 180),
                            (-2.2, 14, 90), (14, -2.2, 0), (-9.5, 3.5, 0)):
        T.prop("Bench", "PropBench", uid("Bench"), bx + px2, bz + pz2, yaw)
    for (bx2, bz2) in ((1.8, 1.8), (-1.8, -12), (12, 1.8)):
        T.prop("Bin", "PropBin", uid("Bin"), bx + bx2, bz + bz2)
    # Ice cream kiosk with two umbrellas in the south-east quarter.
    shop(bx, bz, "Park", "IceCream", "ICE CREAM", [0.98, 0.85, 0.9], [0.9, 0.5, 0.6], [0.6, 0.3, 0.4], 4.5, 3.5, 2.8, 0,
         (9.5, -12.5), [0.8, 0.2, 0.4])
    for (ux, uz) in ((6.5, -7.5), (12.5, -7.5)):
        T.prop("Zontik", "PropUmbrella", uid("Umbrella"), bx + ux, bz + uz)
    for (tx, tz) in ((-15, -15), (-15, -8), (-8, -15), (15, 15), (8, 15), (15, 8), (-15, 2), (-2, 15.5), (6, 6), (-6, -6),
                     (15.5, -15.5), (-1, -15.5), (-15.5, 15.5)):
        tree(bx + tx, bz + tz, g, rng, kind=rng.choice(["leafy", "leafy", "pine"]))
    T.landmarks["park"] = {"center": [bx, bz], "size": [34, 34], "ice_cream_kiosk": [bx + 9.5, bz - 12.5]}


def build_cemetery(bx, bz):
    g = "Town/Blocks/Cemetery"
    rng = random.Random(31)
    ground_slab("Lot_Cemetery", bx - LOT_HALF, bz - LOT_HALF, bx + LOT_HALF, bz + LOT_HALF, WALK_Y, C["dark_grass"], "Ground",
                group="Town/Lots", decor=[box((0, 0.008, 0), (2.4, 0.01, 34), C["gravel"]),
                                               box((0, 0.008, 0), (34, 0.01, 2.4), C["gravel"])])
    # A low stone wall with gates on all four sides.
    parts, cols = [], []
    for (cx, cz, sx, sz) in ((-9.6, 16.7, 14.8, 0.5), (9.6, 16.7, 14.8, 0.5), (-9.6, -16.7, 14.8, 0.5), (9.6, -16.7, 14.8, 0.5),
                             (16.7, -9.6, 0.5, 14.8), (16.7, 9.6, 0.5, 14.8), (-16.7, -9.6, 0.5, 14.8), (-16.7, 9.6, 0.5, 14.8)):
        parts.append(box((cx, 0.5, cz), (sx, 1.0, sz), C["dark_stone"]))
        parts.append(box((cx, 1.05, cz), (sx + 0.1, 0.1, sz + 0.1), C["stone"]))
        cols.append(box_collider((cx, 0.5, cz), (sx, 1.0, sz)))
    for (cx, cz) in ((2.2, 16.7), (-2.2, 16.7), (2.2, -16.7), (-2.2, -16.7), (16.7, 2.2), (16.7, -2.2), (-16.7, 2.2), (-16.7, -2.2)):
        parts.append(box((cx, 0.8, cz), (0.7, 1.6, 0.7), C["stone"]))
        parts.append(part("sphere", (cx, 1.75, cz), (0.5, 0.5, 0.5), C["stone"]))
    T.add(g, obj("CemeteryWall", (bx, WALK_Y, bz), comps=[mesh(parts)] + cols))
    # Gravestones in rows, facing the central path.
    kinds = ["PropNadgrobSlab", "PropNadgrobCross", "PropNadgrobRound"]
    n = 0
    for col in (-13.5, -10.0, -6.5, -3.5, 3.5, 6.5, 10.0, 13.5):
        for row in (-13.0, -8.5, -4.0, 4.0, 8.5, 13.0):
            yaw = 90 if col < 0 else 270
            T.prop("Nadgrob", kinds[(n * 7 + int(row)) % 3], uid("Grave"), bx + col + (0.4 if col < 0 else -0.4), bz + row,
                   yaw + rng.uniform(-6, 6))
            n += 1
    for (tx, tz) in ((-15, 15), (15, 15), (-15, -15), (15, -15), (-15, 0), (15, 0), (0, 15), (0, -15)):
        if tx == 0 or tz == 0:
            tx2, tz2 = tx + (3.5 if tx == 0 else 0), tz + (3.5 if tz == 0 else 0)
        else:
            tx2, tz2 = tx, tz
        tree(bx + tx2, bz + tz2, g, rng, kind="cypress")
    for (px, pz, yaw) in ((1.8, 6.2, 270), (-1.8, -6.2, 90)):
        T.prop("Bench", "PropBench", uid("Bench"), bx + px, bz + pz, yaw)
    T.landmarks["cemetery"] = {"center": [bx, bz], "size": [34, 34], "gravestones": n, "gates": "on all four sides"}


def build_sports(bx, bz):
    g = "Town/Blocks/Sports"
    lines = [box((0, 0.008, 0), (0.15, 0.01, 28), C["white"]), box((0, 0.008, 14), (22, 0.01, 0.15), C["white"]),
             box((0, 0.008, -14), (22, 0.01, 0.15), C["white"]), box((11, 0.008, 0), (0.15, 0.01, 28), C["white"]),
             box((-11, 0.008, 0), (0.15, 0.01, 28), C["white"]), part("cylinder", (0, 0.008, 0), (6, 0.01, 6), C["white"]),
             part("cylinder", (0, 0.009, 0), (5.7, 0.01, 5.7), [0.36, 0.62, 0.28])]
    for k in range(7):
        lines.append(box((0, 0.004, -12 + k * 4), (21.8, 0.01, 2), [0.38, 0.64, 0.3]))
    ground_slab("Lot_Sports", bx - LOT_HALF, bz - LOT_HALF, bx + LOT_HALF, bz + LOT_HALF, WALK_Y, [0.42, 0.7, 0.32], "Ground",
                group="Town/Lots", decor=lines)
    for s in (1, -1):
        parts = [box((-2.5, 1.1, 0), (0.15, 2.2, 0.15), C["white"]), box((2.5, 1.1, 0), (0.15, 2.2, 0.15), C["white"]),
                 box((0, 2.2, 0), (5.15, 0.15, 0.15), C["white"]), box((0, 1.1, -s * 1.0), (5, 2.2, 0.03), [0.85, 0.85, 0.85])]
        T.add(g, obj("Goal" + ("N" if s > 0 else "S"), (bx, WALK_Y, bz + s * 14.2), (0, 0 if s > 0 else 180, 0), comps=[
            mesh(parts), box_collider((-2.5, 1.1, 0), (0.2, 2.2, 0.2)), box_collider((2.5, 1.1, 0), (0.2, 2.2, 0.2))]))
    # Stands along the east side.
    parts = []
    for k in range(3):
        parts.append(box((k * 1.0, 0.3 + k * 0.5, 0), (1.0, 0.6 + k * 1.0, 16), [0.6, 0.62, 0.66]))
        parts.append(box((k * 1.0, 0.62 + k * 1.0, 0), (0.9, 0.06, 15.8), [0.2, 0.4, 0.8] if k % 2 else [0.85, 0.2, 0.2]))
    T.add(g, obj("Stands", (bx + 13.5, WALK_Y, bz), comps=[mesh(parts), box_collider((1.0, 0.9, 0), (3.0, 1.8, 16))]))
    T.landmarks["sports_field"] = {"center": [bx, bz], "size": [34, 34]}


def build_building_site(bx, bz):
    g = "Town/Blocks/BuildingSite"
    rng = random.Random(41)
    ground_slab("Lot_BuildingSite", bx - LOT_HALF, bz - LOT_HALF, bx + LOT_HALF, bz + LOT_HALF, WALK_Y, [0.62, 0.52, 0.38],
                "Ground", group="Town/Lots")
    # A house going up: slab, posts and beams.
    parts = [box((0, 0.15, 0), (12, 0.3, 9), C["stone"])]
    for x in (-5.8, -1.9, 1.9, 5.8):
        for z in (-4.3, 4.3):
            parts.append(box((x, 2.2, z), (0.3, 4.0, 0.3), C["wood"]))
    for z in (-4.3, 4.3):
        parts.append(box((0, 4.2, z), (12, 0.3, 0.3), C["wood"]))
    for x in (-5.8, 5.8):
        parts.append(box((x, 4.2, 0), (0.3, 0.3, 8.9), C["wood"]))
    parts.append(box((0, 1.0, -4.3), (11.5, 2.0, 0.25), [0.75, 0.4, 0.3]))
    cols = [box_collider((0, 0.15, 0), (12, 0.3, 9)), box_collider((0, 1.0, -4.3), (11.5, 2.0, 0.3))]
    cols += [box_collider((x, 2.2, 4.3), (0.3, 4.0, 0.3)) for x in (-5.8, -1.9, 1.9, 5.8)]
    T.add(g, obj("Frame", (bx - 4, WALK_Y, bz + 6), comps=[mesh(parts)] + cols))
    # A tower crane.
    parts = []
    for k in range(9):
        parts.append(box((0, 1.0 + k * 2.0, 0), (1.2, 2.0, 1.2), [0.95, 0.78, 0.1]))
        parts.append(box((0, 2.0 + k * 2.0, 0), (1.4, 0.15, 1.4), [0.4, 0.35, 0.1]))
    parts += [box((4, 18.6, 0), (16, 0.8, 0.8), [0.95, 0.78, 0.1]), box((-4, 18.0, 0), (3, 1.6, 1.6), C["dark_stone"]),
              box((0, 19.6, 0), (1.6, 1.4, 1.6), [0.2, 0.3, 0.5]), box((9, 15.8, 0), (0.05, 5, 0.05), C["metal"]),
              box((9, 13.2, 0), (1.2, 0.6, 1.2), C["metal"])]
    T.add(g, obj("Crane", (bx + 11, WALK_Y, bz + 11), comps=[mesh(parts), box_collider((0, 9, 0), (1.3, 18, 1.3))]))
    # Crates to knock over and a cement mixer.
    for k in range(14):
        x = bx - 12 + (k % 5) * 1.3
        z = bz - 12 + (k // 5) * 1.3
        T.prop("Box", "PropBox", uid("Box"), x, z, rng.uniform(-10, 10))
    for (x, z) in ((bx + 4, bz - 8), (bx + 5.2, bz - 8), (bx + 4.6, bz - 9.3)):
        T.prop("Box", "PropBox", uid("Box"), x, z, rng.uniform(-20, 20))
    T.add(g, obj("Mixer", (bx + 9, WALK_Y, bz - 6), comps=[mesh([
        box((0, 0.4, 0), (1.4, 0.3, 2.2), C["metal"]), part("cylinder", (0, 1.3, 0.2), (1.3, 0.8, 1.3), [0.9, 0.45, 0.1], (60, 0, 0)),
        part("cylinder", (0.75, 0.3, -0.6), (0.5, 0.1, 0.5), [0.1, 0.1, 0.1], (0, 0, 90)),
        part("cylinder", (-0.75, 0.3, -0.6), (0.5, 0.1, 0.5), [0.1, 0.1, 0.1], (0, 0, 90))]),
        box_collider((0, 0.9, 0), (1.5, 1.8, 2.3))]))
    T.add(g, obj("SandPile", (bx - 9, WALK_Y, bz + 12), comps=[mesh([part("cone", (0, 0.9, 0), (5, 1.8, 4.5), [0.85, 0.75, 0.5])]),
                                                                 box_collider((0, 0.5, 0), (3.2, 1.0, 2.8))]))
    sign("SiteSign", bx, 2.2, bz - LOT_HALF + 0.3, 0, "BUILDING SITE", [0.1, 0.1, 0.1], g, size=0.4,
         board=((4.2, 0.9, 0.1), [0.98, 0.8, 0.15]))
    T.add(g, obj("SiteSignPosts", (bx, WALK_Y, bz - LOT_HALF + 0.45), comps=[mesh([
        box((-1.8, 1.0, 0), (0.12, 2.0, 0.12), C["wood"]), box((1.8, 1.0, 0), (0.12, 2.0, 0.12), C["wood"])])]))
    T.landmarks["building_site"] = {"center": [bx, bz], "size": [34, 34], "crates": [bx - 10, bz - 11]}


def build_block(bx, bz):
    kind = BLOCK_KIND[(bx, bz)]
    tag = "%s_%d_%d" % (kind, bx, bz)
    rng = random.Random(bx * 1000 + bz)
    if kind == "houses":
        residential(bx, bz, rng, tag)
    elif kind == "square":
        build_square(bx, bz)
    elif kind == "park":
        build_park(bx, bz)
    elif kind == "cemetery":
        build_cemetery(bx, bz)
    elif kind == "sports":
        build_sports(bx, bz)
    elif kind == "building_site":
        build_building_site(bx, bz)
    else:
        # Half the block is the named building, the rest homes with gardens.
        lot(bx, bz, C["lawn"], "Ground", "Lot_" + tag)
        g = "Town/Blocks/" + tag
        plan = {
            "gym": [("Gym", "GYM", [0.35, 0.55, 0.85], [0.2, 0.3, 0.5], [0.2, 0.2, 0.25], 13, 9, 5, 0, (-8, 7)),
                    ("RockBar", "ROCK BAR", [0.25, 0.2, 0.3], [0.1, 0.1, 0.1], [0.6, 0.1, 0.1], 11, 8, 4, 180, (8, -8))],
            "tech": [("TechShop", "COMPUTERS", [0.9, 0.92, 0.95], [0.3, 0.6, 0.8], [0.2, 0.4, 0.6], 12, 9, 4.5, 270, (8, 6))],
            "fire_station": [("FireStation", "FIRE STATION", [0.8, 0.2, 0.15], [0.35, 0.35, 0.38], [0.9, 0.9, 0.9], 16, 11, 6.5, 270,
                              (7, 3))],
            "police": [("PoliceStation", "POLICE", [0.85, 0.88, 0.95], [0.15, 0.25, 0.55], [0.15, 0.25, 0.55], 13, 9, 5, 90, (-8, 6))],
            "church": [],
        }[kind]
        for (name, text, wall, roof, door, w, d, h, yaw, off) in plan:
            shop(bx, bz, tag, name, text, wall, roof, door, w, d, h, yaw, off, [0.1, 0.1, 0.15] if sum(wall) > 1.5 else [1, 1, 1])
            T.landmarks.setdefault("buildings", {})[name] = [bx + off[0], bz + off[1]]
        if kind == "gym":
            ground_slab("GymYard", bx - 16.8, bz - 16.8, bx + 1, bz - 1, WALK_Y + 0.01, C["paving"], 0, group=g)
            for (x, z) in ((-12, -10), (-6, -10), (-12, -5)):
                T.prop("Bench", "PropBench", uid("Bench"), bx + x, bz + z, 0)
            house(bx + 9, bz + 9.5, 0, g, rng)
            tree(bx - 3, bz - 13, g, rng)
        elif kind == "tech":
            for q in ((-8.5, 8.5, 0), (-8.5, -8.5, 180), (8.5, -8.5, 180)):
                house(bx + q[0], bz + q[1] + (1.5 if q[2] == 0 else -1.5), q[2], g, rng)
            fence_line(bx - 16.6, bz + 16.6, bx - 1.5, bz + 16.6, g)
            fence_line(bx - 16.6, bz - 16.6, bx - 1.5, bz - 16.6, g)
            tree(bx - 2, bz, g, rng)
        elif kind == "fire_station":
            ground_slab("FireYard", bx - 1, bz - 9, bx + 16.8, bz + 15, WALK_Y + 0.01, C["paving"], 0, group=g)
            truck = [box((0, 1.2, 0), (2.3, 1.8, 7), [0.85, 0.1, 0.1]), box((0, 1.3, 3.0), (2.2, 1.2, 0.05), C["glass"]),
                     box((0, 2.3, -0.8), (1.6, 0.3, 5), C["steel"]), box((0.9, 2.55, 2.5), (0.4, 0.2, 0.4), [0.1, 0.2, 0.95])]
            for x in (-1.1, 1.1):
                for z in (-2.4, 2.4):
                    truck.append(part("cylinder", (x, 0.45, z), (0.9, 0.15, 0.9), [0.1, 0.1, 0.1], (0, 0, 90)))
            T.add(g, obj("FireTruck", (bx + 12.5, WALK_Y, bz - 4), comps=[mesh(truck), box_collider((0, 1.2, 0), (2.4, 2.4, 7.2))]))
            for q in ((-8.5, 8.5, 270), (-8.5, -8.5, 270)):
                house(bx + q[0] - 1.5, bz + q[1], q[2], g, rng)
            fence_line(bx - 16.6, bz - 16.6, bx - 1.5, bz - 16.6, g)
            fence_line(bx - 16.6, bz + 16.6, bx - 1.5, bz + 16.6, g)
        elif kind == "police":
            for q in ((8.5, 8.5, 0), (8.5, -8.5, 180), (-8.5, -8.5, 180)):
                house(bx + q[0], bz + q[1] + (1.5 if q[2] == 0 else -1.5), q[2], g, rng)
            fence_line(bx + 1.5, bz + 16.6, bx + 16.6, bz + 16.6, g)
            fence_line(bx + 1.5, bz - 16.6, bx + 16.6, bz - 16.6, g)
            T.add(g, obj("PoliceCarParked", (bx - 4, WALK_Y + CAR_Y - ROAD_Y, bz + 14), (0, 90, 0),
                         comps=[mesh([box((0, 0.38, 0), (1.8, 0.55, 4.1), [0.95, 0.95, 0.97]),
                                      box((0, 0.9, -0.15), (1.62, 0.5, 2.0), [0.95, 0.95, 0.97]),
                                      box((0, 1.22, -0.15), (0.9, 0.14, 0.3), [0.1, 0.2, 0.95])]),
                                box_collider((0, 0.6, 0), (1.84, 1.3, 4.1))]))
        elif kind == "church":
            build_church(bx, bz, g, rng)
    T.landmarks.setdefault("blocks", {})[tag] = {"center": [bx, bz], "size": [34, 34], "kind": kind}


def build_church(bx, bz, g, rng):
    wall, roof = [0.92, 0.9, 0.84], [0.35, 0.36, 0.42]
    w, d, h = 9.0, 16.0, 6.0
    p = [box((0, h / 2, 0), (w, h, d), wall)]
    a = w / math.sqrt(2)
    p.append(box((0, h, 0), (a, a, d - 0.02), wall, (0, 0, 45)))
    slope = (w / 2 + 0.5) * math.sqrt(2)
    for s in (1, -1):
        p.append(box((s * (w / 2 + 0.5) / 2, h + (w / 2 - 0.5) / 2 + 0.12, 0), (slope, 0.2, d + 0.6), roof, (0, 0, -45 * s)))
    p += [box((0, 5.5, d / 2 + 1.5), (3.6, 11, 3.6), wall), part("cone", (0, 13.5, d / 2 + 1.5), (4.2, 5, 4.2), roof),
          box((0, 17.2, d / 2 + 1.5), (0.15, 1.6, 0.15), [0.9, 0.8, 0.3]), box((0, 17.5, d / 2 + 1.5), (0.9, 0.15, 0.15), [0.9, 0.8, 0.3]),
          box((0, 1.4, d / 2 + 3.32), (1.6, 2.8, 0.08), [0.4, 0.22, 0.12]),
          part("cylinder", (0, 8.5, d / 2 + 3.3), (1.2, 0.05, 1.2), [0.95, 0.95, 0.9], (90, 0, 0))]
    for z in (-5, -1.5, 2, 5.5):
        for s in (1, -1):
            p.append(box((s * (w / 2 + 0.02), 3.2, z), (0.06, 2.6, 1.0), [0.45, 0.35, 0.75]))
    T.add(g, obj("Church", (bx - 4, WALK_Y, bz - 5), (0, 180, 0), comps=[
        mesh(p), box_collider((0, (h + w / 2) / 2, 0), (w, h + w / 2, d)), box_collider((0, 5.5, d / 2 + 1.5), (3.6, 11, 3.6))]))
    T.landmarks.setdefault("buildings", {})["Church"] = [bx - 4, bz - 5]
    for q in ((8.5, 8.5, 90), (8.5, -8.5, 90)):
        house(bx + q[0] + 1.5, bz + q[1], q[2], g, rng)
    fence_line(bx + 16.6, bz + 1.5, bx + 16.6, bz + 16.5, g)
    fence_line(bx + 16.6, bz - 16.5, bx + 16.6, bz - 1.5, g)
    for (tx, tz) in ((-14, 12), (-14, 4), (6, 14)):
        tree(bx + tx, bz + tz, g, rng, kind="cypress")


# --- railway and petrol station ---------------------------------------------------------------

def build_railway():
    g = "Town/Railway"
    x0, x1 = GROUND_MIN[0] + 2, GROUND_MAX[0] - 2
    bed = GRASS_Y + 0.1
    ground_slab("BallastWest", x0, RAIL_Z - 2.2, MAIN_X - ROAD_HALF, RAIL_Z + 2.2, bed, C["ballast"], "Ground", group=g)
    ground_slab("BallastEast", MAIN_X + ROAD_HALF, RAIL_Z - 2.2, x1, RAIL_Z + 2.2, bed, C["ballast"], "Ground", group=g)
    seg = 24.0
    x = x0
    k = 0
    while x < x1 - 0.1:
        xe = min(x + seg, x1)
        parts = []
        n = int((xe - x) / 0.9)
        for i in range(n):
            parts.append(box((x + 0.45 + i * 0.9 - (x + xe) / 2, 0.05, 0), (0.28, 0.1, 2.6), C["sleeper"]))
        for s in (1, -1):
            parts.append(box((0, 0.17, s * 0.72), (xe - x, 0.14, 0.1), C["rail"]))
        T.add(g, obj("Track%02d" % k, ((x + xe) / 2, bed, RAIL_Z), comps=[mesh(parts, shadows=False)]))
        x = xe
        k += 1
    # The level crossing: the road runs over the rails between barriers and warning signs.
    cx = MAIN_X
    T.add(g, obj("CrossingDeck", (cx, ROAD_Y, RAIL_Z), tag="Ground", comps=[
        mesh([box((0, 0.14, 0), (8, 0.28, 4.6), C["asphalt"])] +
             [box((-3.5 + i * 1.0, 0.285, 2.1 * s), (0.5, 0.01, 0.3), C["yellow_line"]) for i in range(8) for s in (1, -1)],
             shadows=False),
        box_collider((0, 0.14, 0), (8, 0.28, 4.6))]))
    for (bx, bz, yaw) in ((cx + 5.2, RAIL_Z - 3.2, 0), (cx - 5.2, RAIL_Z + 3.2, 180)):
        arm = []
        for i in range(6):
            arm.append(box((0, 0.7 * i + 0.35, 0), (0.18, 0.7, 0.12), [0.9, 0.1, 0.1] if i % 2 == 0 else [0.95, 0.95, 0.95]))
        T.add(g, obj("Barrier" + ("S" if bz < RAIL_Z else "N"), (bx, WALK_Y, bz), (0, yaw, 0), comps=[
            mesh([box((0, 0.6, 0), (0.5, 1.2, 0.5), [0.9, 0.9, 0.85]), box((0, 1.25, 0), (0.6, 0.2, 0.6), [0.2, 0.2, 0.2])]),
            box_collider((0, 0.6, 0), (0.5, 1.2, 0.5))],
            children=[obj("Arm", (-0.35, 1.2, 0), (0, 0, 8), comps=[mesh(arm)])]))
        sp = [box((0, 1.5, 0), (0.12, 3.0, 0.12), C["white"]),
              box((0, 2.9, 0), (1.3, 0.2, 0.05), [0.9, 0.1, 0.1], (0, 0, 35)), box((0, 2.9, 0), (1.3, 0.2, 0.05), [0.9, 0.1, 0.1], (0, 0, -35)),
              box((0, 2.2, 0.05), (0.9, 0.35, 0.1), [0.15, 0.15, 0.15]),
              part("cylinder", (-0.3, 2.2, 0.12), (0.25, 0.02, 0.25), [0.95, 0.1, 0.1], (90, 0, 0)),
              part("cylinder", (0.3, 2.2, 0.12), (0.25, 0.02, 0.25), [0.95, 0.1, 0.1], (90, 0, 0))]
        sx = bx + (1.2 if bx > cx else -1.2)
        T.add(g, obj("CrossingSign" + ("S" if bz < RAIL_Z else "N"), (sx, WALK_Y, bz), (0, yaw, 0), comps=[
            mesh(sp), box_collider((0, 1.5, 0), (0.2, 3.0, 0.2))]))
    T.landmarks["railway"] = {"line_z": RAIL_Z, "x_range": [x0, x1], "rails_z": [RAIL_Z - 0.72, RAIL_Z + 0.72],
                              "rail_top_y": round(bed + 0.24, 3), "gauge": 1.44,
                              "level_crossing": {"center": [cx, RAIL_Z], "road_width": 8, "barriers": [[cx + 5.2, RAIL_Z - 3.2], [cx - 5.2, RAIL_Z + 3.2]]}}


def build_station():
    g = "Town/PetrolStation"
    sx, sz = STATION
    # Parking bays south of the shop; the slab's centre is (sx + 4, 195).
    bays = [box((16.5, 0.006, z - 195), (5, 0.01, 0.12), C["white"]) for z in (184.9, 188.1, 191.3)]
    ground_slab("Forecourt", sx - 11, SPUR_END_Z - 2, sx + 19, sz + 12, WALK_Y - 0.12, C["asphalt"], 0, group=g,
                decor=bays)
    # A hedge and a row of trees behind the forecourt.
    rng = random.Random(47)
    grove("StationTrees", (sx + 4, sz + 16), [(dx, rng.uniform(-1, 1)) for dx in range(-14, 17, 5)], g, rng, kinds=("leafy",))
    T.add(g, obj("StationHedge", (sx + 4, GRASS_Y, sz + 13), comps=[
        mesh([box((0, 0.5, 0), (30, 1.0, 1.0), C["leaf3"])]), box_collider((0, 0.5, 0), (30, 1.0, 1.0))]))
    # Two cars parked in the bays by the shop.
    for k, (paint, z) in enumerate((([0.3, 0.5, 0.8], 186.5), ([0.85, 0.8, 0.75], 189.7))):
        T.add(g, obj("ParkedCar%d" % k, (sx + 16.5, WALK_Y - 0.12 + 0.35, z), (0, 90, 0), comps=[
            mesh([box((0, 0.3, 0), (1.8, 0.55, 4.1), paint), box((0, 0.8, -0.15), (1.62, 0.5, 2.0), paint),
                  box((0, 0.82, 0.86), (1.5, 0.4, 0.04), [0.35, 0.5, 0.65]),
                  box((0.82, 0.82, -0.15), (0.03, 0.36, 1.7), [0.35, 0.5, 0.65]),
                  box((-0.82, 0.82, -0.15), (0.03, 0.36, 1.7), [0.35, 0.5, 0.65])] +
                 [part("cylinder", (x, 0, z2), (0.7, 0.13, 0.7), [0.12, 0.12, 0.13], (0, 0, 90))
                  for x in (-0.82, 0.82) for z2 in (-1.3, 1.3)]),
            box_collider((0, 0.55, 0), (1.84, 1.3, 4.1))]))
    # Pump island under a canopy, inside the cars' turning loop.
    parts = [box((0, 0.1, 0), (1.6, 0.2, 9.5), C["stone"])]
    cols = [box_collider((0, 0.1, 0), (1.6, 0.2, 9.5))]
    # The fuel dispensers on the island can explode: they are props of their own (hazards.py).
    for (px, pz) in ((-2, -4), (2, -4), (-2, 4), (2, 4)):
        parts.append(box((px, 2.4, pz), (0.3, 4.8, 0.3), C["white"]))
        cols.append(box_collider((px, 2.4, pz), (0.3, 4.8, 0.3)))
    parts += [box((0, 4.9, 0), (8, 0.4, 12), C["white"]), box((0, 4.9, 0), (8.1, 0.25, 12.1), [0.85, 0.1, 0.1])]
    T.add(g, obj("PumpIsland", (sx, WALK_Y - 0.12, sz), comps=[mesh(parts)] + cols))
    # The shop and a price sign by the road.
    shop(sx, sz, "PetrolStation", "PetrolShop", "PETROL", [0.95, 0.95, 0.92], [0.85, 0.1, 0.1], [0.3, 0.5, 0.7], 9, 7, 3.6, 270,
         (13.5, 2), [0.85, 0.1, 0.1])
    sp = [box((0, 2.5, 0), (0.3, 5, 0.3), C["metal"]), box((0, 5.4, 0), (2.2, 1.8, 0.3), [0.85, 0.1, 0.1]),
          box((0, 5.0, 0.16), (1.8, 0.6, 0.02), [0.1, 0.1, 0.1])]
    T.add(g, obj("PriceSign", (sx + 8, WALK_Y, SPUR_END_Z + 2), comps=[mesh(sp), box_collider((0, 2.5, 0), (0.3, 5, 0.3))]))
    for (ux, uz) in ((13.5, 10), (13.5, -7)):
        T.prop("Zontik", "PropUmbrella", uid("Umbrella"), sx + ux, sz + uz)
    for (bx2, bz2) in ((9.5, 6), (-9, 9)):
        T.prop("Bin", "PropBin", uid("Bin"), sx + bx2, sz + bz2)
    T.landmarks["petrol_station"] = {"center": [sx, sz], "size": [34, 26], "pumps": [[sx, sz - 2.2], [sx, sz + 2.2]],
                                     "shop": [sx + 13.5, sz + 2], "car_loop": "cars turn round the pump island"}


def build_country():
    g = "Town/Country"
    rng = random.Random(53)
    # Groves round the town; none on the roads, the railway, the station or the field.
    spots = []
    for gx in range(-140, 200, 22):
        for gz in range(-120, 236, 22):
            x, z = gx + rng.uniform(-6, 6), gz + rng.uniform(-6, 6)
            if X_MIN - 6 < x < X_MAX + 6 and Z_MIN - 6 < z < Z_MAX + 6:
                continue
            if abs(z - RAIL_Z) < 9:
                continue
            if STATION[0] - 24 < x < STATION[0] + 26 and z > Z_MAX:
                continue
            if FIELD[0] - 28 < x < FIELD[0] + 28 and FIELD[1] - 22 < z < FIELD[1] + 24:
                continue
            if -10 < x - MAIN_X < 10 and z > Z_MAX:
                continue
            spots.append((x, z))
    for k, (x, z) in enumerate(spots):
        n = rng.randint(2, 4)
        pts = [(rng.uniform(-4, 4), rng.uniform(-4, 4)) for _ in range(n)]
        grove("Grove%02d" % k, (x, z), pts, g, rng)
    # The open field north of the railway, with a barn and hay bales.
    fx, fz = FIELD
    ground_slab("Field", fx - 26, fz - 20, fx + 26, fz + 22, GRASS_Y + 0.03, C["field"], "Ground", group=g,
                decor=[box((0, 0.005, -18 + k * 4), (51, 0.01, 0.6), [0.62, 0.58, 0.3]) for k in range(10)])
    bp = house_parts(10, 8, 4.5, [0.7, 0.18, 0.15], [0.3, 0.3, 0.32], [0.9, 0.9, 0.85], False)
    building("Barn", fx - 18, fz + 14, 90, 10, 8, 4.5, bp, g, collider_h=8.5)
    for k in range(6):
        x, z = fx - 10 + k * 5 + rng.uniform(-1, 1), fz - 10 + (k % 2) * 12 + rng.uniform(-1, 1)
        T.add(g, obj(uid("HayBale"), (x, GRASS_Y + 0.03, z), (0, rng.uniform(0, 180), 0), comps=[
            mesh([part("cylinder", (0, 0.7, 0), (1.4, 0.6, 1.4), [0.9, 0.78, 0.4], (0, 0, 90))]),
            box_collider((0, 0.7, 0), (1.2, 1.4, 1.4))]))
    T.landmarks["north_field"] = {"center": [fx, fz], "size": [52, 42], "barn": [fx - 18, fz + 14]}


# --- street furniture -------------------------------------------------------------------------

def build_street_furniture():
    """Lamps, hydrants and bins along the sidewalks, traffic lights at the inner crossings."""
    rng = random.Random(61)
    curb = ROAD_HALF + 0.55
    n = 0
    for i, sx in enumerate(STREETS_X):
        for j in range(len(STREETS_Z) - 1):
            za, zb = STREETS_Z[j], STREETS_Z[j + 1]
            for s in (1, -1):
                for t in (0.3, 0.72):
                    z = za + (zb - za) * (t if s > 0 else 1 - t)
                    T.prop("Lamp", "PropLamp", uid("Lamp"), sx + s * curb, z, 270 if s > 0 else 90)
                if (i + j) % 2 == (0 if s > 0 else 1):
                    T.prop("Hudrant", "PropHydrant", uid("Hydrant"), sx + s * curb, (za + zb) / 2)
                n += 1
    for j, sz in enumerate(STREETS_Z):
        for i in range(len(STREETS_X) - 1):
            xa, xb = STREETS_X[i], STREETS_X[i + 1]
            for s in (1, -1):
                for t in (0.3, 0.72):
                    x = xa + (xb - xa) * (t if s < 0 else 1 - t)
                    T.prop("Lamp", "PropLamp", uid("Lamp"), x, sz + s * curb, 180 if s > 0 else 0)
                if (i + j) % 2 == (1 if s > 0 else 0):
                    T.prop("Hudrant", "PropHydrant", uid("Hydrant"), (xa + xb) / 2, sz + s * curb)
    for z in (150.0, 178.0):
        for s in (1, -1):
            T.prop("Lamp", "PropLamp", uid("Lamp"), MAIN_X + s * curb, z, 270 if s > 0 else 90)
    # Bins at every other corner, on the sidewalk's inner edge.
    k = 0
    for sx in STREETS_X:
        for sz in STREETS_Z:
            k += 1
            if k % 2:
                continue
            dx, dz = (1, -1) if k % 4 == 0 else (-1, 1)
            T.prop("Bin", "PropBin", uid("Bin"), sx + dx * (EDGE - 0.6), sz + dz * (EDGE - 0.6), rng.uniform(0, 360))
    # Traffic lights at the nine inner crossings: one post per direction on opposite corners.
    lights = {}
    for sx in STREETS_X[1:-1]:
        for sz in STREETS_Z[1:-1]:
            post_ns = uid("Svetofor")
            T.prop("Svetofor", "PropSvetoforNS", post_ns, sx + 4.6, sz - 4.6, 0)
            post_ew = uid("Svetofor")
            T.prop("Svetofor", "PropSvetoforEW", post_ew, sx - 4.6, sz + 4.6, 0)
            lights[(sx, sz)] = ("Props/Svetofor/%s/Signal" % post_ns, "Props/Svetofor/%s/Signal" % post_ew)
    return lights


# --- route networks ---------------------------------------------------------------------------

class Node:
    def __init__(self, name, x, y, z, yaw, rng, size):
        self.name, self.x, self.y, self.z, self.yaw, self.range, self.size = name, x, y, z, yaw, rng, size
        self.succ, self.pred = [], []
        self.flags = {}
        self.slots = [None] * 4
        self.hits = [None] * 4


def ray_box(ox, oy, oz, dx, dy, dz, n):
    """Distance along the ray to the node's box, or None; None too when the origin is inside."""
    r = math.radians(n.yaw)
    c, s = math.cos(r), math.sin(r)
    # World to the box's frame: undo its yaw.
    px, py, pz = ox - n.x, oy - n.y, oz - n.z
    lx, lz = c * px - s * pz, s * px + c * pz
    ldx, ldz = c * dx - s * dz, s * dx + c * dz
    o = (lx, py, lz)
    d = (ldx, dy, ldz)
    half = (n.size[0] / 2, n.size[1] / 2, n.size[2] / 2)
    if all(abs(o[k]) <= half[k] for k in range(3)):
        return None
    t0, t1 = -1e18, 1e18
    for k in range(3):
        if abs(d[k]) < 1e-12:
            if abs(o[k]) > half[k]:
                return None
            continue
        a = (-half[k] - o[k]) / d[k]
        b = (half[k] - o[k]) / d[k]
        if a > b:
            a, b = b, a
        t0, t1 = max(t0, a), min(t1, b)
        if t0 > t1:
            return None
    if t1 < 0:
        return None
    return max(t0, 0.0)


def cast_rays(nodes, all_nodes):
    """The neighbour search the nodes run at start, against the node boxes alone."""
    for n in nodes:
        fwd, right = yaw_dirs(n.yaw)
        dirs = [fwd, (-fwd[0], 0, -fwd[2]), right, (-right[0], 0, -right[2])]
        for k, d in enumerate(dirs):
            best, best_t = None, None
            for m in all_nodes:
                if m is n:
                    continue
                if abs(m.x - n.x) > n.range + 2 and abs(m.z - n.z) > n.range + 2:
                    continue
                t = ray_box(n.x, n.y, n.z, d[0], 0.0, d[2], m)
                if t is not None and t <= n.range and (best_t is None or t < best_t):
                    best, best_t = m, t
            n.hits[k] = best


class CarNet:
    """The car network: lanes for right-hand traffic, linked at the crossings."""

    def __init__(self):
        self.nodes = []
        self.by_key = {}

    def add(self, key, x, z, yaw, rng=10.0):
        n = Node(uid("C"), x, CAR_Y, z, yaw % 360, rng, (0.6, 0.5, 0.6))
        self.nodes.append(n)
        if key is not None:
            self.by_key[key] = n
        return n

    @staticmethod
    def link(a, b):
        a.succ.append(b)
        b.pred.append(a)

    def chain(self, a, b, max_gap=9.0, lane=None):
        """Lane nodes from a to b (both existing), evenly spaced."""
        length = math.hypot(b.x - a.x, b.z - a.z)
        k = max(1, int(math.ceil(length / max_gap)))
        prev = a
        yaw = yaw_to(b.x - a.x, b.z - a.z)
        made = []
        for i in range(1, k):
            t = i / k
            n = self.add(None, a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, yaw)
            n.flags["lane"] = lane
            self.link(prev, n)
            prev = n
            made.append(n)
        self.link(prev, b)
        return made

    def build(self, lights):
        heading = {"N": (0, 1), "S": (0, -1), "E": (1, 0), "W": (-1, 0)}
        yaw = {"N": 0, "E": 90, "S": 180, "W": 270}
        right_of = {"N": "E", "E": "S", "S": "W", "W": "N"}
        left_of = {v: k for k, v in right_of.items()}
        back_of = {"N": "S", "S": "N", "E": "W", "W": "E"}
        for sx in STREETS_X:
            for sz in STREETS_Z:
                arms = crossing_arms(sx, sz)
                # Approaches stop 6 before the centre, exits leave 7 after it: the one-unit stagger keeps
                # each node's side rays off the nodes of the other lanes.
                for arm in arms:
                    d = back_of[arm]       # travel direction of the lane coming in through this arm
                    hx, hz = heading[d]
                    rx, rz = heading[right_of[d]]
                    self.add(("S", sx, sz, d), sx - hx * 6 + rx * LANE, sz - hz * 6 + rz * LANE, yaw[d], rng=13.5)
                    e = arm                 # travel direction of the lane going out through this arm
                    hx, hz = heading[e]
                    rx, rz = heading[right_of[e]]
                    self.add(("X", sx, sz, e), sx + hx * 7 + rx * LANE, sz + hz * 7 + rz * LANE, yaw[e])
                for arm in arms:
                    d = back_of[arm]
                    s = self.by_key[("S", sx, sz, d)]
                    for turn in (d, right_of[d], left_of[d]):
                        x = self.by_key.get(("X", sx, sz, turn))
                        if x is not None:
                            self.link(s, x)
                    if (sx, sz) in lights:
                        post = lights[(sx, sz)][0 if d in ("N", "S") else 1]
                        s.flags.update(trafficNode=True, trafficLight=post, redLight=d in ("N", "S"))
        # Lanes between neighbouring crossings.
        for i, sx in enumerate(STREETS_X):
            for j in range(len(STREETS_Z) - 1):
                za, zb = STREETS_Z[j], STREETS_Z[j + 1]
                self.chain(self.by_key[("X", sx, za, "N")], self.by_key[("S", sx, zb, "N")], lane=NAMES_X[i])
                self.chain(self.by_key[("X", sx, zb, "S")], self.by_key[("S", sx, za, "S")], lane=NAMES_X[i])
        for j, sz in enumerate(STREETS_Z):
            for i in range(len(STREETS_X) - 1):
                xa, xb = STREETS_X[i], STREETS_X[i + 1]
                self.chain(self.by_key[("X", xa, sz, "E")], self.by_key[("S", xb, sz, "E")], lane=NAMES_Z[j])
                self.chain(self.by_key[("X", xb, sz, "W")], self.by_key[("S", xa, sz, "W")], lane=NAMES_Z[j])
        # The road on to the petrol station ends in a loop round the pump island.
        top = STREETS_Z[-1]
        up_end = self.add("spur_up_end", MAIN_X + LANE, SPUR_END_Z, 0)
        self.chain(self.by_key[("X", MAIN_X, top, "N")], up_end, max_gap=8.0, lane="Main Street")
        sx, sz = STATION
        loop_pts = [(sx + 6, sz - 6), (sx + 6, sz + 3), (sx, sz + 8), (sx - 6, sz + 3), (sx - 6, sz - 6)]
        prev = up_end
        loop = []
        for k, (x, z) in enumerate(loop_pts):
            n = self.add(("loop", k), x, z, 0)
            loop.append(n)
            self.link(prev, n)
            prev = n
        down_start = self.add("spur_down_start", MAIN_X - LANE, SPUR_END_Z - 1, 180)
        self.link(prev, down_start)
        self.chain(down_start, self.by_key[("S", MAIN_X, top, "S")], max_gap=8.0, lane="Main Street")
        loop[1].flags["actionNode"] = True
        loop[3].flags["actionNode"] = True
        # Loop nodes face the node they lead to.
        for n in [up_end] + loop:
            m = n.succ[0]
            n.yaw = yaw_to(m.x - n.x, m.z - n.z)

    def verify(self, all_nodes):
        cast_rays(self.nodes, all_nodes)
        problems = []
        for n in self.nodes:
            if not n.succ:
                problems.append("%s leads nowhere" % n.name)
            for k, h in enumerate(n.hits):
                if h is None:
                    continue
                if h in n.succ:
                    continue
                if len(n.pred) == 1 and h is n.pred[0]:
                    continue
                problems.append("%s: ray %d finds %s, which is not where its cars may go" % (n.name, k, h.name))
        # Every lane must be reachable from every other.
        for forward in (True, False):
            seen = {self.nodes[0]}
            todo = [self.nodes[0]]
            while todo:
                n = todo.pop()
                for m in (n.succ if forward else n.pred):
                    if m not in seen:
                        seen.add(m)
                        todo.append(m)
            if len(seen) != len(self.nodes):
                problems.append("the car network is not one loop: %d of %d nodes connected" % (len(seen), len(self.nodes)))
        # Fill each slot: what the ray finds, else one of the ways on, so a random pick rarely misses.
        for n in self.nodes:
            spare = [m for m in n.succ if m not in n.hits]
            cycle = spare + n.succ
            c = 0
            for k in range(4):
                if n.hits[k] is not None:
                    n.slots[k] = n.hits[k]
                else:
                    n.slots[k] = cycle[c % len(cycle)]
                    c += 1
        return problems


class PedNet:
    """The pedestrian network: both sidewalks of every street, linked across at the crossings."""

    def __init__(self):
        self.nodes = []
        self.by_pos = {}

    def add(self, x, z, y=PED_NODE_Y, rng=12.0):
        key = (round(x, 2), round(y, 2), round(z, 2))
        if key in self.by_pos:
            return self.by_pos[key]
        n = Node(uid("P"), x, y, z, 0, rng, (0.6, 0.6, 0.6))
        self.nodes.append(n)
        self.by_pos[key] = n
        return n

    def line(self, x0, z0, x1, z1, max_gap=10.0, y=PED_NODE_Y):
        length = math.hypot(x1 - x0, z1 - z0)
        k = max(1, int(math.ceil(length / max_gap)))
        return [self.add(x0 + (x1 - x0) * i / k, z0 + (z1 - z0) * i / k, y) for i in range(k + 1)]

    def rect(self, x0, z0, x1, z1, y, max_gap=10.0):
        out = []
        for (a, b, c, d) in ((x0, z0, x1, z0), (x1, z0, x1, z1), (x1, z1, x0, z1), (x0, z1, x0, z0)):
            out += self.line(a, b, c, d, max_gap, y)
        return out

    def build(self):
        # Along each sidewalk: corner nodes where the crossings are, nodes between them every 10 or less;
        # a crossing is one 11-unit hop over the road.
        def stations(lines):
            out = []
            for v in lines:
                out += [v - WALK_LINE, v + WALK_LINE]
            return out
        for sx in STREETS_X:
            zs = stations(STREETS_Z)
            if sx == MAIN_X:
                zs.append(SPUR_END_Z - 2.5)
            for s in (1, -1):
                x = sx + s * WALK_LINE
                for k in range(len(zs) - 1):
                    self.line(x, zs[k], x, zs[k + 1], max_gap=10.0 if k % 2 else 12.0)
        for sz in STREETS_Z:
            xs = stations(STREETS_X)
            for s in (1, -1):
                z = sz + s * WALK_LINE
                for k in range(len(xs) - 1):
                    self.line(xs[k], z, xs[k + 1], z, max_gap=10.0 if k % 2 else 12.0)
        # Patrol rounds of the aggressive men: nodes of their own, floating at a height of their own so
        # that their rays never meet the sidewalk network or a neighbouring round; the men keep to them.
        self.patrols = {}
        r = LOT_HALF + 1.5
        for key, (bx, bz), y in (("sw", (-48, -30), PATROL_Y[0]), ("nw", (-48, 114), PATROL_Y[0]),
                                 ("police", (48, 66), PATROL_Y[0]), ("gym", (48, -30), PATROL_Y[0]),
                                 ("north", (0, 114), PATROL_Y[1])):
            self.patrols[key] = self.rect(bx - r, bz - r, bx + r, bz + r, y)
        bx, bz = 96, 114
        self.patrols["cemetery"] = (self.line(bx, bz - 15, bx, bz + 15, 8.0, PATROL_Y[0]) +
                                    self.line(bx - 15, bz, bx + 15, bz, 8.0, PATROL_Y[0]))
        bx, bz = 96, 66
        self.patrols["sports"] = self.rect(bx - 13.5, bz - 15.5, bx + 9, bz + 15.5, PATROL_Y[1])
        fx, fz = FIELD
        self.patrols["field"] = self.rect(fx - 16, fz - 14, fx + 16, fz + 8, PATROL_Y[0], max_gap=11)

    def verify(self, all_nodes):
        cast_rays(self.nodes, all_nodes)
        problems = []
        mine = set(self.nodes)
        for n in self.nodes:
            found = [h for h in n.hits if h is not None and h in mine]
            if not found:
                problems.append("%s at (%.1f, %.1f) has no neighbour" % (n.name, n.x, n.z))
                continue
            c = 0
            for k in range(4):
                if n.hits[k] is not None:
                    n.slots[k] = n.hits[k]
                else:
                    n.slots[k] = found[c % len(found)]
                    c += 1
        return problems


def node_objects(net, kind, root):
    out = []
    for n in net.nodes:
        comp = {"type": kind, "possibleNodes": [ref(root + "/" + m.name) for m in n.slots], "searchRange": n.range}
        for f in ("actionNode", "trafficNode", "redLight"):
            if n.flags.get(f):
                comp[f] = True
        if n.flags.get("trafficLight"):
            comp["trafficLight"] = ref(n.flags["trafficLight"])
        out.append(obj(n.name, (n.x, n.y, n.z), (0, n.yaw, 0), tag="Node", layer="Node",
                       comps=[box_collider((0, 0, 0), n.size, trigger=True), comp]))
    return out


# --- people and cars --------------------------------------------------------------------------

def loop_points(cx, cz, hx, hz, per_side=2):
    pts = []
    corners = [(cx - hx, cz - hz), (cx - hx, cz + hz), (cx + hx, cz + hz), (cx + hx, cz - hz)]
    for k in range(4):
        ax, az = corners[k]
        bx, bz = corners[(k + 1) % 4]
        for i in range(per_side):
            t = i / per_side
            pts.append((ax + (bx - ax) * t, az + (bz - az) * t))
    return pts


def build_people(ped):
    paths = []
    crowd = []
    walks = {}

    def path(name, pts):
        paths.append(obj(name, children=[obj("point%d" % k, (x, WALK_Y, z)) for k, (x, z) in enumerate(pts)]))
        return "PedPaths/" + name

    def place(template_name, path_ref, pts, at, kind, offset=0.5):
        x0, z0 = pts[at % len(pts)]
        x1, z1 = pts[(at + 1) % len(pts)]
        t = 0.35
        x, z = x0 + (x1 - x0) * t, z0 + (z1 - z0) * t
        yaw = yaw_to(x1 - x0, z1 - z0)
        fwd, right = yaw_dirs(yaw)
        x, z = x + right[0] * offset, z + right[2] * offset
        name = uid(kind)
        comps = [{"type": "PeopleAI", "path": ref(path_ref), "indexStart": (at + 1) % len(pts)}]
        # One in four chatters: the sound device has 32 voices for the whole town.
        if kind != "Cat" and len(crowd) % 4 == 0:
            comps.append({"type": "AudioSource", "playOnAwake": True})
        crowd.append(obj(name, (x, WALK_Y, z), (0, yaw, 0), template=template_name, comps=comps))
        walks.setdefault(kind, []).append([num(x), num(z)])

    plans = [
        # block centre, kinds walking round it on its own sidewalks
        ((-48, 18), ["PedManBlue", "PedWomanRed", "PedManGreen", "PedWomanPurple"]),
        ((48, 18), ["PedGeek", "PedGeek", "PedGeek", "PedManBlue", "PedWomanRed", "PedManGreen", "PedWomanPurple"]),
        ((96, 18), ["PedPozarn"] * 6),
        ((0, 66), ["PedEmo", "PedEmo", "PedEmo", "PedEmo", "PedManBlue", "PedManGreen"]),
        ((48, 66), ["PedManBlue", "PedWomanPurple", "PedManGreen", "PedWomanRed"]),
        ((0, -30), ["PedManGreen", "PedWomanRed", "PedManBlue", "PedWomanPurple"]),
        ((48, -30), ["PedRoker"] * 5),
        ((96, -30), ["PedWorker"] * 4),
        ((-48, 114), ["PedOldMan", "PedOldWoman", "PedWomanRed"]),
        ((0, 114), ["PedManBlue", "PedWomanPurple"]),
    ]
    for (bx, bz), kinds in plans:
        pts = loop_points(bx, bz, LOT_HALF + 1.5, LOT_HALF + 1.5, per_side=3)
        pr = path("Round_%d_%d" % (bx, bz), pts)
        for k, t in enumerate(kinds):
            at = (k * len(pts)) // len(kinds)
            place(t, pr, pts, at, PED_LOOKS[t][0], offset=0.6 if k % 2 else -0.6)
    # The Town Square: a loop inside it that crosses the coin line only at its ends.
    pts = loop_points(0, 18, 12.5, 12.5, per_side=2)
    pr = path("Square", pts)
    for k, t in enumerate(["PedEmo", "PedEmo", "PedEmo", "PedEmo", "PedGeek", "PedGeek", "PedGeek", "PedWomanRed", "PedManBlue"]):
        place(t, pr, pts, (k * len(pts)) // 9 + 1, PED_LOOKS[t][0], offset=0)
    # The park: hippies round the ring path, old folk along the cross.
    ring = [(-48 + 10 * math.cos(a * math.pi / 6), 66 + 10 * math.sin(a * math.pi / 6)) for a in range(12)]
    ring = [p for p in ring if not (p[0] < -52 and p[1] > 70)] or ring
    pr = path("ParkRing", ring)
    for k, t in enumerate(["PedHippy"] * 5 + ["PedWomanPurple"]):
        place(t, pr, ring, k * 2, PED_LOOKS[t][0], offset=0)
    cross = [(-48, 50.5), (-48, 64), (-33, 64.5), (-47, 66), (-47, 81.5), (-49, 68), (-63, 67.5), (-50, 65)]
    pr = path("ParkCross", cross)
    for k, t in enumerate(["PedOldMan", "PedOldWoman", "PedOldMan", "PedOldWoman"]):
        place(t, pr, cross, k * 2, "Old", offset=0)
    # The cemetery: old folk visiting along its paths.
    cem = [(96, 99), (96, 113), (110, 113.5), (97, 115), (97, 129), (95, 115), (82, 114.5), (95, 113)]
    pr = path("Cemetery", cem)
    for k, t in enumerate(["PedOldWoman", "PedOldMan", "PedOldWoman", "PedOldMan"]):
        place(t, pr, cem, k * 2, "Old", offset=0)
    # Workers at the petrol station.
    sx, sz = STATION
    pts = [(sx + 8.5, sz - 8), (sx + 8.5, sz + 10.5), (sx - 9.5, sz + 10.5), (sx - 9.5, sz - 8)]
    pr = path("Station", pts)
    for k in range(2):
        place("PedWorker", pr, pts, k * 2, "Worker", offset=0)
    # Cats in the back gardens of the homes.
    for k, (bx, bz) in enumerate(((-48, 18), (0, 66), (0, -30), (-48, 114))):
        pts = loop_points(bx, bz, 3.6, 3.6, per_side=1)
        pr = path("Garden_%d_%d" % (bx, bz), pts)
        for c in range(2 if k < 3 else 1):
            place(["PedCatGinger", "PedCatBlack", "PedCatGrey"][(k + c) % 3], pr, pts, c * 2, "Cat", offset=0)

    # Light pedestrians stroll the outer sidewalks end to end.
    simple_paths, simple = [], []
    lines = [((STREETS_X[0] - WALK_LINE, -40), (STREETS_X[0] - WALK_LINE, 30), (STREETS_X[0] - WALK_LINE, 100)),
             ((STREETS_X[-1] + WALK_LINE, -40), (STREETS_X[-1] + WALK_LINE, 30), (STREETS_X[-1] + WALK_LINE, 100)),
             ((-60, STREETS_Z[0] - WALK_LINE), (0, STREETS_Z[0] - WALK_LINE), (60, STREETS_Z[0] - WALK_LINE)),
             ((-60, STREETS_Z[-1] + WALK_LINE), (-10, STREETS_Z[-1] + WALK_LINE), (10, STREETS_Z[-1] + WALK_LINE)),
             ((MAIN_X + WALK_LINE, 148), (MAIN_X + WALK_LINE, 162), (MAIN_X + WALK_LINE, 180)),
             ((STREETS_X[1] + WALK_LINE + 0.3, -20), (STREETS_X[1] + WALK_LINE + 0.3, 10), (STREETS_X[1] + WALK_LINE + 0.3, 34))]
    for k, pts in enumerate(lines):
        name = "Stroll%d" % k
        simple_paths.append(obj(name, children=[obj("point%d" % i, (x, WALK_Y, z)) for i, (x, z) in enumerate(pts)]))
        for c in range(2):
            x0, z0 = pts[c]
            x1, z1 = pts[c + 1]
            x, z = x0 + (x1 - x0) * 0.4, z0 + (z1 - z0) * 0.4
            t = "PedSimpleMan" if (k + c) % 2 else "PedSimpleWoman"
            simple.append(obj(uid("Stroller"), (x + 0.4, WALK_Y, z), (0, yaw_to(x1 - x0, z1 - z0), 0), template=t,
                              comps=[{"type": "PeopleAISimple", "path": ref("PedPaths/" + name), "indexStart": c + 1}]))
            walks.setdefault("Stroller", []).append([num(x), num(z)])
    paths += simple_paths
    return paths, crowd, simple, walks


def build_men(ped):
    men = []
    patrols = {}

    def man(template_name, kind, beat, x, z, yaw=0):
        nodes = ped.patrols[beat]
        node = min(nodes, key=lambda n: (n.x - x) ** 2 + (n.z - z) ** 2)
        # Stand a little off the round so nobody sits in its search rays at start.
        name = uid(kind.capitalize())
        men.append(obj(name, (x + 0.7, WALK_Y, z + 0.7), (0, yaw, 0), template=template_name,
                       comps=[{"type": "ManAI", "curNode": ref("PedNetwork/" + node.name)}]))
        patrols.setdefault(kind, {"rounds": [], "start": []})
        if beat not in patrols[kind]["rounds"]:
            patrols[kind]["rounds"].append(beat)
        patrols[kind]["start"].append([num(x), num(z)])

    wl = WALK_LINE
    # Men walking dogs round the south-west and north-west blocks.
    for beat, (bx, bz) in (("sw", (-48, -30)), ("nw", (-48, 114))):
        for (cx, cz) in ((bx - 24 + wl, bz + 9), (bx + 24 - wl, bz - 9)):
            man("ManDog", "dog", beat, cx, cz)
            man("ManWalker", "dogwalker", beat, cx + 0.2, cz + 2.5)
    for (x, z) in ((48 - 24 + wl, 66 + 8), (48 + 24 - wl, 66 - 6), (48, 42 + wl)):
        man("ManPolice", "police", "police", x, z)
    man("ManHooligan", "hooligan", "sports", 96 - 13.5, 66 + 3)
    man("ManHooligan", "hooligan", "north", 0 + 10, 138 - wl)
    man("ManZombi", "zombi", "cemetery", 96, 106)
    man("ManZombi", "zombi", "cemetery", 104, 114)
    for (x, z) in ((48 - 8, -6 - wl), (48 + 24 - wl, -30), (48 - 24 + wl, -40)):
        man("ManBicers", "bicers", "gym", x, z)
    man("ManKingkong", "kingkong", "sports", 96 + 9, 66 + 6)
    man("ManGodzila", "godzila", "field", FIELD[0] + 16, FIELD[1] - 4)
    rounds = {k: [[num(n.x), num(n.z)] for n in v] for k, v in ped.patrols.items()}
    return men, {"by_kind": patrols, "rounds": rounds}


def build_cars(cars_net):
    cars = []
    lanes = [n for n in cars_net.nodes if n.flags.get("lane") and len(n.succ) == 1 and len(n.pred) == 1
             and n.succ[0].flags.get("lane")]
    names = list(CAR_LOOKS)
    # Keep the start clear: no car begins within 20 of it.
    lanes = [n for n in lanes if math.hypot(n.x, n.z) > 20]
    step = max(1, len(lanes) // 32)
    picked = lanes[::step][:32]
    for k, n in enumerate(picked):
        t = names[k % len(names)]
        cars.append(obj(uid("Car"), (n.x, CAR_Y, n.z), (0, n.yaw, 0), template=t, comps=[
            {"type": "CarAI", "Way": ref("CarNetwork"), "curNode": ref("CarNetwork/" + n.succ[0].name),
             "preNode": ref("CarNetwork/" + n.name)}]))
    return cars


# --- pick-ups ---------------------------------------------------------------------------------

def build_pickups():
    coins, health, ammo = [], [], []
    line = []
    # Mission 1 on foot: sixteen coins straight ahead of the start.
    for k in range(16):
        z = 2.0 + 2.0 * k
        coins.append(obj("CoinLine%02d" % k, (0, 0.75, z), template="PickupCoin"))
        line.append([0, num(z)])
    # Coins along the sidewalks on the garden side, a run of five per street stretch.
    town = []
    rng = random.Random(71)
    inner = WALK_LINE + 0.9
    stretch = 0
    for i, sx in enumerate(STREETS_X):
        for j in range(len(STREETS_Z) - 1):
            stretch += 1
            if stretch % 3:
                continue
            s = 1 if stretch % 2 else -1
            za, zb = STREETS_Z[j] + 12, STREETS_Z[j + 1] - 12
            for k in range(4):
                z = za + (zb - za) * k / 3
                coins.append(obj(uid("Coin"), (sx + s * inner, 0.75, z), template="PickupCoin"))
                town.append([num(sx + s * inner), num(z)])
    for j, sz in enumerate(STREETS_Z):
        for i in range(len(STREETS_X) - 1):
            stretch += 1
            if stretch % 3:
                continue
            s = 1 if stretch % 2 else -1
            xa, xb = STREETS_X[i] + 12, STREETS_X[i + 1] - 12
            for k in range(4):
                x = xa + (xb - xa) * k / 3
                coins.append(obj(uid("Coin"), (x, 0.75, sz + s * inner), template="PickupCoin"))
                town.append([num(x), num(sz + s * inner)])
    # A few in the parks and squares.
    for (x, z) in ((-48, 58), (-48, 62), (-40, 66), (-36, 66), (96, 104), (96, 124), (90, 66), (102, 66), (24, 150),
                   (24 + 5.5 + 0.9, 158), (-48, 190), (-40, 190)):
        coins.append(obj(uid("Coin"), (x, 0.75, z), template="PickupCoin"))
        town.append([num(x), num(z)])
    for (x, z) in ((-12, 30), (-54, 58), (108, 120), (30, 206), (62, -18), (-36, 100), (84, 36), (-64, -42)):
        health.append(obj(uid("Health"), (x, 0.75, z), template="PickupHealth"))
    for (x, z) in ((12, 4), (-30, 66), (104, 60), (-60, 200), (60, 100), (0, -42)):
        ammo.append(obj(uid("Ammo"), (x, 0.75, z), template="PickupAmmo"))
    T.landmarks["coin_line"] = {"from": [0, 2], "to": [0, 32], "count": 16, "spacing": 2,
                                "where": "straight ahead across the Town Square; no road to cross"}
    T.landmarks["coins_in_town"] = town
    T.landmarks["health_packs"] = [o["position"][0:1] + o["position"][2:3] for o in health]
    T.landmarks["ammo_boxes"] = [o["position"][0:1] + o["position"][2:3] for o in ammo]
    return coins, health, ammo


# --- assembling -------------------------------------------------------------------------------

def tree_of(groups):
    """Nests "A/B/C" groups into objects."""
    root = {}
    order = []
    for path, kids in groups.items():
        parts = path.split("/")
        node = root
        for p in parts:
            if p not in node:
                node[p] = {"__kids": [], "__order": []}
                if node is root:
                    order.append(p)
                else:
                    node["__order"].append(p)
            node = node[p]
        node["__kids"].extend(kids)

    def build(name, node):
        children = [build(k, node[k]) for k in node["__order"]] + node["__kids"]
        return obj(name, children=children)

    return [build(k, root[k]) for k in order]


def scene_settings():
    return {
        "render": {
            "ambientLight": [0.46, 0.48, 0.54], "fog": True, "fogColor": [0.74, 0.83, 0.92], "fogMode": "linear",
            "fogStartDistance": 70, "fogEndDistance": 240,
            "skyTop": [0.32, 0.54, 0.86], "skyHorizon": [0.76, 0.85, 0.94], "skyBottom": [0.58, 0.66, 0.56]},
        "navigation": {"agentRadius": 0.35, "agentHeight": 1.8, "agentMaxClimb": 0.4, "agentMaxSlope": 40,
                       "cellSize": 0.35, "cellHeight": 0.1, "tileSize": 64, "walkableLayers": ["Default", "Ground"]},
        "physics": {"ignoreLayerCollisions": [["Node", "Vehicle"], ["Node", "Character"], ["Node", "Player"],
                                              ["Node", "Prop"], ["Node", "Pickup"]] + hazards.physics_ignores()},
    }


def dumps(o, ind=0, width=120):
    s = json.dumps(o, separators=(", ", ": "))
    if len(s) + ind <= width or not isinstance(o, (dict, list)) or not o:
        return s
    pad = " " * (ind + 1)
    if isinstance(o, dict):
        items = [pad + json.dumps(k) + ": " + dumps(v, ind + 1, width) for k, v in o.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * ind + "}"
    items = [pad + dumps(v, ind + 1, width) for v in o]
    return "[\n" + ",\n".join(items) + "\n" + " " * ind + "]"


def write(path, data, check):
    text = dumps(data) + "\n"
    if check:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    old = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


def main(argv):
    check = "--check" in argv
    make_prop_templates()
    make_pickup_templates()
    make_figure_templates()
    make_car_templates()
    hazards.add_templates(sys.modules[__name__])
    traffic.add_templates(sys.modules[__name__])

    build_ground()
    build_roads()
    build_sidewalks()
    for bx in BLOCKS_X:
        for bz in BLOCKS_Z:
            build_block(bx, bz)
    build_railway()
    build_station()
    build_country()
    lights = build_street_furniture()

    cars_net = CarNet()
    cars_net.build(lights)
    ped = PedNet()
    ped.build()
    all_nodes = cars_net.nodes + ped.nodes
    problems = cars_net.verify(all_nodes) + ped.verify(all_nodes)
    if problems:
        for p in problems:
            print("gen_town: " + p, file=sys.stderr)
        return 1

    paths, crowd, simple, walks = build_people(ped)
    men, patrols = build_men(ped)
    cars = build_cars(cars_net)
    coins, health, ammo = build_pickups()
    ammo += hazards.add_content(sys.modules[__name__])
    food.build(sys.modules[__name__])
    town_edge.build(sys.modules[__name__])
    rail_and_walkers = trains_walkers.build(sys.modules[__name__], ped)

    sounds = [obj("soundDog", comps=[{"type": "AudioSource", "clip": "dog_whine", "playOnAwake": False}]),
              obj("soundManScream", comps=[{"type": "AudioSource", "clip": "scream_man", "playOnAwake": False}]),
              obj("soundKick", comps=[{"type": "AudioSource", "clip": "punch", "playOnAwake": False}])]

    # The progress store, ads and store links come with the first scene that holds them, so a level
    # started directly (tests, --scene) has them too; a later copy removes itself.
    objects = [obj("Services", template="LevelCoreServices"),
               obj("LevelCore", (0, 0, 0), template="LevelCore"),
               obj("Sun", (0, 30, 0), (48, -35, 0), comps=[
                   {"type": "Light", "lightType": "Directional", "color": [1.0, 0.96, 0.88, 1], "intensity": 1.0,
                    "shadows": True, "shadowStrength": 0.55, "shadowDistance": 70}])]
    objects += tree_of(T.groups)
    objects.append(obj("CarNetwork", children=node_objects(cars_net, "WaypointNew", "CarNetwork")))
    objects.append(obj("PedNetwork", children=node_objects(ped, "Waypoint", "PedNetwork")))
    objects.append(obj("PedPaths", children=paths))
    turning = [obj("HealthPacks", children=health), obj("AmmoBoxes", children=ammo)]
    objects.append(obj("Pickups", children=[obj("Coins", children=coins)] + turning))
    objects.append(obj("Traffic", comps=[{"type": "CarOptimizer", "player": PLAYER_REF}], children=cars))
    objects.append(obj("Crowd", comps=[{"type": "Optimiser", "player": PLAYER_REF}], children=crowd))
    objects.append(obj("Strollers", comps=[{"type": "OptimizerSimple", "player": PLAYER_REF}], children=simple))
    objects.append(obj("Men", children=men))
    objects += level_bound.town_objects(obj, men, turning)
    objects += rail_and_walkers
    objects += sounds
    objects += effects_and_knockdowns.build(sys.modules[__name__])
    objects += traffic.build(sys.modules[__name__], cars_net, cars)
    objects += men_hide.town_objects(obj)
    scene = {"settings": scene_settings(), "objects": objects}

    total = sum(count_objects(o) for o in objects)
    template_objects = {n: count_objects(t["object"]) for n, t in TEMPLATES.items()}
    instanced = 0

    def walk_instances(o):
        nonlocal instanced
        if "template" in o and o["template"] in template_objects:
            instanced += template_objects[o["template"]] - 1
        for c in o.get("children", []):
            walk_instances(c)
    for o in objects:
        walk_instances(o)

    landmarks = build_landmarks(walks, patrols, cars_net, ped, len(cars))
    landmarks["object_count"] = {"scene_file": total, "with_template_children": total + instanced,
                                 "note": "LevelCore's own objects not included"}
    write(SCENE_PATH, scene, check)
    for name, data in TEMPLATES.items():
        write(os.path.join(RES_DIR, name + ".json"), data, check)
    write(LANDMARKS_PATH, landmarks, check)
    print("gen_town: %d objects in the scene file (%d once templates are expanded), %d car nodes, %d pedestrian nodes, "
          "%d cars, %d pedestrians, %d strollers, %d men, %d coins, %d templates"
          % (total, total + instanced, len(cars_net.nodes), len(ped.nodes), len(cars), len(crowd), len(simple), len(men),
             len(coins), len(TEMPLATES)))
    return 0


def build_landmarks(walks, patrols, cars_net, ped, car_count):
    L = {
        "note": "World coordinates of the town: x east, z north, y up; the brumblet is about 1 tall. Points are [x, z]; "
                "rectangles are a centre and a size [sx, sz]. Written by tools/town/gen_town.py; do not edit by hand.",
        "grid": {"streets_x": STREETS_X, "streets_z": STREETS_Z, "road_width": 2 * ROAD_HALF, "sidewalk_width": WALK,
                 "lane_offset": LANE, "sidewalk_line_offset": WALK_LINE, "block_lot_size": 2 * LOT_HALF,
                 "town_extent": {"min": [X_MIN, Z_MIN], "max": [X_MAX, Z_MAX]},
                 "heights": {"road_top": ROAD_Y, "sidewalk_top": WALK_Y, "open_ground_top": GRASS_Y}},
        "start": {"position": [0, 0], "facing": "+z",
                  "where": "south sidewalk of the Town Square, Market Street behind; no aggressive man within 45"},
        "streets": [{"name": NAMES_X[i], "axis": "north-south", "x": sx,
                     "z_range": [STREETS_Z[0], STREETS_Z[-1] if sx != MAIN_X else SPUR_END_Z]} for i, sx in enumerate(STREETS_X)] +
                   [{"name": NAMES_Z[j], "axis": "east-west", "z": sz, "x_range": [STREETS_X[0], STREETS_X[-1]]}
                    for j, sz in enumerate(STREETS_Z)],
        "crossings_with_lights": [[sx, sz] for sx in STREETS_X[1:-1] for sz in STREETS_Z[1:-1]],
        "pedestrians_walk": walks,
        "men_patrol": patrols,
        "props": {k: v for k, v in sorted(T.props_at.items())},
        "traffic": {"cars": car_count, "car_nodes": len(cars_net.nodes), "pedestrian_nodes": len(ped.nodes)},
    }
    L.update(T.landmarks)
    return L


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

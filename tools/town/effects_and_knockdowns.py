"""Town content for the brumblet's status effects, knock-downs and mission start points.

Mushrooms under the park's and the cemetery's trees, at the edge of the woods and in back gardens;
pee zones by trees and hydrants (free regime only); garden gnomes, traffic cones, sign boards,
scarecrows and cardboard figures that fall when the brumblet runs into them, with their
knocked-down copies and the white splash; and a start point for each mission played far from the
Town Square. Called once from gen_town.main() with the generator module itself; it draws from its
own random generator, so the rest of the town stays as it was.
"""

import math
import random

# The level core's objects that the scene refers to.
DIZZY_REF = "LevelCore/Level/Dizzy"
PEE_STREAM_REF = "LevelCore/FROBBIN/PLAYER/PeeStream"

# Missions played from their own start point: (level, x, z, yaw, why). Each is near its targets
# but outside their zone, on open ground.
START_POINTS = [
    (3, -44.0, 47.5, 0, "the park's north-bound gate, mushrooms under the trees ahead"),
    (13, -44.0, 47.5, 0, "the park's north-bound gate, mushrooms under the trees ahead"),
    (24, -44.0, 47.5, 0, "the park's north-bound gate, mushrooms under the trees ahead"),
    (8, -36.0, 47.5, 0, "Park Lane's north sidewalk, the park ahead"),
    (9, 77.5, 114.0, 90, "Oak Street's east sidewalk at the cemetery's west gate"),
    (10, 77.5, 114.0, 90, "Oak Street's east sidewalk at the cemetery's west gate"),
    (20, 91.0, 47.5, 0, "Park Lane's north sidewalk, the sports field ahead"),
    (22, 77.5, -26.0, 90, "Oak Street's east sidewalk by the building site"),
    (25, 77.5, 14.0, 90, "Oak Street's east sidewalk, the fire station ahead"),
    (28, 18.5, -14.0, 90, "Main Street's west sidewalk, the gym across the road"),
    (30, -44.0, 150.0, 0, "the grass north of North Road, the railway and the field beyond"),
]


def build(G):
    """Adds the templates to G.TEMPLATES and returns the scene's root objects."""
    rng = random.Random(4417)
    free = Clearance(G)
    make_templates(G)
    roots = [
        G.obj("Mushrooms", children=mushrooms(G, free, rng)),
        G.obj("PeeZones", children=pee_zones(G, free)),
        G.obj("KnockDowns", children=knockdowns(G, free, rng)),
        G.obj("StartPoints", children=start_points(G, free)),
    ]
    return roots


# --- where there is room ------------------------------------------------------------------------

class Clearance:
    """Footprints of every collider the town has so far, as circles on the ground."""

    def __init__(self, G):
        self.G = G
        self.circles = []
        for kids in G.T.groups.values():
            for o in kids:
                self._add(o, 0.0, 0.0, 0.0)
        self.taken = []

    def _add(self, o, px, pz, pyaw):
        pos = o.get("position", [0, 0, 0])
        yaw = o.get("rotation", [0, 0, 0])[1] if "rotation" in o else 0.0
        c, s = math.cos(math.radians(pyaw)), math.sin(math.radians(pyaw))
        x, z = px + c * pos[0] + s * pos[2], pz - s * pos[0] + c * pos[2]
        world_yaw = pyaw + yaw
        comps = list(o.get("components", []))
        if "template" in o and o["template"] in self.G.TEMPLATES:
            comps += self.G.TEMPLATES[o["template"]]["object"].get("components", [])
        for comp in comps:
            # Solid things that stand up from the ground; the ground slabs and triggers do not count.
            if comp.get("type") != "BoxCollider" or comp.get("isTrigger"):
                continue
            cx, cy, cz = comp.get("center", [0, 0, 0])
            sx, sy, sz = comp.get("size", [1, 1, 1])
            if sy < 0.5 or cy + sy / 2 < 0.3:
                continue
            c2, s2 = math.cos(math.radians(world_yaw)), math.sin(math.radians(world_yaw))
            # A long box is a row of circles as wide as the box.
            n = max(1, int(math.ceil(max(sx, sz) / max(min(sx, sz), 0.5))))
            for k in range(n):
                t = (k + 0.5) / n - 0.5
                lx, lz = (cx + t * sx, cz) if sx >= sz else (cx, cz + t * sz)
                wx, wz = x + c2 * lx + s2 * lz, z - s2 * lx + c2 * lz
                self.circles.append((wx, wz, math.hypot(sx / (n if sx >= sz else 1), sz / (n if sz > sx else 1)) / 2))
        for k in o.get("children", []):
            self._add(k, x, z, world_yaw)

    def ok(self, x, z, r):
        for (cx, cz, cr) in self.circles:
            if math.hypot(x - cx, z - cz) < cr + r:
                return False
        for (tx, tz, tr) in self.taken:
            if math.hypot(x - tx, z - tz) < tr + r:
                return False
        return True

    def take(self, x, z, r):
        self.taken.append((x, z, r))

    def first_free(self, candidates, r):
        for (x, z) in candidates:
            if self.ok(x, z, r):
                self.take(x, z, r)
                return (x, z)
        return None


def ring(x, z, radius, n=12, start=0.0):
    return [(x + radius * math.cos(start + k * 2 * math.pi / n), z + radius * math.sin(start + k * 2 * math.pi / n))
            for k in range(n)]


# --- templates ----------------------------------------------------------------------------------

def knockdown_pair(G, name, parts, collider_size, collider_y, lift):
    """The standing figure with CharHit and its fallen copy NAME1 with Respavn.

    The copy is the same parts turned -90 degrees about x, so the figure lies on its back along -z,
    raised by `lift` (its half thickness) to rest on the ground. Parts turn about x only."""
    standing = G.obj(name, layer="Prop", comps=[
        G.mesh(parts), G.box_collider((0, collider_y, 0), collider_size, trigger=True), {"type": "CharHit"}])
    G.template(name, standing)
    down = []
    for p in parts:
        q = dict(p)
        x, y, z = p["position"]
        q["position"] = G.vec(x, z + lift, -y)
        rot = p.get("rotation", [0, 0, 0])
        q["rotation"] = G.vec(rot[0] - 90, rot[1], rot[2])
        down.append(q)
    G.template(name + "1", G.obj(name + "1", layer="Prop", comps=[G.mesh(down), {"type": "Respavn"}]))


def make_templates(G):
    C, box, part = G.C, G.box, G.part
    # The mushroom: a red cap with white spots on a pale stem, big enough to be seen from afar.
    red, white = [0.86, 0.12, 0.1], [0.97, 0.95, 0.9]
    cap = [part("cylinder", (0, 0.2, 0), (0.26, 0.2, 0.26), white),
           part("sphere", (0, 0.46, 0), (0.8, 0.46, 0.8), red)]
    for k in range(6):
        a = k * math.pi / 3
        cap.append(part("sphere", (0.26 * math.cos(a), 0.62, 0.26 * math.sin(a)), (0.13, 0.08, 0.13), white))
    cap.append(part("sphere", (0, 0.69, 0), (0.14, 0.06, 0.14), white))
    G.template("PickupMushroom", G.obj("PickupMushroom", layer="Pickup", comps=[
        {"type": "SphereCollider", "isTrigger": True, "center": [0, 0.4, 0], "radius": 0.6},
        {"type": "ActivateDizzy"}], children=[G.obj("Look", comps=[G.mesh(cap)])]))

    # The white splash of a knock-down: a burst that falls and fades.
    G.template("WhiteBlood", G.obj("WhiteBlood", comps=[{
        "type": "ParticleSystem", "preset": "", "duration": 0.15, "loop": False, "playOnAwake": True,
        "look": {"rate": 0, "burst": 36, "lifetime": 0.9, "speed": 3.5, "speedSpread": 0.5, "spread": 180,
                 "startSize": 0.28, "endSize": 0.12, "startColor": [1, 1, 1, 1], "endColor": [0.92, 0.94, 1, 0],
                 "gravity": [0, -9, 0], "maxParticles": 60}}]))

    # A garden gnome with a red hat.
    skin, blue, beard = C["skin"], [0.2, 0.35, 0.75], [0.96, 0.96, 0.96]
    gnome = [part("cylinder", (0, 0.18, 0), (0.34, 0.18, 0.34), blue), part("sphere", (0, 0.42, 0), (0.3, 0.3, 0.3), skin),
             part("cone", (0, 0.38, 0.06), (0.24, 0.2, 0.12), beard), part("cone", (0, 0.68, 0), (0.3, 0.3, 0.3), C["red"]),
             part("sphere", (0, 0.47, 0.14), (0.07, 0.07, 0.07), [0.9, 0.55, 0.5])]
    knockdown_pair(G, "PropGnome", gnome, (0.5, 0.9, 0.5), 0.45, 0.17)

    # A traffic cone with white bands.
    orange = [1.0, 0.45, 0.08]
    cone = [box((0, 0.03, 0), (0.5, 0.06, 0.5), orange), part("cone", (0, 0.4, 0), (0.36, 0.36, 0.36), orange),
            part("cylinder", (0, 0.36, 0), (0.27, 0.04, 0.27), C["white"]),
            part("cylinder", (0, 0.54, 0), (0.18, 0.035, 0.18), C["white"])]
    knockdown_pair(G, "PropCone", cone, (0.5, 0.8, 0.5), 0.4, 0.25)

    # A sandwich board on the pavement.
    wood, paper = C["wood"], [0.98, 0.96, 0.86]
    board = [box((0, 0.55, 0.1), (0.7, 1.0, 0.04), wood, (-12, 0, 0)), box((0, 0.55, -0.1), (0.7, 1.0, 0.04), wood, (12, 0, 0)),
             box((0, 0.6, 0.13), (0.56, 0.66, 0.02), paper, (-12, 0, 0)),
             box((0, 0.78, 0.15), (0.4, 0.08, 0.02), [0.8, 0.2, 0.2], (-12, 0, 0))]
    knockdown_pair(G, "PropSignBoard", board, (0.8, 1.1, 0.6), 0.55, 0.2)

    # A scarecrow: a pole, a crossbar with sleeves, a straw head under a hat.
    straw, coat = [0.92, 0.78, 0.38], [0.45, 0.3, 0.6]
    crow = [part("cylinder", (0, 0.9, 0), (0.08, 0.9, 0.08), C["dark_wood"]),
            box((0, 1.45, 0), (1.5, 0.12, 0.12), coat), box((0, 1.2, 0), (0.5, 0.7, 0.3), coat),
            part("sphere", (0, 1.8, 0), (0.38, 0.4, 0.38), straw),
            part("cylinder", (0, 2.02, 0), (0.5, 0.03, 0.5), C["dark_wood"]),
            part("cylinder", (0, 2.12, 0), (0.26, 0.12, 0.26), C["dark_wood"])]
    knockdown_pair(G, "PropScarecrow", crow, (0.7, 2.2, 0.5), 1.1, 0.25)

    # A life-size cardboard chef holding up a menu.
    cut = [box((0, 0.85, 0), (0.55, 1.7, 0.03), [0.95, 0.95, 0.95]), box((0, 1.45, 0.02), (0.3, 0.34, 0.02), C["skin"]),
           box((0, 1.78, 0.02), (0.36, 0.28, 0.02), C["white"]), box((0, 0.9, 0.03), (0.4, 0.5, 0.02), [0.2, 0.5, 0.3]),
           box((0, 0.05, -0.15), (0.5, 0.1, 0.3), [0.6, 0.5, 0.35])]
    knockdown_pair(G, "PropCardboard", cut, (0.6, 1.8, 0.4), 0.9, 0.02)


# --- mushrooms ------------------------------------------------------------------------------------

def mushrooms(G, free, rng):
    out = []
    spots = []

    def grow(where, x, z, y):
        out.append(G.obj("Mushroom%02d" % len(out), (x, y, z), (0, rng.uniform(0, 360), 0), template="PickupMushroom",
                         comps=[{"type": "ActivateDizzy", "dizzy": G.ref(DIZZY_REF)}]))
        spots.append({"at": [G.num(x), G.num(z)], "where": where})

    # The park: beside the trunks of four trees well clear of the pond.
    bx, bz = -48, 66
    for (tx, tz) in ((6, 6), (-6, -6), (15, 8), (-8, -15)):
        at = free.first_free(ring(bx + tx, bz + tz, 1.3, 8, rng.uniform(0, 6.3)), 0.6)
        if at:
            grow("under a tree in the park", at[0], at[1], G.WALK_Y)
    # The cemetery: by the cypresses at the north and west gates.
    bx, bz = 96, 114
    for (tx, tz) in ((3.5, 15), (-15, 3.5)):
        at = free.first_free(ring(bx + tx, bz + tz, 1.4, 8, rng.uniform(0, 6.3)), 0.6)
        if at:
            grow("under a cypress in the cemetery", at[0], at[1], G.WALK_Y)
    # The edge of the woods: on the town side of the three groves nearest the town.
    groves = [o for o in G.T.groups.get("Town/Country", []) if o["name"].startswith("Grove")]
    groves.sort(key=lambda o: math.hypot(o["position"][0] - 24, o["position"][2] - 42))
    for o in groves[:3]:
        gx, gz = o["position"][0], o["position"][2]
        d = math.hypot(gx - 24, gz - 42)
        ux, uz = (24 - gx) / d, (42 - gz) / d
        at = free.first_free([(gx + ux * r, gz + uz * r) for r in (6.5, 7.5, 8.5, 9.5)], 0.6)
        if at:
            grow("at the edge of the woods", at[0], at[1], G.GRASS_Y)
    # Back gardens: in the middle of two blocks of houses, between their shared trees.
    for (bx, bz) in ((-48, 18), (0, 66)):
        at = free.first_free([(bx, bz)] + ring(bx, bz, 1.0, 8), 0.5)
        if at:
            grow("in a back garden", at[0], at[1], G.WALK_Y)
    G.T.landmarks["mushrooms"] = {"spots": spots, "comes_back_after_s": 240, "dizzy_for_s": 120}
    return out


# --- pee zones ------------------------------------------------------------------------------------

def pee_button(G, zone_path):
    """The zone's own on-screen button: shown only while the brumblet stands in the zone."""
    face = G.obj("Button", comps=[
        {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [0.5, 0.5],
         "anchoredPosition": [-310, 350], "sizeDelta": [150, 64]},
        {"type": "Image", "color": [0.98, 0.86, 0.2, 1]},
        {"type": "Button", "normalColor": [0.98, 0.86, 0.2, 1], "pressedColor": [0.8, 0.68, 0.12, 1],
         "onClick": [{"target": G.ref(zone_path), "component": "Pee", "method": "PlayerPee"}]}],
        children=[G.obj("Label", comps=[
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
             "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
            {"type": "Text", "text": "PEE", "fontSize": 30, "color": [0.2, 0.15, 0.05, 1], "alignment": "MiddleCenter",
             "font": "DejaVuSans-Bold"}])])
    return G.obj("PeeButton", active=False, comps=[
        {"type": "Canvas", "sortingOrder": 2, "referenceResolution": [1280, 720], "matchWidthOrHeight": 1},
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
         "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}], children=[face])


def pee_zones(G, free):
    out = []
    spots = []

    def zone(x, z, by):
        name = "PeeZone%02d" % len(out)
        path = "PeeZones/" + name
        # Out of the ray casts' way: a zone is not ground to stand on.
        out.append(G.obj(name, (x, 0.5, z), layer="Ignore Raycast", comps=[
            {"type": "SphereCollider", "isTrigger": True, "radius": 2.2},
            {"type": "Pee", "peeButton": G.ref(path + "/PeeButton"), "peeParticles": G.ref(PEE_STREAM_REF)},
            {"type": "DestroyIfLevelDoesntMatch", "levelNumber": 0}], children=[pee_button(G, path)]))
        spots.append({"at": [G.num(x), G.num(z)], "by": by})

    # The hydrants nearest the start, and trees in the square and the park.
    hydrants = sorted(G.T.props_at.get("Hudrant", []), key=lambda p: math.hypot(p[0], p[1]))
    for (x, z) in hydrants[:4]:
        zone(x, z, "a hydrant")
    for (x, z) in ((-15.5, 33.5), (15.5, 33.5), (-42, 72), (-54, 60)):
        zone(x, z, "a tree")
    G.T.landmarks["pee_zones"] = {"spots": spots, "levels": "free regime only", "radius": 2.2}
    return out


# --- knock-downs ----------------------------------------------------------------------------------

def knockdowns(G, free, rng):
    out = []
    spots = {}

    def put(kind, template, candidates, r=0.7):
        at = free.first_free(candidates, r)
        if not at:
            return
        out.append(G.obj(template, (at[0], G.WALK_Y if kind != "scarecrow" else G.GRASS_Y + 0.03, at[1]),
                         (0, rng.uniform(0, 360) if kind in ("gnome", "cone") else yaw_for(kind, at), 0),
                         template=template))
        spots.setdefault(kind, []).append([G.num(at[0]), G.num(at[1])])

    def yaw_for(kind, at):
        return rng.uniform(-20, 20) + (180 if at[1] > 0 else 0)

    # Garden gnomes in the front gardens of the houses, two to a block.
    for (bx, bz) in ((-48, -30), (0, -30), (-48, 18), (0, 66), (-48, 114), (0, 114)):
        for side in ((1, 0), (-1, 0)):
            cands = [(bx + side[0] * 14.8, bz + dz) for dz in (-11, -6, 6, 11, -13, 13)]
            put("gnome", "PropGnome", cands, 0.6)
    # Traffic cones round the building site and on Main Street before the level crossing.
    bx, bz = 96, -30
    for k in range(5):
        put("cone", "PropCone", [(bx - 15 + k * 3.0, bz + 15.5), (bx - 15 + k * 3.0, bz + 14.5)], 0.5)
    for k in range(3):
        put("cone", "PropCone", [(24 + 5.0, 150 + k * 3.0)], 0.5)
    # Sandwich boards in front of the shops.
    for (x, z) in ((6.5, 3), (9.5, 30), (49, 18), (49, 30), (-38.5, 50.5), (40, -13)):
        put("board", "PropSignBoard", ring(x, z, 0.6, 6) + [(x, z)], 0.6)
    # Scarecrows in the north field.
    for (x, z) in ((-36, 206), (-58, 190), (-26, 186)):
        put("scarecrow", "PropScarecrow", ring(x, z, 1.5, 6) + [(x, z)], 0.7)
    # Cardboard figures: a chef outside the cafe, one by the ice-cream kiosk, one at the petrol shop.
    for (x, z) in ((10.5, 22), (-35.5, 52), (33, 196)):
        put("cardboard", "PropCardboard", ring(x, z, 1.0, 8) + [(x, z)], 0.6)
    G.T.landmarks["knock_downs"] = {"spots": spots, "pays": 10, "back_after_fixed_steps": 101}
    return out


# --- start points ----------------------------------------------------------------------------------

def start_points(G, free):
    out = []
    marks = []
    for (level, x, z, yaw, why) in START_POINTS:
        out.append(G.obj("StartMission%02d" % level, (x, G.WALK_Y, z), (0, yaw, 0), comps=[
            {"type": "PlayerStartPosition", "startPosition": G.ref("StartPoints/StartMission%02d" % level),
             "levelNumber": level}]))
        marks.append({"level": level, "at": [x, z], "facing_yaw": yaw, "where": why})
    G.T.landmarks["mission_starts"] = marks
    return out

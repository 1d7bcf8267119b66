"""The town's traffic: the brumblet's body and knocked-out templates, the contact volumes of every
car and the cars that keep the streets busy.

gen_town.py calls add_templates() once the car templates exist and build() once the networks are
verified; build() returns the scene's new root objects. Every random choice here comes from this
module's own generator, so the rest of the town stays as it was.
"""

import copy
import json
import math
import os
import random

RNG_SEED = 1818


def add_templates(G):
    player_templates(G)
    car_volumes(G)


# --- the brumblet's templates -----------------------------------------------------------------

def _find(o, name):
    if o.get("name") == name:
        return o
    for c in o.get("children", []):
        r = _find(c, name)
        if r:
            return r
    return None


def _rerooted(o, old, new):
    """References inside the body point into the template; fields that refer to the rest of the
    level are left out (the rig sets them)."""
    if isinstance(o, dict):
        if set(o) == {"ref"}:
            path = o["ref"]
            if path == old or path.startswith(old + "/"):
                return {"ref": new + path[len(old):]}
            return None
        out = {}
        for k, v in o.items():
            r = _rerooted(v, old, new)
            if r is not None or v is None:
                out[k] = r
        return out
    if isinstance(o, list):
        return [r for r in (_rerooted(v, old, new) for v in o) if r is not None]
    return o


def player_templates(G):
    """PLAYER (the brumblet's body as the level core has it) and PLAYER1 (the knocked-out body,
    which brings the brumblet back through its Restart)."""
    with open(os.path.join(G.RES_DIR, "LevelCore.json")) as f:
        core = json.load(f)["object"]
    body = _find(core, "PLAYER")
    assert body is not None, "LevelCore has no PLAYER"
    G.template("PLAYER", _rerooted(copy.deepcopy(body), "LevelCore/FROBBIN/PLAYER", "PLAYER"))

    # Lying on its side, legs out, the bazooka gone; no collider, nothing to hit.
    lying = _rerooted(copy.deepcopy(_find(body, "Body")), "LevelCore/FROBBIN/PLAYER/Body", "PLAYER1/Body")
    lying["children"] = [c for c in lying.get("children", []) if c["name"] != "Bazooka"]
    lying["position"] = [0, 0.34, 0]
    lying["rotation"] = [0, 0, 84]
    stars = G.obj("Stars", (0, 0.95, 0.35), comps=[G.mesh(
        [G.part("sphere", (0.28 * math.cos(a), 0, 0.28 * math.sin(a)), (0.12, 0.12, 0.12), [1.0, 0.92, 0.3])
         for a in (0, 2.1, 4.2)], shadows=False, lit=False)])
    G.template("PLAYER1", G.obj("PLAYER1", layer="Player", comps=[{"type": "Restart"}], children=[lying, stars]))


# --- the volumes of every car -----------------------------------------------------------------

def car_volumes(G):
    """Every car template gets its front volume (queueing and the random stops, tagged "car" so
    that the car ahead's back notes it), the companion on its back volume, and the body volume
    that knocks the brumblet out."""
    for name, t in G.TEMPLATES.items():
        root = t["object"]
        if root.get("tag") != "Car" or not name.startswith("Car"):
            continue
        size = next(c["size"] for c in root["components"] if c["type"] == "BoxCollider")
        width, height, length = size
        back = next(c for c in root["children"] if c["name"] == "CarBack")
        back.setdefault("components", []).append({"type": "CarColZad", "carTR": G.ref(name + "/FrontVolume")})
        front = G.obj("FrontVolume", (0, 0.5, length / 2 + 0.6), tag="car", layer="Vehicle",
                      comps=[G.box_collider((0, 0, 0), (1.2, 0.8, 1.0), trigger=True), {"type": "CarTrigger"}])
        hit = G.obj("HitVolume", (0, height / 2, 0), layer="Vehicle",
                    comps=[G.box_collider((0, 0, 0), (width + 0.06, height, length + 0.1), trigger=True),
                           {"type": "AudioSource", "playOnAwake": False, "volume": 0.8},
                           {"type": "CarHit", "deathA": "car_crash"}])
        root["children"] += [front, hit]


# --- cars that keep the streets busy ------------------------------------------------------------

ROAMING_CARS = 24


def _lane_nodes(G, cars_net):
    return [n for n in cars_net.nodes if n.flags.get("lane") and len(n.succ) == 1 and len(n.pred) == 1
            and n.succ[0].flags.get("lane")]


def build_roaming_cars(G, cars_net, taken):
    """Cars outside the distance activator: they are never parked, so traffic keeps coming back
    round to a player who stands still."""
    rng = random.Random(RNG_SEED + 3)
    lanes = [n for n in _lane_nodes(G, cars_net) if n.name not in taken and math.hypot(n.x, n.z) > 20]
    rng.shuffle(lanes)
    names = list(G.CAR_LOOKS)
    cars = []
    for k, n in enumerate(sorted(lanes[:ROAMING_CARS], key=lambda m: m.name)):
        cars.append(G.obj("Roamer%02d" % k, (n.x, G.CAR_Y, n.z), (0, n.yaw, 0), template=names[(k * 3 + 1) % len(names)],
                          comps=[{"type": "CarAI", "Way": G.ref("CarNetwork"),
                                  "curNode": G.ref("CarNetwork/" + n.succ[0].name),
                                  "preNode": G.ref("CarNetwork/" + n.name)}]))
    return cars


def build_queue(G, cars_net):
    """Three cars driving up to the red light where Main Street going south meets Market Street,
    beside the Town Square: the first stops at the light, the others behind it."""
    stop = cars_net.by_key[("S", G.MAIN_X, G.STREETS_Z[1], "S")]
    before = stop.pred[0]
    names = list(G.CAR_LOOKS)
    cars = []
    for k in range(3):
        z = stop.z + 9.0 + k * 7.0
        cars.append(G.obj("Queued%d" % k, (stop.x, G.CAR_Y, z), (0, 180, 0), template=names[(k * 5 + 2) % len(names)],
                          comps=[{"type": "CarAI", "Way": G.ref("CarNetwork"), "curNode": G.ref("CarNetwork/" + stop.name),
                                  "preNode": G.ref("CarNetwork/" + before.name)}]))
    G.T.landmarks["queue_at_red_light"] = {"stop_node": [G.num(stop.x), G.num(stop.z)], "node": stop.name, "cars": 3,
                                           "where": "southbound on Main Street before Market Street"}
    return cars


def build(G, cars_net, cars):
    """The new roots of the scene."""
    taken = set()
    for c in cars:
        for comp in c.get("components", []):
            if comp.get("type") == "CarAI":
                taken.add(comp["preNode"]["ref"].split("/")[-1])
    roaming = build_roaming_cars(G, cars_net, taken) + build_queue(G, cars_net)
    G.T.landmarks["roaming_traffic"] = {"cars": len(roaming), "note": "outside the distance activator; never parked"}
    return [G.obj("RoamingTraffic", children=roaming)]

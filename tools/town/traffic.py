"""The town's traffic: the brumblet's body and knocked-out templates, the contact volumes of every
car, the vehicles on the loop of numbered points and the cars that keep the streets busy.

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


# --- vehicles on the loop of numbered points ----------------------------------------------------

LOOP_SPEED = 0.09          # units per fixed step: 4.5 a second
LANE_HALF = 3.0            # the country lane is 6 wide, a lane each way 1.5 off its middle
LANE_X = -84.0             # west of West Avenue, clear of its sidewalk and of the groves
LANE_Z = -65.0             # south of South Road, north of the mushrooms in the south meadow
LANE_NORTH = 131.0         # where the lane turns round at its north end
LANE_EAST = -30.0          # and at its east end, well west of the mushrooms


def loop_route():
    """The loop in the order it is driven, keeping to the right: up the east half of the west
    stretch, round the turning place at its north end, down the west half, east along the south
    half of the south stretch, round at its east end and back west."""
    e, w = LANE_X + 1.5, LANE_X - 1.5
    s, n = LANE_Z - 1.5, LANE_Z + 1.5
    return [(e, LANE_Z + 4.0), (e, LANE_NORTH - 4.0), (e + 1.0, LANE_NORTH), (LANE_X, LANE_NORTH + 2.5),
            (w - 1.0, LANE_NORTH), (w, LANE_NORTH - 4.0), (w, LANE_Z + 2.0), (LANE_X + 2.0, s),
            (LANE_EAST - 4.0, s), (LANE_EAST, s - 1.0), (LANE_EAST + 2.5, LANE_Z), (LANE_EAST, n + 1.0),
            (LANE_EAST - 4.0, n)]


def _lane(G):
    """The asphalt of the country lane, drawn on the meadow; nothing to walk on or bump into, so the
    navigation mesh stays as it was."""
    grey, white, y = G.C["asphalt"], [0.9, 0.9, 0.86], G.GRASS_Y + 0.01
    west_len = LANE_NORTH - (LANE_Z - LANE_HALF)
    south_len = (LANE_EAST - LANE_X) + LANE_HALF
    wz = (LANE_NORTH + LANE_Z - LANE_HALF) / 2
    sx = (LANE_EAST + LANE_X - LANE_HALF) / 2
    parts = [G.box((LANE_X, y, wz), (2 * LANE_HALF, 0.02, west_len), grey),
             G.box((sx, y + 0.001, LANE_Z), (south_len, 0.02, 2 * LANE_HALF), grey),
             G.part("cylinder", (LANE_X, y + 0.002, LANE_NORTH), (9.0, 0.02, 9.0), grey),
             G.part("cylinder", (LANE_EAST, y + 0.002, LANE_Z), (9.0, 0.02, 9.0), grey)]
    z = LANE_Z + LANE_HALF + 2.0
    while z < LANE_NORTH - 6.0:
        parts.append(G.box((LANE_X, y + 0.012, z + 1.0), (0.15, 0.01, 2.0), white))
        z += 5.0
    x = LANE_X + LANE_HALF + 2.0
    while x < LANE_EAST - 6.0:
        parts.append(G.box((x + 1.0, y + 0.012, LANE_Z), (2.0, 0.01, 0.15), white))
        x += 5.0
    return G.obj("CountryLane", comps=[G.mesh(parts, shadows=False)])


def _check_lane_clear(G, route):
    """Nothing solid of the town may stand where the vehicles drive."""
    import hazards
    spots = hazards._Spots(G)
    for k, (x0, z0) in enumerate(route):
        x1, z1 = route[(k + 1) % len(route)]
        steps = max(1, int(math.hypot(x1 - x0, z1 - z0)))
        for s in range(steps + 1):
            x, z = x0 + (x1 - x0) * s / steps, z0 + (z1 - z0) * s / steps
            assert spots.free(x, z, 2.2), "the loop lane runs into something at (%.1f, %.1f)" % (x, z)


def _loop_vehicle(G, name, kind, prefix, pts, speed, first, y, with_points=True, part_way=0.0):
    """A vehicle on the points prefix0... in falling order (CarDriver1), starting on its way from
    the point after its first target (part_way of the way along), facing that target. The points sit at the vehicle's own height, so the leader
    drives level."""
    points = [G.obj("%s%d" % (prefix, k), (x, y, z), layer="Ignore Raycast",
                    comps=[G.box_collider((0, 0, 0), (1.2, 1.6, 1.2), trigger=True)]) for k, (x, z) in enumerate(pts)]
    if not with_points:
        points = []
    px, pz = pts[(first + 1) % len(pts)]
    fx, fz = pts[first]
    bx, bz = px + (fx - px) * part_way, pz + (fz - pz) * part_way
    yaw = G.yaw_to(fx - bx, fz - bz)
    dark, glass = [0.12, 0.12, 0.13], [0.35, 0.5, 0.65]
    if kind == "van":
        paint = [0.95, 0.55, 0.15]
        parts = [G.box((0, 0.45, 0), (1.6, 0.5, 3.4), paint), G.box((0, 1.15, -0.35), (1.56, 0.95, 2.5), [0.96, 0.96, 0.92]),
                 G.box((0, 1.05, 1.05), (1.5, 0.6, 0.9), paint), G.box((0, 1.15, 1.52), (1.4, 0.4, 0.04), glass, (-12, 0, 0)),
                 G.box((0, 1.3, -0.35), (1.58, 0.3, 2.3), [0.85, 0.2, 0.15])]
        for zz in (-1.1, 1.1):
            for xx in (-0.78, 0.78):
                parts.append(G.part("cylinder", (xx, 0.3, zz), (0.6, 0.12, 0.6), dark, (0, 0, 90)))
        size, height = (1.62, 3.4), 1.7
    else:
        paint = [0.2, 0.55, 0.25]
        parts = [G.box((0, 0.7, -0.3), (1.3, 0.6, 1.8), paint), G.box((0, 1.35, -0.6), (1.0, 0.7, 1.0), glass),
                 G.box((0, 1.75, -0.6), (1.2, 0.08, 1.2), paint), G.box((0, 0.6, 0.9), (1.0, 0.45, 1.0), paint),
                 G.part("cylinder", (-0.8, 0.7, -0.6), (1.4, 0.3, 1.4), dark, (0, 0, 90)),
                 G.part("cylinder", (0.8, 0.7, -0.6), (1.4, 0.3, 1.4), dark, (0, 0, 90)),
                 G.part("cylinder", (-0.6, 0.4, 1.0), (0.8, 0.2, 0.8), dark, (0, 0, 90)),
                 G.part("cylinder", (0.6, 0.4, 1.0), (0.8, 0.2, 0.8), dark, (0, 0, 90))]
        size, height = (1.8, 3.0), 1.9
    path = "Loops/%s/" % name
    leader = G.obj(name + "Driver", (bx, y, bz), (0, yaw, 0), layer="Vehicle", comps=[
        G.box_collider((0, 0.6, 0), (0.6, 0.6, 0.6), trigger=True),
        {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
        {"type": "CarDriver1", "car1": G.ref(path + name + "Driver"), "car2": G.ref(path + name),
         "speedMove": speed, "speedRotation": 0.12, "start": first}])
    back = G.obj("CarBack", (0, 0.5, -size[1] / 2 - 0.35), tag="CarBack", layer="Vehicle",
                 comps=[G.box_collider((0, 0, 0), (1.4, 0.9, 0.6), trigger=True)])
    # It knocks the brumblet out as the cars of the town do.
    hit = G.obj("HitVolume", (0, height / 2, 0), layer="Vehicle",
                comps=[G.box_collider((0, 0, 0), (size[0] + 0.06, height, size[1] + 0.1), trigger=True),
                       {"type": "AudioSource", "playOnAwake": False, "volume": 0.8},
                       {"type": "CarHit", "deathA": "car_crash"}])
    body = G.obj(name, (bx, y, bz), (0, yaw, 0), tag="Car", layer="Vehicle", comps=[
        G.mesh(parts), G.box_collider((0, height / 2, 0), (size[0], height, size[1])),
        {"type": "Rigidbody", "isKinematic": True, "useGravity": False}], children=[back, hit])
    return G.obj(name, children=[leader, body] + points)


def build_loops(G):
    """A delivery van and a tractor on a country lane round the south-west of the town, in sight of
    West Avenue, the park and South Road, half a loop apart. No mission leads across the meadow
    there, so they are never in the brumblet's way. Point names are global to the scene and the
    pedestrians' paths already use "point0"..., so both drive the "1point" names in falling order."""
    route = loop_route()
    _check_lane_clear(G, route)
    # Falling order: 1point(n-1) is driven first, so the names run against the route.
    pts = list(reversed(route))
    n = len(pts)
    y = G.ROAD_Y
    van = _loop_vehicle(G, "DeliveryVan", "van", "1point", pts, LOOP_SPEED, n - 2, y)
    tractor = _loop_vehicle(G, "Tractor", "tractor", "1point", pts, LOOP_SPEED, n - 7, y, with_points=False,
                            part_way=0.5)
    G.T.landmarks["loops"] = {"points": [[G.num(x), G.num(z)] for x, z in pts], "driver": "CarDriver1 (1point...)",
                              "vehicles": ["DeliveryVan", "Tractor"], "speed_per_step": LOOP_SPEED,
                              "where": "a country lane west of West Avenue and south of South Road"}
    return G.obj("Loops", children=[_lane(G), van, tractor])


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
    return [build_loops(G), G.obj("RoamingTraffic", children=roaming)]

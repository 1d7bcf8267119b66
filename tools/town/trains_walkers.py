"""The train on the railway with its level crossing, and the walkers of the pedestrian network.

gen_town.py calls build() once the networks are verified and before the node objects are written
(it marks a few sidewalk nodes as resting places); build() returns the scene's new root objects.
Every random choice here comes from this module's own generator, so the rest of the town stays
as it was.
"""

import math
import random

RNG_SEED = 1818

# The train: a locomotive and five wagons coming out of the west tunnel, running east into the east
# tunnel, then starting again from the west. The last point is well inside the east tunnel, so the
# whole train is out of sight when it jumps back.
TRAIN_SPEED = 14.0
WAGON_RATE = 1.5          # the gap between cars settles near TRAIN_SPEED / WAGON_RATE
WAGONS = 5
TRAIN_START_X = -146.0
TRAIN_END_X = 252.0
MARKER_GAP = 20.0
SLOW_TRAIN_MISSION = 22   # Hard Hats: the workers at the petrol station are beyond the level crossing
CROSSING_WARN = 42.0      # barriers are down while a car of the train is this close (3 s at full speed)

WALKERS = 16
WALKER_SPEED = 1.0     # at 1 the walk animation plays
# A walker bound over the rails waits at the kerb while a train is coming or passing within this.
WALKER_TRAIN_WAIT = 90.0


# --- the train --------------------------------------------------------------------------------

def _train_car(G, name, x, y, z, loco, paint):
    dark, glass = [0.14, 0.14, 0.16], [0.35, 0.5, 0.65]
    length = 9.0 if loco else 8.4
    h = length / 2
    parts = [G.box((0, 0.55, 0), (2.5, 0.3, length), dark)]
    for zz in (-h + 1.4, h - 1.4):
        for xx in (-0.9, 0.9):
            parts.append(G.part("cylinder", (xx, 0.45, zz), (0.8, 0.1, 0.8), dark, (0, 0, 90)))
    if loco:
        parts += [G.box((0, 1.75, -1.0), (2.6, 2.2, length - 2.0), paint),
                  G.box((0, 1.45, h - 1.0), (2.4, 1.6, 2.0), paint),
                  G.box((0, 2.3, 1.0), (2.5, 0.9, 0.06), glass, (-10, 0, 0)),
                  G.box((0, 1.2, h + 0.02), (2.2, 0.5, 0.06), [0.95, 0.8, 0.1]),
                  G.box((-0.7, 1.75, h + 0.02), (0.3, 0.2, 0.05), [1, 1, 0.85]),
                  G.box((0.7, 1.75, h + 0.02), (0.3, 0.2, 0.05), [1, 1, 0.85]),
                  G.box((0, 2.95, -1.0), (2.2, 0.2, length - 2.6), [0.3, 0.3, 0.32])]
    else:
        parts += [G.box((0, 1.85, 0), (2.6, 2.3, length), paint),
                  G.box((0, 3.05, 0), (2.4, 0.15, length - 0.2), [0.75, 0.75, 0.78])]
        for k in range(4):
            for s in (1, -1):
                parts.append(G.box((s * 1.31, 2.2, -h + 1.3 + k * 1.95), (0.04, 0.7, 1.3), glass))
    # A trigger on a kinematic body: the train runs through whatever it meets, and the brumblet
    # hears it.
    comps = [G.mesh(parts), G.box_collider((0, 1.7, 0), (2.7, 2.6, length), trigger=True),
             {"type": "Rigidbody", "isKinematic": True, "useGravity": False}]
    return G.obj(name, (x, y, z), (0, 90, 0), tag="Train", layer="Vehicle", comps=comps)


def build_train(G):
    g = "RailTraffic"
    y = G.GRASS_Y + 0.1 + 0.24     # the rails' top
    z = G.RAIL_Z
    markers = []
    x = TRAIN_START_X + MARKER_GAP
    k = 0
    while x < TRAIN_END_X:
        markers.append(G.obj("Marker%02d" % k, (x - TRAIN_START_X, 0, 0), comps=[{"type": "GizmoPoint"}]))
        x += MARKER_GAP
        k += 1
    markers.append(G.obj("Marker%02d" % k, (TRAIN_END_X - TRAIN_START_X, 0, 0), comps=[{"type": "GizmoPoint"}]))
    path = G.obj("TrainPath", (TRAIN_START_X, y, z), comps=[{"type": "GizmoPoint", "color": [0.2, 0.6, 1.0, 1]}],
                 children=markers)
    gap = TRAIN_SPEED / WAGON_RATE
    paints = [[0.2, 0.45, 0.75], [0.75, 0.3, 0.2], [0.3, 0.55, 0.35], [0.8, 0.7, 0.25], [0.55, 0.35, 0.6]]
    wagons = [_train_car(G, "Wagon%d" % (i + 1), TRAIN_START_X - gap * (i + 1), y, z, False, paints[i % len(paints)])
              for i in range(WAGONS)]
    loco = _train_car(G, "Locomotive", TRAIN_START_X, y, z, True, [0.85, 0.15, 0.12])
    loco["components"].append({"type": "Train", "path": G.ref(g + "/TrainPath"),
                                "childs": [G.ref(g + "/" + w["name"]) for w in wagons],
                                "speed": TRAIN_SPEED, "smoothRot": 2, "speedVagon": WAGON_RATE, "childRotSmoth": 60})

    # The level crossing of Main Street: stop volumes on both lanes, before the barriers. Cars stop
    # at "CarBack" volumes through their front volume, as they queue behind a car.
    cx = G.MAIN_X
    up = G.CAR_Y + 0.3 - G.ROAD_Y   # the volumes are placed from the crossing's pivot
    gates = [G.obj("StopNorthbound", (G.LANE, up, -7.0), tag="CarBack", layer="Vehicle",
                   comps=[G.box_collider((0, 0, 0), (2.6, 1.2, 1.0), trigger=True)]),
             G.obj("StopSouthbound", (-G.LANE, up, 7.0), tag="CarBack", layer="Vehicle",
                   comps=[G.box_collider((0, 0, 0), (2.6, 1.2, 1.0), trigger=True)])]
    crossing = G.obj("LevelCrossing", (cx, G.ROAD_Y, z), comps=[
        {"type": "LevelCrossing", "trains": [G.ref(g + "/Locomotive")], "warnDistance": CROSSING_WARN,
         "gates": [G.ref(g + "/LevelCrossing/" + o["name"]) for o in gates],
         "arms": [G.ref("Town/Railway/BarrierS/Arm"), G.ref("Town/Railway/BarrierN/Arm")],
         "armUp": [0, 0, 8], "armDown": [0, 0, 90]}], children=gates)
    slow = G.obj("SlowTrainOnHardHats", comps=[{"type": "SlowDownTrain", "levelNumber": SLOW_TRAIN_MISSION,
                                                 "train": G.ref(g + "/Locomotive")}])
    G.T.landmarks["train"] = {
        "runs": "east along the railway from x %g to x %g, then starts again from the west end" % (TRAIN_START_X, TRAIN_END_X),
        "speed": TRAIN_SPEED, "cars": 1 + WAGONS, "crosses_main_street_after_s": round((cx - TRAIN_START_X) / TRAIN_SPEED, 2),
        "period_s": round((TRAIN_END_X - TRAIN_START_X) / TRAIN_SPEED, 2),
        "barriers_down_within": CROSSING_WARN, "slower_on_mission": SLOW_TRAIN_MISSION,
        "wait_at": [cx + G.LANE + 2.5, z - 8.0]}
    return G.obj(g, children=[path, loco] + wagons + [crossing, slow])


# --- walkers of the pedestrian network -------------------------------------------------------------

WALKER_LOOKS = [
    ("PramPusher", {"shirt": [0.85, 0.6, 0.75], "trousers": [0.3, 0.3, 0.4], "skirt": [0.5, 0.3, 0.5], "height": 0.95,
                    "width": 0.9}, "pram"),
    ("DogWalker", {"shirt": [0.3, 0.5, 0.3], "trousers": [0.4, 0.32, 0.22]}, "dog"),
    ("Jogger", {"shirt": [0.95, 0.3, 0.2], "trousers": [0.15, 0.15, 0.2], "sleeve": [0.95, 0.3, 0.2]}, None),
    ("Shopper", {"shirt": [0.25, 0.4, 0.75], "trousers": [0.2, 0.2, 0.25], "skirt": [0.25, 0.4, 0.75], "height": 0.95,
                 "width": 0.9}, "bag"),
]


def _walker_template(G, name, look, extra):
    kids = G.human_parts(look)
    if extra == "pram":
        kids.append(G.obj("Pram", (0, 0, 0.75), comps=[G.mesh([
            G.box((0, 0.55, 0), (0.5, 0.35, 0.75), [0.25, 0.3, 0.55]),
            G.part("sphere", (0, 0.78, -0.2), (0.5, 0.35, 0.4), [0.25, 0.3, 0.55]),
            G.box((0, 0.85, -0.5), (0.45, 0.04, 0.04), [0.1, 0.1, 0.1]),
            G.part("cylinder", (-0.22, 0.14, 0.25), (0.26, 0.04, 0.26), [0.1, 0.1, 0.1], (0, 0, 90)),
            G.part("cylinder", (0.22, 0.14, 0.25), (0.26, 0.04, 0.26), [0.1, 0.1, 0.1], (0, 0, 90)),
            G.part("cylinder", (-0.22, 0.14, -0.25), (0.26, 0.04, 0.26), [0.1, 0.1, 0.1], (0, 0, 90)),
            G.part("cylinder", (0.22, 0.14, -0.25), (0.26, 0.04, 0.26), [0.1, 0.1, 0.1], (0, 0, 90))])]))
    elif extra == "dog":
        kids.append(G.obj("Pet", (0.55, 0, 0.6), scale=(0.6, 0.6, 0.6), children=G.dog_parts([0.9, 0.85, 0.8], [0.5, 0.4, 0.3])))
    elif extra == "bag":
        kids.append(G.obj("Bag", (0.36, 0.45, 0), comps=[G.mesh([G.box((0, 0, 0), (0.12, 0.35, 0.3), [0.9, 0.9, 0.85])])]))
    # The walker's pivot is at its nodes' height, one above the sidewalk: the figure stands below it.
    figure = G.obj("Figure", (0, G.WALK_Y - G.PED_NODE_Y, 0), children=kids)
    G.template("Walker" + name, G.obj("Walker" + name, layer="Character",
                                      comps=[{"type": "Animator", "rig": "pedestrian"}], children=[figure]))


def _rail_crossings(ped, rail_z):
    """The sidewalk nodes just beyond the railway, by the side a walker comes from: (south, north)."""
    pairs = []
    by_pos = {}
    for n in ped.nodes:
        by_pos.setdefault(round(n.x, 3), []).append(n)
    for x, column in sorted(by_pos.items()):
        south = [n for n in column if rail_z - 6 < n.z < rail_z]
        north = [n for n in column if rail_z < n.z < rail_z + 8]
        if south and north:
            pairs.append((max(south, key=lambda n: n.z), min(north, key=lambda n: n.z)))
    return pairs


def build_walkers(G, ped):
    rng = random.Random(RNG_SEED + 2)
    for name, look, extra in WALKER_LOOKS:
        _walker_template(G, name, look, extra)
    sidewalk = [n for n in ped.nodes if abs(n.y - G.PED_NODE_Y) < 1e-6]
    # Resting places: a few sidewalk nodes where walkers that do so stand for a moment.
    for n in sidewalk:
        if rng.random() < 0.12:
            n.flags["actionNode"] = True
    # The exit nodes: the first node over the rails on each side of Main Street. Walkers bound
    # north over the crossing wait at the kerb while the train is coming or passing.
    crossings = _rail_crossings(ped, G.RAIL_Z)
    near = [n for n in sidewalk if 12 < math.hypot(n.x, n.z) < 110]
    rng.shuffle(near)
    # Two walkers start at the crossing's south kerb, so that someone uses it.
    starts = [s for s, _ in crossings] + [n for n in near if all(n is not s for s, _ in crossings)]
    walkers = []
    for k, n in enumerate(starts[:WALKERS]):
        name, _, _ = WALKER_LOOKS[k % len(WALKER_LOOKS)]
        dx, dz = rng.uniform(-1.5, 1.5), rng.uniform(-1.5, 1.5)
        exit_node = crossings[k % len(crossings)][1] if crossings else None
        ai = {"type": "AI", "speed": WALKER_SPEED, "damping": 4, "dontBackTrack": True,
              "doesActions": name in ("PramPusher", "Shopper")}
        if exit_node is not None:
            ai["exitObj"] = G.ref("PedNetwork/" + exit_node.name)
            ai["distMoveToS"] = WALKER_TRAIN_WAIT
        walkers.append(G.obj("Walker%02d" % k, (n.x + dx, n.y, n.z + dz), (0, rng.uniform(0, 360), 0),
                             template="Walker" + name, comps=[ai]))
    G.T.landmarks["walkers"] = {"count": len(walkers), "kinds": [w[0] for w in WALKER_LOOKS],
                                "resting_nodes": sum(1 for n in sidewalk if n.flags.get("actionNode")),
                                "exit_nodes": [[G.num(b.x), G.num(b.z)] for _, b in crossings],
                                "wait_for_train_within": WALKER_TRAIN_WAIT}
    return G.obj("Walkers", children=walkers)


def build(G, ped):
    """The new roots of the scene; to be called before the node objects are written."""
    return [build_train(G), build_walkers(G, ped)]

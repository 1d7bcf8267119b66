"""The town's traffic: the brumblet's body and knocked-out templates and the contact volumes of
every car.

gen_town.py calls add_templates() once the car templates exist.
"""

import copy
import json
import math
import os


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


"""Mission-only figures and the small animated helpers of the town.

Every mission is played in the same scene, so the figures that only one mission needs carry a
DestroyIfLevelDoesntMatch and exist only in it; a SetInactiveOnLevel clears the sports field's
hooligan out of King Kong's fight. The pick-up groups turn slowly, and one object keeps the
screen awake while a level is played. Nothing here draws from the generator's shared random
numbers.
"""

# Template of the figure -> the one mission that needs it.
MISSION_ONLY = {"ManZombi": 10, "ManKingkong": 20, "ManBicers": 28, "ManGodzila": 30}


def bind_men(men):
    """Adds the level binding to the mission-only figures; returns the scene's level rules."""
    for m in men:
        level = MISSION_ONLY.get(m.get("template"))
        if level is not None:
            m.setdefault("components", []).append({"type": "DestroyIfLevelDoesntMatch", "levelNumber": level})
    rules = []
    hooligans = [m for m in men if m.get("template") == "ManHooligan"]
    # The one patrolling the sports field, where King Kong stands in mission 20.
    sports = min(hooligans, key=lambda m: (m["position"][0] - 96) ** 2 + (m["position"][2] - 66) ** 2)
    rules.append({"type": "SetInactiveOnLevel", "levelNumber": 20, "makeMeInactive": {"ref": "Men/" + sports["name"]}})
    return rules


def town_objects(obj, men, pickups):
    """The objects this module adds to the scene, given the built men and the pick-up groups."""
    rules = bind_men(men)
    for group in pickups:
        kids = group.get("children", [])
        group.setdefault("components", []).append(
            {"type": "RotateGroup", "objectsToRotate": [{"ref": "Pickups/%s/%s" % (group["name"], k["name"])} for k in kids]})
    return [obj("LevelRules", comps=rules), obj("ScreenAwake", comps=[{"type": "ON"}])]

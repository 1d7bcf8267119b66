"""The distance activation of the aggressive men.

Hide shows the figures of its tag only within 20 of the brumblet. The pedestrians carry "Men", the
tag Hide looks for by default, and are kept alive out to 60 by their own activators; so the town's
Hide is given the men's tag "Bot". It stands last in the scene, after the level rules, so that its
set-up sees the men as the level leaves them (a man switched off for this mission is not owned).
"""


def town_objects(obj):
    return [obj("MenHide", comps=[{"type": "Hide", "menTag": "Bot"}])]

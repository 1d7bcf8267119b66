"""Food about the town: plates at the cafe's tables and the petrol station, picnics in the park,
on the sports field and the north field, and bowls put out in front of the gardens. The brumblet
eats one by walking into it (satiety, a sound and a popup); it comes back later like the other
pick-ups. Placed with its own random numbers, so nothing else in the town moves."""

import random

SATIETY = 20   # one helping; satiety drains by 1 every 5 s, so each is worth 100 s of play

PLATE = [0.96, 0.96, 0.94]
BOWL = [0.85, 0.3, 0.2]


def food_template(G):
    rng = random.Random(4417)
    plate = [G.part("cylinder", (0, -0.22, 0), (0.8, 0.04, 0.8), PLATE)]
    # A little heap of food on it: a sausage, a bone and a few crumbs of kibble.
    heap = [G.part("cylinder", (0, -0.12, 0), (0.18, 0.3, 0.18), [0.72, 0.32, 0.2], (0, 0, 90)),
            G.part("cylinder", (0.05, -0.1, 0.16), (0.1, 0.32, 0.1), [0.95, 0.92, 0.82], (0, 30, 90)),
            G.part("sphere", (0.21, -0.09, 0.16), (0.12, 0.12, 0.12), [0.95, 0.92, 0.82]),
            G.part("sphere", (-0.11, -0.09, 0.16), (0.12, 0.12, 0.12), [0.95, 0.92, 0.82])]
    for _ in range(5):
        heap.append(G.part("sphere", (rng.uniform(-0.25, 0.25), -0.16, rng.uniform(-0.25, -0.05)),
                           (0.09, 0.07, 0.09), [0.6, 0.4, 0.2]))
    comps = [{"type": "SphereCollider", "isTrigger": True, "radius": 0.65},
             {"type": "AddScores", "score": 0, "hp": 0, "ammo": 0, "setInactiveAfterUse": True, "regenerate": True,
              "soundOnHit": "eat", "satiety": SATIETY}]
    G.template("PickupFood", G.obj("PickupFood", layer="Pickup", comps=comps,
                                   children=[G.obj("Look", comps=[G.mesh(plate + heap, shadows=True)])]))
    bowl = [G.part("cylinder", (0, -0.2, 0), (0.7, 0.1, 0.7), BOWL), G.part("cylinder", (0, -0.14, 0), (0.56, 0.04, 0.56),
                                                                        [0.55, 0.36, 0.18])]
    for _ in range(4):
        bowl.append(G.part("sphere", (rng.uniform(-0.15, 0.15), -0.11, rng.uniform(-0.15, 0.15)), (0.1, 0.07, 0.1),
                           [0.62, 0.42, 0.2]))
    G.template("PickupBowl", G.obj("PickupBowl", layer="Pickup", comps=[dict(c) for c in comps],
                                   children=[G.obj("Look", comps=[G.mesh(bowl, shadows=True)])]))


def spots(G):
    """(name, x, z, template) of every helping, on open walkable ground."""
    out = []
    # The cafe's tables, between the umbrellas.
    for k, (x, z) in enumerate(((7.25, 17.0), (7.25, 23.0), (3.5, 17.0), (3.5, 23.0))):
        out.append(("CafePlate%d" % k, x, z, "PickupFood"))
    # By the petrol station's shop.
    for k, (x, z) in enumerate(((31.0, 206.0), (31.0, 189.0))):
        out.append(("PetrolPlate%d" % k, x, z, "PickupFood"))
    # Picnics in the park (clear of the pond), on the sports field and on the north field.
    for k, (x, z) in enumerate(((-42.0, 70.0), (-55.0, 64.0), (-46.0, 60.0), (-38.5, 58.0),
                                (88.0, 58.0), (104.0, 74.0), (-40.0, 186.0), (-56.0, 202.0), (-48.0, 210.0))):
        out.append(("Picnic%d" % k, x, z, "PickupFood"))
    # Bowls in front of the gardens of every block of houses, on the sidewalk by the lot.
    reach = 24 - (G.WALK_LINE + 0.9)   # from the block's centre to the sidewalk's lot side
    for (bx, bz), kind in sorted(G.BLOCK_KIND.items()):
        if kind != "houses":
            continue
        for side in (-1, 1):
            for dz in (-8, 8):
                out.append(("GardenBowl_%d_%d_%d_%d" % (bx, bz, side, dz), bx + side * reach, bz + dz, "PickupBowl"))
    return out


def build(G):
    food_template(G)
    placed = []
    for name, x, z, tmpl in spots(G):
        G.T.add("Food", G.obj(name, (x, 0.6, z), template=tmpl))
        placed.append([G.num(x), G.num(z)])
    G.T.landmarks["food"] = {"satiety_each": SATIETY, "spots": placed,
                             "where": "the cafe's tables, the petrol station, picnics in the park, the sports field "
                                      "and the north field, bowls in front of the gardens"}

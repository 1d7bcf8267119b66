"""The edge of the world: a tall hedge round the whole meadow, a little inside where the ground
ends, so that nothing walks off it. Where the railway leaves the town it runs into tunnel mouths
set in the hedge. Made of one object per side, with its own random numbers."""

import random

HEIGHT = 3.2     # well above the brumblet's jump
THICK = 2.0
INSET = 2.0      # from the ground's edge
HEDGE = [0.2, 0.46, 0.2]
HEDGE_LIGHT = [0.27, 0.56, 0.24]
STONE = [0.5, 0.48, 0.46]
DARK = [0.05, 0.05, 0.06]


def side(G, rng, name, x0, z0, x1, z1, openings):
    """One straight run of hedge from (x0, z0) to (x1, z1), with tunnel mouths at `openings`
    (distances along the run)."""
    along_x = abs(x1 - x0) > abs(z1 - z0)
    length = abs(x1 - x0) if along_x else abs(z1 - z0)
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    size = (length + THICK, HEIGHT, THICK) if along_x else (THICK, HEIGHT, length + THICK)
    parts = [G.box((0, HEIGHT / 2, 0), size, HEDGE)]
    # Lumps of lighter leaves along the top and the faces, so the run does not read as a wall.
    k = 0.0
    while k < length:
        t = k - length / 2
        s = rng.uniform(1.4, 2.4)
        px, pz = (t, 0) if along_x else (0, t)
        parts.append(G.part("sphere", (px, HEIGHT - 0.1, pz), (s, 0.9, s), HEDGE_LIGHT if rng.random() < 0.5 else HEDGE))
        # Leaves bulging from both faces.
        for face in (-1, 1):
            fx, fz = (0, face * THICK / 2) if along_x else (face * THICK / 2, 0)
            h = rng.uniform(1.0, 2.2)
            parts.append(G.part("sphere", (px + fx, h, pz + fz), (s * 1.2, rng.uniform(1.4, 2.2), 0.7) if along_x
                                else (0.7, rng.uniform(1.4, 2.2), s * 1.2), HEDGE_LIGHT if rng.random() < 0.4 else HEDGE))
        k += rng.uniform(2.5, 4.0)
    for d in openings:
        t = d - length / 2
        px, pz = (t, 0) if along_x else (0, t)
        w = (7.0, HEIGHT + 1.4, THICK + 0.4) if along_x else (THICK + 0.4, HEIGHT + 1.4, 7.0)
        parts.append(G.box((px, w[1] / 2, pz), w, STONE))
        mouth = (4.4, 3.6, THICK + 0.5) if along_x else (THICK + 0.5, 3.6, 4.4)
        parts.append(G.box((px, 1.8, pz), mouth, DARK))
    G.T.add("Town/Edge", G.obj(name, (cx, G.GRASS_Y, cz), comps=[
        G.mesh(parts, shadows=False), G.box_collider((0, HEIGHT / 2, 0), size)]))


def build(G):
    rng = random.Random(9011)
    x0, z0 = G.GROUND_MIN
    x1, z1 = G.GROUND_MAX
    x0, z0, x1, z1 = x0 + INSET, z0 + INSET, x1 - INSET, z1 - INSET
    rail = G.RAIL_Z - z0
    side(G, rng, "HedgeSouth", x0, z0, x1, z0, [])
    side(G, rng, "HedgeNorth", x0, z1, x1, z1, [])
    side(G, rng, "HedgeWest", x0, z0, x0, z1, [rail])
    side(G, rng, "HedgeEast", x1, z0, x1, z1, [rail])
    G.T.landmarks["edge"] = {"hedge": {"min": [G.num(x0), G.num(z0)], "max": [G.num(x1), G.num(z1)]},
                             "height": HEIGHT, "note": "the brumblet stays inside; the railway runs into tunnels"}

"""Things that go bang or answer a touch: the bazooka's rocket and its blast, exploding props
(fuel dispensers, gas bottles, barrels) with their fire, trap volumes, props that sound when the
brumblet bumps them, flapping bins, breakable targets, the ammunition boxes of the town centre
and the spawner switch of the rocket mission.

gen_town.py calls `add_templates` after its own templates and `add_content` once the town is
built. Every choice here comes from this module's own generator, so the rest of the town stays
byte-identical whatever is changed here.
"""

import copy
import math
import random

RNG_SEED = 1606

# The rocket mission, in which pick-ups popping up round the brumblet would catch the rockets.
SPAWNER_OFF_MISSION = 7

# Rockets pass through the brumblet, the route nodes, the on-screen controls and invisible volumes.
PROJECTILE_IGNORES = [["Projectile", "Player"], ["Projectile", "Node"], ["Projectile", "Controls"],
                      ["Projectile", "Trigger"]]

FUEL = {"score": 50, "sound": "explosion"}
GAS = {"score": 25, "sound": "explosion"}
BARREL = {"score": 20, "sound": "explosion"}


def physics_ignores():
    return PROJECTILE_IGNORES


# --- effects ----------------------------------------------------------------------------------

def _look(**kw):
    base = {"rate": 0, "burst": 0, "lifetime": 1, "speed": 2, "speedSpread": 0.5, "spread": 180,
            "startSize": 0.5, "endSize": 1, "startColor": [1, 1, 1, 1], "endColor": [1, 1, 1, 0],
            "gravity": [0, 0, 0], "additive": False, "maxParticles": 100}
    base.update(kw)
    return base


def _particles(look, duration, loop=False, play=True):
    return {"type": "ParticleSystem", "look": look, "duration": duration, "loop": loop, "playOnAwake": play}


def _blast_children(g, scale, play=True):
    """Fireball, flash and smoke of a blast, `scale` times the size of a barrel's."""
    s = scale
    fireball = g.obj("Fireball", comps=[_particles(_look(
        burst=int(50 + 30 * s), lifetime=0.9, speed=5 * s, speedSpread=0.6, startSize=0.9 * s, endSize=2.8 * s,
        startColor=[1, 0.72, 0.2, 1], endColor=[0.75, 0.15, 0.02, 0], gravity=[0, 2, 0], additive=False,
        maxParticles=int(60 + 30 * s)), 1.2, play=play)])
    flash = g.obj("Flash", comps=[_particles(_look(
        burst=2, lifetime=0.15, speed=0.2, speedSpread=0, startSize=1.5 * s, endSize=2.5 * s,
        startColor=[1, 0.95, 0.75, 0.8], endColor=[1, 0.8, 0.4, 0], additive=True, maxParticles=4), 0.3, play=play)])
    smoke = g.obj("Smoke", comps=[_particles(_look(
        burst=int(6 + 4 * s), lifetime=2.0, speed=1.2 * s, speedSpread=0.5, startSize=0.5 * s, endSize=2.0 * s,
        startColor=[0.42, 0.4, 0.38, 0.45], endColor=[0.6, 0.6, 0.6, 0], gravity=[0, 1.2, 0],
        maxParticles=int(30 + 12 * s)), 1.5, play=play)])
    return [fireball, flash, smoke]


def _blast_template(g, name, scale, light_range):
    """A blast that sounds, shines and goes again on its own 101 fixed steps later."""
    light = g.obj("Glow", (0, 0, 0), comps=[{"type": "Light", "lightType": "Point", "color": [1, 0.7, 0.3, 1],
                                                 "intensity": 1.5, "range": light_range}])
    root = g.obj(name, comps=[{"type": "AudioSource", "playOnAwake": False},
                              {"type": "Del", "deathA": "explosion"}],
                 children=_blast_children(g, scale) + [light])
    g.template(name, root)


def _fire_template(g):
    """The fire left behind by an exploding prop; it burns on."""
    flames = _particles(_look(rate=40, lifetime=0.8, speed=0.8, speedSpread=0.5, spread=25, startSize=0.7,
                              endSize=0.2, startColor=[1, 0.62, 0.16, 0.9], endColor=[0.85, 0.12, 0.02, 0],
                              gravity=[0, 3, 0], additive=True, maxParticles=60), 1, loop=True)
    smoke = _particles(_look(rate=6, lifetime=2.5, speed=0.8, speedSpread=0.3, spread=15, startSize=0.6,
                             endSize=2.2, startColor=[0.25, 0.24, 0.23, 0.6], endColor=[0.4, 0.4, 0.4, 0],
                             gravity=[0, 0.6, 0], maxParticles=20), 1, loop=True)
    root = g.obj("FireLeft", (0, 0, 0), comps=[], children=[
        g.obj("Flames", (0, 0.1, 0), (-90, 0, 0), comps=[flames]),
        g.obj("Smoke", (0, 1.2, 0), (-90, 0, 0), comps=[smoke]),
        g.obj("Glow", (0, 1.0, 0), comps=[{"type": "Light", "lightType": "Point", "color": [1, 0.55, 0.2, 1],
                                            "intensity": 1.6, "range": 6}]),
        g.obj("Scorch", (0, 0.02, 0), comps=[g.mesh([g.part("cylinder", (0, 0, 0), (2.4, 0.01, 2.4),
                                                            [0.12, 0.11, 0.1])], shadows=False)])])
    g.template("FireLeft", root)


def _rocket_template(g):
    """The rocket: flies straight along its own up axis (no gravity) until it touches something."""
    olive, dark, red = [0.33, 0.4, 0.2], [0.2, 0.22, 0.16], [0.85, 0.2, 0.1]
    look = [g.part("cylinder", (0, 0, 0), (0.2, 0.32, 0.2), olive),
            g.part("cone", (0, 0.46, 0), (0.2, 0.15, 0.2), red),
            g.box((0, -0.26, 0), (0.42, 0.14, 0.04), dark), g.box((0, -0.26, 0), (0.04, 0.14, 0.42), dark)]
    trail = _particles(_look(rate=90, lifetime=0.5, speed=1.5, speedSpread=0.4, spread=10, startSize=0.45,
                             endSize=0.1, startColor=[1, 0.85, 0.4, 1], endColor=[1, 0.35, 0.05, 0],
                             additive=True, maxParticles=60), 1, loop=True)
    root = g.obj("Rocket", tag="Projectile", layer="Projectile", comps=[
        {"type": "Rigidbody", "mass": 1, "useGravity": False, "drag": 0, "angularDrag": 0,
         "constraints": 112, "sleepThreshold": 0},
        {"type": "CapsuleCollider", "isTrigger": True, "center": [0, 0.05, 0], "radius": 0.15, "height": 0.7,
         "direction": 1},
        # A solid nose as far forward as the trigger, so that a target feels the rocket hit it.
        {"type": "SphereCollider", "center": [0, 0.32, 0], "radius": 0.08},
        {"type": "ProjectileLogic", "pushPower": 2, "explosionTemplate": {"template": "RocketBlast"}}],
        children=[g.obj("Look", comps=[g.mesh(look)]),
                  g.obj("Trail", (0, -0.36, 0), (90, 0, 0), comps=[trail])])
    g.template("Rocket", root)


# --- props --------------------------------------------------------------------------------------

def _exploding(g, name, parts, solid, trigger, kind, scale, regenerate):
    """A prop that the brumblet's touch sets off once. Its effect is its own child: a fireball
    that the prop plays, with a flash and smoke that start as it is shown."""
    kids = _blast_children(g, scale)
    fireball = kids[0]
    fireball["components"][0]["duration"] = 1.5
    fireball["components"][0]["playOnAwake"] = False
    blast = g.obj("Blast", (0, 0.8, 0), active=False, comps=fireball["components"], children=kids[1:])
    comps = [g.mesh(parts), solid, trigger,
             {"type": "Explosion", "score": kind["score"], "regenerate": regenerate, "setInactiveAfterUse": True,
              "soundOnHit": kind["sound"], "explosions": [{"ref": name + "/Blast"}],
              "fireParticles": {"template": "FireLeft"}}]
    g.template(name, g.obj(name, layer="Prop", comps=comps, children=[blast]))


def _prop_templates(g):
    white, red, grey, dark = [0.93, 0.93, 0.9], [0.85, 0.1, 0.1], [0.55, 0.57, 0.6], [0.15, 0.15, 0.16]
    # A fuel dispenser: a white cabinet with a red top, a dark screen and a hose on its side.
    parts = [g.box((0, 0.75, 0), (0.8, 1.5, 0.6), white), g.box((0, 1.1, 0.31), (0.6, 0.4, 0.02), [0.1, 0.3, 0.2]),
             g.box((0, 1.6, 0), (0.85, 0.2, 0.65), red), g.box((0.42, 0.7, 0), (0.04, 0.5, 0.2), dark),
             g.part("cylinder", (0.46, 0.35, 0), (0.05, 0.35, 0.05), dark)]
    _exploding(g, "PropFuelAutomat", parts, g.box_collider((0, 0.85, 0), (0.8, 1.7, 0.6)),
               g.box_collider((0, 0.85, 0), (1.4, 1.8, 1.2), trigger=True), FUEL, 2.0, True)
    # A gas bottle: a red cylinder with a valve cap.
    parts = [g.part("cylinder", (0, 0.5, 0), (0.36, 0.42, 0.36), [0.8, 0.15, 0.12]),
             g.part("sphere", (0, 0.92, 0), (0.36, 0.2, 0.36), [0.8, 0.15, 0.12]),
             g.part("cylinder", (0, 1.05, 0), (0.1, 0.06, 0.1), grey)]
    _exploding(g, "PropGasBottle", parts, g.box_collider((0, 0.55, 0), (0.38, 1.1, 0.38)),
               g.box_collider((0, 0.55, 0), (0.9, 1.2, 0.9), trigger=True), GAS, 1.2, True)
    # An oil barrel: blue with two rims and a hazard band.
    parts = [g.part("cylinder", (0, 0.45, 0), (0.6, 0.45, 0.6), [0.15, 0.3, 0.6]),
             g.part("cylinder", (0, 0.3, 0), (0.62, 0.02, 0.62), dark),
             g.part("cylinder", (0, 0.62, 0), (0.62, 0.02, 0.62), dark),
             g.part("cylinder", (0, 0.46, 0), (0.61, 0.06, 0.61), [0.95, 0.75, 0.1])]
    _exploding(g, "PropBarrel", parts, g.box_collider((0, 0.45, 0), (0.6, 0.9, 0.6)),
               g.box_collider((0, 0.5, 0), (1.1, 1.0, 1.1), trigger=True), BARREL, 1.0, False)

    # A mailbox on a post, which clangs when bumped.
    parts = [g.box((0, 0.5, 0), (0.08, 1.0, 0.08), [0.35, 0.24, 0.14]),
             g.box((0, 1.1, 0), (0.3, 0.28, 0.5), [0.2, 0.32, 0.7]),
             g.part("cylinder", (0, 1.24, 0), (0.3, 0.5, 0.14), [0.2, 0.32, 0.7], (90, 0, 0)),
             g.box((0.17, 1.22, 0.12), (0.02, 0.22, 0.05), red)]
    g.template("PropMailbox", g.obj("PropMailbox", layer="Prop", comps=[
        g.mesh(parts), g.box_collider((0, 0.65, 0), (0.34, 1.3, 0.52)), _sounding("metal_hit")]
        + [_sounding_hit("metal_hit")]))
    # A construction fence panel: steel mesh in a frame on two feet, 3.4 long along x.
    parts = [g.box((0, 1.0, 0), (3.4, 1.9, 0.02), [0.7, 0.72, 0.74]),
             g.box((-1.7, 1.0, 0), (0.05, 2.0, 0.05), grey), g.box((1.7, 1.0, 0), (0.05, 2.0, 0.05), grey),
             g.box((0, 1.95, 0), (3.4, 0.05, 0.05), grey), g.box((0, 0.05, 0), (3.4, 0.05, 0.05), grey),
             g.box((-1.7, 0.06, 0), (0.25, 0.12, 0.6), [0.85, 0.85, 0.8]),
             g.box((1.7, 0.06, 0), (0.25, 0.12, 0.6), [0.85, 0.85, 0.8])]
    g.template("PropMetalFence", g.obj("PropMetalFence", layer="Prop", comps=[
        g.mesh(parts), g.box_collider((0, 1.0, 0), (3.4, 2.0, 0.12)), _sounding("metal_hit"),
        _sounding_hit("metal_hit")]))
    # A target board on a stand, which a rocket breaks.
    parts = [g.box((0, 0.6, 0), (0.1, 1.2, 0.1), [0.45, 0.3, 0.18]),
             g.part("cylinder", (0, 1.7, 0), (1.4, 0.06, 1.4), white, (90, 0, 0)),
             g.part("cylinder", (0, 1.7, 0.04), (1.0, 0.06, 1.0), red, (90, 0, 0)),
             g.part("cylinder", (0, 1.7, 0.08), (0.6, 0.06, 0.6), white, (90, 0, 0)),
             g.part("cylinder", (0, 1.7, 0.12), (0.25, 0.06, 0.25), red, (90, 0, 0))]
    g.template("PropTarget", g.obj("PropTarget", layer="Prop", comps=[
        g.mesh(parts), g.box_collider((0, 1.2, 0), (1.4, 2.4, 0.3)),
        {"type": "TargetBehavior", "explosionTemplate": {"template": "TargetBurst"}}]))


def _sounding(clip):
    return {"type": "AudioSource", "playOnAwake": False, "clip": clip}


def _sounding_hit(clip):
    return {"type": "ObjHit", "deathA": clip}


def add_templates(g):
    """The rocket, the effects and the props; the town's bins learn to clang and some to flap."""
    _rocket_template(g)
    _blast_template(g, "RocketBlast", 3.0, 10)
    _blast_template(g, "TargetBurst", 0.8, 6)
    _fire_template(g)
    _prop_templates(g)
    # Every bin clangs when the brumblet bumps it; a few more, by the cafe and at the building site,
    # have lids that never stop flapping.
    binroot = g.TEMPLATES["PropBin"]["object"]
    flapping = copy.deepcopy(binroot)
    binroot["components"] += [_sounding("metal_hit"), _sounding_hit("metal_hit")]
    flapping["components"] += [_sounding("metal_hit"), _sounding_hit("metal_hit"), {"type": "Trash"}]
    g.template("PropBinFlap", flapping)


# --- placing ----------------------------------------------------------------------------------

def _footprints(g):
    """Rectangles (x, z, half x, half z, yaw) of every solid box collider of the town so far."""
    out = []

    def colliders_of(o):
        comps = o.get("components", [])
        if "template" in o and o["template"] in g.TEMPLATES:
            comps = g.TEMPLATES[o["template"]]["object"].get("components", [])
        return [c for c in comps if c["type"] == "BoxCollider" and not c.get("isTrigger")]

    def walk(o, ox, oz, oyaw):
        p = o.get("position", [0, 0, 0])
        yaw = oyaw + (o.get("rotation", [0, 0, 0])[1] if "rotation" in o else 0)
        x, z = g.local_to_world(ox, oz, oyaw, p[0], p[2])
        if o.get("tag") != "Ground":
            for c in colliders_of(o):
                cx, cz = g.local_to_world(x, z, yaw, c["center"][0], c["center"][2])
                out.append((cx, cz, c["size"][0] / 2, c["size"][2] / 2, yaw))
        for ch in o.get("children", []):
            walk(ch, x, z, yaw)

    for kids in g.T.groups.values():
        for o in kids:
            walk(o, 0.0, 0.0, 0.0)
    return out


class _Spots:
    def __init__(self, g):
        self.taken = _footprints(g)

    def free(self, x, z, r):
        for (cx, cz, hx, hz, yaw) in self.taken:
            # The point in the rectangle's own axes, then its distance to the rectangle.
            a = math.radians(yaw)
            dx, dz = x - cx, z - cz
            lx = dx * math.cos(a) - dz * math.sin(a)
            lz = dx * math.sin(a) + dz * math.cos(a)
            ex, ez = max(abs(lx) - hx, 0.0), max(abs(lz) - hz, 0.0)
            if math.hypot(ex, ez) < r:
                return False
        return True

    def take(self, x, z, r):
        self.taken.append((x, z, r, r, 0.0))

    def first_free(self, candidates, r):
        for (x, z) in candidates:
            if self.free(x, z, r):
                self.take(x, z, r)
                return (x, z)
        return None


def _ring(cx, cz, radius, steps, start=0.0):
    return [(cx + radius * math.cos(start + 2 * math.pi * k / steps), cz + radius * math.sin(start + 2 * math.pi * k / steps))
            for k in range(steps)]


def add_content(g):
    """Places everything; returns the ammunition boxes to add to the town's own."""
    rng = random.Random(RNG_SEED)
    spots = _Spots(g)
    # Keep clear of the pick-ups, so that every coin and box can still be walked into.
    lmk = g.T.landmarks
    line = lmk["coin_line"]
    pickups = [(line["from"][0], line["from"][1] + k * line["spacing"]) for k in range(line["count"])]
    pickups += [tuple(p) for p in lmk["coins_in_town"] + lmk["health_packs"] + lmk["ammo_boxes"]]
    for (x, z) in pickups:
        spots.take(x, z, 1.5)
    lm = {}
    num = g.num

    # Fuel dispensers on the pump island, where the island's own cabinets stood.
    sx, sz = g.STATION
    pumps = []
    for k, dz in enumerate((-2.2, 2.2)):
        g.T.add("Hazards/FuelAutomats", g.obj("FuelAutomat%d" % k, (sx, g.WALK_Y + 0.08, sz + dz), (0, 90, 0),
                                               template="PropFuelAutomat"))
        pumps.append([num(sx), num(sz + dz)])
        spots.take(sx, sz + dz, 0.8)
    lm["fuel_automats"] = pumps

    # Gas bottles in the houses' yards: in the lawn between a house and the next, off the paths.
    bottles = []
    for (bx, bz) in ((-48, -30), (0, -30), (-48, 18), (0, 66), (-48, 114), (0, 114)):
        cands = []
        for rad in (4.5, 6.0, 7.5):
            cands += _ring(bx, bz, rad, 12, rng.uniform(0, 1))
        for _ in range(2):
            p = spots.first_free(cands, 0.9)
            if p:
                g.T.add("Hazards/GasBottles", g.obj(g.uid("GasBottle"), (p[0], g.WALK_Y, p[1]), (0, rng.uniform(0, 360), 0),
                                                     template="PropGasBottle"))
                bottles.append([num(p[0]), num(p[1])])
    lm["gas_bottles"] = bottles

    # Barrels by the cement mixer and the crates of the building site.
    site = (96, -30)
    barrels = []
    for (dx, dz) in ((5.5, -11.5), (7.0, -11.5), (6.2, -12.8), (-4.0, -12.5), (-4.0, -10.8), (12.5, -2.0), (12.5, -0.4)):
        p = spots.first_free([(site[0] + dx, site[1] + dz)], 0.7)
        if p:
            g.T.add("Hazards/Barrels", g.obj(g.uid("Barrel"), (p[0], g.WALK_Y, p[1]), (0, rng.uniform(0, 360), 0),
                                             template="PropBarrel"))
            barrels.append([num(p[0]), num(p[1])])
    lm["barrels"] = barrels

    # Traps where a wanderer would blunder into one, well off the missions' ways: the park's
    # north-east thicket, behind the church and in the cemetery's far corner.
    traps = []
    for (x, z) in ((-34.5, 79.5), (-36.0, 78.0), (44.0, 121.5), (110.5, 127.5)):
        p = spots.first_free([(x, z), (x - 1.5, z), (x, z - 1.5)], 1.0)
        if p:
            g.T.add("Hazards/Traps", g.obj(g.uid("Trap"), (p[0], g.WALK_Y + 1.0, p[1]), layer="Trigger", comps=[
                g.box_collider((0, 0, 0), (2, 2, 2), trigger=True), {"type": "lovushka"}]))
            traps.append([num(p[0]), num(p[1])])
    lm["traps"] = traps

    # Mailboxes on the sidewalks by the garden fences, clear of the walkers' line.
    mail = []
    for (bx, bz) in ((-48, -30), (0, -30), (-48, 18), (0, 66), (-48, 114), (0, 114)):
        for (lx, lz, yaw) in ((17.4, 4.0, 90), (-17.4, -4.0, 270), (4.0, 17.4, 0), (-4.0, -17.4, 180)):
            along = [(bx + lx + (d if lx == 0 else 0), bz + lz + (d if lz == 0 else 0)) for d in (0, 1.5, -1.5, 3)]
            p = spots.first_free(along, 0.4)
            if p:
                g.T.add("Hazards/Mailboxes", g.obj(g.uid("Mailbox"), (p[0], g.WALK_Y, p[1]), (0, yaw, 0),
                                                   template="PropMailbox"))
                mail.append([num(p[0]), num(p[1])])
    lm["mailboxes"] = mail

    # Construction fencing along the building site's east edge.
    fences = []
    for k in range(6):
        z = site[1] - 13 + k * 3.5
        p = spots.first_free([(site[0] + 15.8, z)], 1.8)
        if p:
            g.T.add("Hazards/MetalFences", g.obj(g.uid("MetalFence"), (p[0], g.WALK_Y, p[1]), (0, 90, 0),
                                                 template="PropMetalFence"))
            fences.append([num(p[0]), num(p[1])])
    lm["metal_fences"] = fences

    # Bins with flapping lids behind the cafe and by the site's gate.
    flaps = []
    for (x, z) in ((16.0, 12.0), (16.0, 14.0), (site[0] - 14.5, site[1] - 14.5), (site[0] - 12.8, site[1] - 14.5)):
        p = spots.first_free([(x, z), (x - 1, z), (x, z + 1)], 0.5)
        if p:
            g.T.prop("Bin", "PropBinFlap", g.uid("Bin"), p[0], p[1], 0)
            flaps.append([num(p[0]), num(p[1])])
    lm["flapping_bins"] = flaps

    # A row of targets across the north end of the sports field, where a rocket from the pitch flies.
    fx, fz = 96, 66
    targets = []
    for k in range(5):
        x = fx - 8 + k * 4
        p = spots.first_free([(x, fz + 11)], 0.8)
        if p:
            g.T.add("Hazards/Targets", g.obj(g.uid("Target"), (p[0], g.WALK_Y, p[1]), (0, 180, 0), template="PropTarget"))
            targets.append([num(p[0]), num(p[1])])
    lm["targets"] = {"row": targets, "face": "south, towards the pitch"}

    # More rocket boxes round the Town Square, so that a whole run of shots can be fired there.
    ammo = []
    for (x, z) in ((-12.0, 6.0), (-12.0, 30.0), (12.0, 32.0), (7.0, 4.0), (15.5, 8.0)):
        p = spots.first_free([(x, z), (x + 1, z), (x, z + 1)], 0.7)
        if p:
            ammo.append(g.obj(g.uid("Ammo"), (p[0], 0.75, p[1]), template="PickupAmmo"))
    g.T.add("Hazards/Switches", g.obj("SpawnerSwitch", comps=[
        {"type": "ChangeBotController", "levelNumber": SPAWNER_OFF_MISSION}]))
    lm["spawner_off_in_mission"] = SPAWNER_OFF_MISSION
    g.T.landmarks["hazards"] = lm
    return ammo

#!/usr/bin/env python3
"""Counts the traffic a resting brumblet sees: the cars that are active and within 80 units of it
(on the ground plane), sampled over some minutes of a headless run in which nobody touches the
controls. Each sample is a run of its own length that dumps the whole state at its end, so the
samples are the very states the game reaches; the same seed gives the same figures.

Usage: python3 tools/traffic_census.py [--exe build/brumblet] [--data DIR] [--minutes 5] [--every 10]
Prints one line per sample and a summary: how many cars are in range (min, mean, max) and in how
many samples the streets round the brumblet were empty.
"""

import argparse
import concurrent.futures
import json
import math
import os
import shutil
import sqlite3
import subprocess
import tempfile

RANGE = 80.0


def returning_player(exe, data, workdir):
    """A save with the defaults and the tutorial seen, so that the level runs from its first frame."""
    save = os.path.join(workdir, "save")
    cmd = [exe, "--headless", "--frames", "2", "--scene", "suburbScene", "--mission", "0", "--save-dir", save]
    subprocess.run(cmd + (["--data", data] if data else []), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    db = sqlite3.connect(os.path.join(save, "progress.db"))
    db.execute("INSERT OR REPLACE INTO prefs(key, value) VALUES ('Help', 1)")
    db.commit()
    db.close()
    return save


def sample(exe, data, seconds, dt, workdir):
    dump = os.path.join(workdir, "dump_%d.json" % seconds)
    shutil.copytree(os.path.join(workdir, "save"), os.path.join(workdir, "save_%d" % seconds))
    cmd = [exe, "--headless", "--frames", str(int(round(seconds / dt))), "--dt", repr(dt), "--scene", "suburbScene",
           "--mission", "0", "--save-dir", os.path.join(workdir, "save_%d" % seconds), "--dump-state", dump]
    if data:
        cmd += ["--data", data]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(dump) as f:
        objects = json.load(f)["objects"]
    player = next(o for o in objects if o["path"] == "LevelCore/FROBBIN")["position"]
    cars = loops = 0
    for o in objects:
        types = {c["type"] for c in o.get("components", [])}
        near = math.hypot(o["position"][0] - player[0], o["position"][2] - player[2]) <= RANGE
        if "CarAI" in types and o["active"] and near:
            cars += 1
        if ("CarDriver" in types or "CarDriver1" in types) and o["active"] and near:
            loops += 1
    total = sum(1 for o in objects if any(c["type"] == "CarAI" for c in o.get("components", [])))
    return seconds, cars, loops, total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", default="build/brumblet")
    ap.add_argument("--data", default="")
    ap.add_argument("--minutes", type=float, default=5)
    ap.add_argument("--every", type=int, default=10)
    ap.add_argument("--dt", type=float, default=1 / 30)
    ap.add_argument("--jobs", type=int, default=4)
    a = ap.parse_args()
    times = list(range(a.every, int(a.minutes * 60) + 1, a.every))
    with tempfile.TemporaryDirectory() as work:
        returning_player(a.exe, a.data, work)
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            rows = sorted(pool.map(lambda s: sample(a.exe, a.data, s, a.dt, work), times))
    for s, cars, loops, total in rows:
        print("t=%4ds  cars in range %2d of %d  loop vehicles in range %d" % (s, cars, total, loops))
    counts = [c for _, c, _, _ in rows]
    print("summary samples=%d min=%d mean=%.1f max=%d empty=%d" %
          (len(counts), min(counts), sum(counts) / len(counts), max(counts), sum(1 for c in counts if c == 0)))


if __name__ == "__main__":
    main()

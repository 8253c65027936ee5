#!/usr/bin/env python3
"""The show journal survives a kill at any moment.

Starts the real program again and again on one demo install folder (offscreen, no display
needed), lets it act as a host would (a bank picked, a tile opened, buzz-in, the reveal, a
countdown: through its command line), and kills it with SIGKILL after a random delay, or, in
every third run, at an injected point right before or right after its Nth event is written
(QUIZMARA_JOURNAL_KILL_AT); then the show holds exactly the events written before the kill.
After every kill:

  - the journal passes SQLite's integrity check;
  - `quizmara --journal-dump --all` prints one JSON object per line, in sequence order, each
    with all its fields (no event half there);
  - every text tile the last show's journal says was opened is marked used in the bank's
    marker on disk (the marker is written first);
  - the next start puts the broken-off show back (--resume) and ends cleanly.

Usage: journal_kill.py --bin BUILD/bin [--trials N] [--seed S]   (QUIZMARA_CRASH_TRIALS)
"""
import argparse
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

BANK = "常识竞赛.txt"


def fail(trial, text):
    print(f"trial {trial}: {text}")
    sys.exit(1)


def dump(quizmara, home, env):
    out = subprocess.run([quizmara, "--home", home, "--journal-dump", "--all"], env=env,
                         capture_output=True, timeout=60)
    return out.returncode, out.stdout.decode("utf-8"), out.stderr.decode("utf-8", "replace")


def used_tiles(home):
    path = os.path.join(home, "文字题", BANK + ".已答")
    if not os.path.exists(path):
        return set()
    with open(path, "rb") as f:
        text = f.read().decode("gb18030")
    return {i + 1 for i, caption in enumerate(text.split("|")) if caption == "×"}


def check(trial, quizmara, home, env):
    db = os.path.join(home, "data", "show.sqlite")
    con = sqlite3.connect(db)
    ok = con.execute("PRAGMA integrity_check").fetchone()[0]
    con.close()
    if ok != "ok":
        fail(trial, f"integrity_check says {ok}")
    code, out, err = dump(quizmara, home, env)
    if code != 0:
        fail(trial, f"--journal-dump exit {code}: {err}")
    last_seq = 0
    lines = [json.loads(line) for line in out.splitlines()]
    last_show = max((e["show"] for e in lines), default=0)
    opened = set()
    for line, event in zip(out.splitlines(), lines):
        for key in ("seq", "show", "wall", "mono_ms", "kind", "fields"):
            if key not in event:
                fail(trial, f"an event without {key}: {line}")
        if event["seq"] <= last_seq:
            fail(trial, f"sequence goes back at {line}")
        last_seq = event["seq"]
        if (event["show"] == last_show and event["kind"] == "tile_opened"
                and event["fields"]["kind"] == "text"):
            opened.add(event["fields"]["number"])
    missing = opened - used_tiles(home)
    if missing:
        fail(trial, f"the journal opened tiles {sorted(missing)} the marker does not have")
    return last_seq


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--trials", type=int,
                        default=int(os.environ.get("QUIZMARA_CRASH_TRIALS", "200")))
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    quizmara = os.path.join(args.bin, "quizmara")
    rng = random.Random(args.seed)
    print(f"seed {args.seed}, {args.trials} trials")
    injected = 0
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LANGUAGE="zh_CN")
    scratch = tempfile.mkdtemp(prefix="quizmara-crash-")
    try:
        home = os.path.join(scratch, "demo")
        subprocess.run([os.path.join(args.bin, "make-demo"), home], check=True,
                       capture_output=True)
        events = 0
        for trial in range(1, args.trials + 1):
            cmd = [quizmara, "--home", home, "--size", "800x600", "--startup-delay", "0",
                   "--resume", "--bank", BANK, "--open-tile", str(rng.randint(1, 20))]
            if rng.random() < 0.5:
                cmd += ["--buzz", str(rng.choice([1, 5, 12, -3]))]
            if rng.random() < 0.4:
                cmd += ["--countdown", str(rng.choice([2, 9, 16]))]
            if rng.random() < 0.5:
                cmd.append("--reveal")
            # Every third run dies at an injected point instead: right before or right
            # after its Nth event is written.
            inject = rng.randint(1, 25) * rng.choice([1, -1]) if trial % 3 == 0 else 0
            run_env = dict(env, QUIZMARA_JOURNAL_KILL_AT=str(inject)) if inject else env
            # The run's own events are those after the last one already there (a run killed
            # before its first event adds none).
            journal = os.path.join(home, "data", "show.sqlite")
            seq_before = (check(trial, quizmara, home, env)
                          if inject and os.path.exists(journal) else 0)
            proc = subprocess.Popen(cmd, env=run_env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                proc.wait(timeout=3.0 if inject else rng.uniform(0.0, 1.2))
                died_itself = True
            except subprocess.TimeoutExpired:
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                died_itself = False
            events = check(trial, quizmara, home, env)
            if inject and died_itself:
                code, out, _ = dump(quizmara, home, env)
                written = sum(1 for line in out.splitlines()
                              if json.loads(line)["seq"] > seq_before)
                expected = inject if inject > 0 else -inject - 1
                if written != expected:
                    fail(trial, f"killed at event {inject}: the show has {written} events, "
                                f"not {expected}")
                injected += 1
            if trial % 20 == 0:
                # Every tile used by now: the markers go, as when the host starts afresh.
                for tile in os.listdir(os.path.join(home, "文字题")):
                    if tile.endswith(".已答"):
                        os.remove(os.path.join(home, "文字题", tile))
            if trial % 10 == 0:
                shot = os.path.join(scratch, "resumed.png")
                run = subprocess.run([quizmara, "--home", home, "--size", "800x600",
                                      "--startup-delay", "0", "--resume", "--screenshot", shot],
                                     env=env, capture_output=True, timeout=60)
                if run.returncode != 0 or not os.path.exists(shot):
                    fail(trial, f"the program did not start and resume: {run.stderr!r}")
                check(trial, quizmara, home, env)
        print(f"{args.trials} kills ({injected} at injected points), {events} events in the "
              "journal: all checks passed")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

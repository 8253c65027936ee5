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

Further sections (--section), each a test of its own so that they run side by side:

  resume  kills during the resume question and in the first second of a resumed start
          (at random moments and at injected points), one to three in a row; the show that
          broke off is still the one offered: the next start puts its page back.
  race    tiles clicked (xdotool, on a virtual display) all through a resumed start: the
          program never dies on its own, and the page comes back.
  disk    a small tmpfs (mounted by the test, as root) holds the data folder and is filled
          during a show, then freed: the journal catches up and nothing appended after the
          failure is lost; without freeing, the events held in memory are what a kill loses.
  stop    SIGTERM ends the show cleanly; a second copy on the same folder is refused.

Usage: journal_kill.py --bin BUILD/bin [--section S] [--trials N] [--seed S]
       (QUIZMARA_CRASH_TRIALS for the kills, QUIZMARA_RESUME_TRIALS for resume and race)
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
    parser.add_argument("--section", default="kills",
                        choices=["kills", "resume", "race", "disk", "stop"])
    parser.add_argument("--trials", type=int, default=None)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    if args.section != "kills":
        return SECTIONS[args.section](args)
    if args.trials is None:
        args.trials = int(os.environ.get("QUIZMARA_CRASH_TRIALS", "200"))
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



# --- the further sections -----------------------------------------------------------------

def events_of(quizmara, home, env, trial="-"):
    code, out, err = dump(quizmara, home, env)
    if code != 0:
        fail(trial, f"--journal-dump exit {code}: {err}")
    return [json.loads(line) for line in out.splitlines()]


def last_show_events(quizmara, home, env, trial="-"):
    events = events_of(quizmara, home, env, trial)
    last = max((e["show"] for e in events), default=0)
    return [e for e in events if e["show"] == last]


def run_and_kill(cmd, env, after):
    """Starts cmd and kills it with SIGKILL after `after` seconds; True when it died by
    itself first (an injected kill point, or a crash)."""
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        proc.wait(timeout=after)
        return True, proc.returncode, proc.stderr.read().decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        return False, proc.returncode, ""


def wait_for(predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def open_tile_and_break(quizmara, home, env, tile, extra_env=None, trial="-"):
    """A resumed start that goes on to open `tile`, killed once the tile is marked used
    (the marker is written before the journal hears of it): the broken show for the next
    check. Returns the events of its show."""
    cmd = [quizmara, "--home", home, "--size", "800x600", "--startup-delay", "0", "--resume",
           "--bank", BANK, "--open-tile", str(tile)]
    proc = subprocess.Popen(cmd, env=dict(env, **(extra_env or {})),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    opened = wait_for(lambda: tile in used_tiles(home) or proc.poll() is not None, 60)
    time.sleep(0.3)  # the writer thread commits the event a moment after
    if proc.poll() is not None:
        fail(trial, f"the program ended by itself (exit {proc.returncode}) opening tile {tile}")
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    if not opened:
        fail(trial, f"tile {tile} was never opened")
    return last_show_events(quizmara, home, env, trial)


def open_page(events):
    """The text tile whose page the show's journal last has open (None: no page)."""
    page = None
    for e in events:
        if e["kind"] == "tile_opened":
            page = e["fields"]["number"] if e["fields"]["kind"] == "text" else None
        elif e["kind"] == "show_resumed":
            page = e["fields"]["tile"]
        elif e["kind"] == "page_closed":
            page = None
    return page


def free_tile(home, rng):
    unused = sorted(set(range(1, 21)) - used_tiles(home))
    if len(unused) < 2:
        marker = os.path.join(home, "文字题", BANK + ".已答")
        if os.path.exists(marker):
            os.remove(marker)
        unused = list(range(1, 21))
    return rng.choice(unused)


def demo_home(args, scratch):
    home = os.path.join(scratch, "demo")
    subprocess.run([os.path.join(args.bin, "make-demo"), home], check=True, capture_output=True)
    return home


def section_resume(args):
    """Kills during the resume question and the first second of a resumed start: the show
    that broke off stays the one offered, however many starts break in between."""
    trials = args.trials or int(os.environ.get("QUIZMARA_RESUME_TRIALS", "50"))
    rng = random.Random(args.seed)
    print(f"resume: seed {args.seed}, {trials} trials")
    quizmara = os.path.join(args.bin, "quizmara")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LANGUAGE="zh_CN")
    scratch = tempfile.mkdtemp(prefix="quizmara-crash-resume-")
    kinds = {"question": 0, "resumed": 0, "injected": 0}
    try:
        home = demo_home(args, scratch)
        expected = open_page(open_tile_and_break(quizmara, home, env, free_tile(home, rng)))
        for trial in range(1, trials + 1):
            for _ in range(rng.randint(1, 3)):
                kind = rng.choice(list(kinds))
                kinds[kind] += 1
                base = [quizmara, "--home", home, "--size", "800x600", "--startup-delay", "0"]
                if kind == "question":
                    # The resume question is up (offscreen, nobody answers it).
                    run_and_kill(base, env, rng.uniform(0.1, 1.5))
                elif kind == "resumed":
                    run_and_kill(base + ["--resume"], env, rng.uniform(0.0, 1.0))
                else:
                    # Right before or after one of the resumed start's first events.
                    point = rng.randint(1, 8) * rng.choice([1, -1])
                    died, code, _ = run_and_kill(
                        base + ["--resume"], dict(env, QUIZMARA_JOURNAL_KILL_AT=str(point)), 5)
                    if died and code != -signal.SIGKILL:
                        fail(trial, f"the resumed start ended with {code}, not the kill")
                check(trial, quizmara, home, env)
            # The next start puts tile `expected`'s page back, then opens another tile.
            tile = free_tile(home, rng)
            events = open_tile_and_break(quizmara, home, env, tile, trial=trial)
            seen = [e["kind"] for e in events]
            if "resume_decided" not in seen:
                # Killed before its writer had the resume on disk (a loaded disk): this
                # start took nothing over, and the same page is owed next time.
                continue
            resumed = [e["fields"]["tile"] for e in events if e["kind"] == "show_resumed"]
            if resumed != ([] if expected is None else [expected]):
                fail(trial, f"expected tile {expected}'s page back, the show put back "
                            f"{resumed}: {seen}")
            # What this show owes the next start: the page its journal last has open (the
            # tile just opened, unless the kill came before that event was written).
            owed = open_page(events)
            if owed not in (tile, expected, None):
                fail(trial, f"the show's journal ends on tile {owed}'s page, "
                            f"neither {expected} nor {tile}")
            expected = owed
        print(f"resume: {trials} trials ({kinds}): every broken show was offered and came back")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def section_race(args):
    """Tiles clicked all through a resumed start, on a real (virtual) display."""
    trials = args.trials or int(os.environ.get("QUIZMARA_RESUME_TRIALS", "50"))
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("race: skipped: Xvfb and xdotool are needed")
        return
    rng = random.Random(args.seed)
    print(f"race: seed {args.seed}, {trials} trials")
    quizmara = os.path.join(args.bin, "quizmara")
    scratch = tempfile.mkdtemp(prefix="quizmara-crash-race-")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, LANGUAGE="zh_CN")
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    offscreen = dict(env, QT_QPA_PLATFORM="offscreen")
    clicks = 0
    try:
        home = demo_home(args, scratch)
        open_tile_and_break(quizmara, home, offscreen, free_tile(home, rng))
        # Where the tiles of a 5 x 4 board lie on an 800 x 600 window at the top left.
        spots = [(80 + 160 * c, 75 + 150 * r) for c in range(5) for r in range(4)]
        for trial in range(1, trials + 1):
            if rng.random() < 0.2:
                free_tile(home, rng)  # now and then a board with every tile open again
            cmd = [quizmara, "--home", home, "--size", "800x600", "--startup-delay", "0",
                   "--resume"]
            proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            end = time.monotonic() + rng.uniform(0.8, 1.6)
            while time.monotonic() < end and proc.poll() is None:
                line = []
                for x, y in rng.sample(spots, 6):
                    line += ["mousemove", str(x), str(y), "click", "1"]
                subprocess.run(["xdotool"] + line, env=env, capture_output=True)
                clicks += 6
            if proc.poll() is not None:
                err = proc.stderr.read().decode("utf-8", "replace")
                fail(trial, f"the program died during the resumed start (exit "
                            f"{proc.returncode}): {err[-2000:]}")
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            check(trial, quizmara, home, offscreen)
            if not any(e["kind"] == "resume_started"
                       for e in last_show_events(quizmara, home, offscreen, trial)):
                # Killed before it got to the resume: the next trial offers the same show.
                continue
        print(f"race: {trials} resumed starts under {clicks} clicks: no crash")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


def fill(folder):
    """Fills the file system of `folder` to the last byte; returns the filler's path."""
    path = os.path.join(folder, "filler")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for size in (65536, 4096, 1):
            block = b"\0" * size
            try:
                while True:
                    os.write(fd, block)
            except OSError:
                pass
    finally:
        os.close(fd)
    return path


def section_disk(args):
    """The data folder on a small tmpfs, filled during a show and then freed."""
    if os.geteuid() != 0 or not shutil.which("mount"):
        print("disk: skipped: mounting a small tmpfs needs root")
        return
    quizmara = os.path.join(args.bin, "quizmara")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LANGUAGE="zh_CN")
    scratch = tempfile.mkdtemp(prefix="quizmara-crash-disk-")
    home = demo_home(args, scratch)
    data = os.path.join(home, "data")
    kept = os.path.join(scratch, "data-files")
    shutil.copytree(data, kept)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", data],
                             capture_output=True)
    if mounted.returncode != 0:
        shutil.rmtree(scratch, ignore_errors=True)
        print(f"disk: skipped: cannot mount a tmpfs here: {mounted.stderr.decode().strip()}")
        return
    proc = None
    try:
        for phase, free in (("kept full", False), ("freed", True)):
            for name in os.listdir(data):
                os.remove(os.path.join(data, name))
            for name in os.listdir(kept):
                if not name.startswith("show.sqlite"):
                    shutil.copy(os.path.join(kept, name), data)
            marker = os.path.join(home, "文字题", BANK + ".已答")
            if os.path.exists(marker):
                os.remove(marker)
            # The countdown was started 11 of its 15 seconds ago: it runs out 4 s into the
            # show, while the disk is full.
            cmd = [quizmara, "--home", home, "--size", "800x600", "--startup-delay", "0",
                   "--bank", BANK, "--open-tile", "3", "--countdown", "11"]
            proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            if not wait_for(lambda: 3 in used_tiles(home), 30):
                proc.kill()
                fail(phase, "tile 3 was never opened")
            time.sleep(0.5)
            filler = fill(data)
            time.sleep(5.5)  # the countdown ran out (and its cue played) on a full disk
            if free:
                os.remove(filler)
                time.sleep(4.5)  # the writer tries again every few seconds
            if proc.poll() is not None:
                fail(phase, f"the program ended on a full disk (exit {proc.returncode})")
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            if not free:
                os.remove(filler)
            check(phase, quizmara, home, env)
            kinds = [e["kind"] for e in last_show_events(quizmara, home, env, phase)]
            if "tile_opened" not in kinds:
                fail(phase, f"the show's start is missing: {kinds}")
            timed_out = "countdown_time_up" in kinds
            if free and not timed_out:
                fail(phase, f"the time-up given on the full disk was lost: {kinds}")
            if not free and timed_out:
                fail(phase, "the disk never filled: the time-up was written while it was full")
        print("disk: a full disk held the show's events in memory; once freed, all were written")
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
            proc.wait()
        subprocess.run(["umount", data], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)


def section_stop(args):
    """SIGTERM is a clean end; a second copy on the same folder is refused."""
    quizmara = os.path.join(args.bin, "quizmara")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LANGUAGE="zh_CN")
    scratch = tempfile.mkdtemp(prefix="quizmara-crash-stop-")
    try:
        home = demo_home(args, scratch)
        cmd = [quizmara, "--home", home, "--size", "800x600", "--startup-delay", "0",
               "--bank", BANK, "--open-tile", "2"]
        first = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        if not wait_for(lambda: 2 in used_tiles(home), 30):
            first.kill()
            fail("stop", "tile 2 was never opened")
        marker = os.path.join(home, "文字题", BANK + ".已答")
        with open(marker, "rb") as f:
            before = f.read()
        try:
            second = subprocess.run(cmd[:-2] + ["--open-tile", "5"], env=env,
                                    capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            first.kill()
            fail("stop", "a second copy on the same folder started and kept running")
        err = second.stderr.decode("utf-8", "replace")
        if second.returncode != 3 or home not in err:
            fail("stop", f"a second copy was not refused naming {home}: exit "
                         f"{second.returncode}, {err!r}")
        with open(marker, "rb") as f:
            if f.read() != before:
                fail("stop", "the refused copy wrote the used-tile marks")
        first.send_signal(signal.SIGTERM)
        code = first.wait(timeout=30)
        if code != 0:
            fail("stop", f"SIGTERM: exit {code}")
        events = last_show_events(quizmara, home, env, "stop")
        if not events or events[-1]["kind"] != "show_ended":
            fail("stop", f"SIGTERM left no clean end: {[e['kind'] for e in events][-3:]}")
        # SIGTERM while the resume question is up answers nothing: the broken show is
        # offered again at the next start.
        broken = subprocess.Popen(cmd[:-2] + ["--open-tile", "5"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: 5 in used_tiles(home) or broken.poll() is not None, 30):
            broken.kill()
            fail("stop", "tile 5 was never opened")
        time.sleep(0.5)
        broken.kill()
        broken.wait()
        asking = subprocess.Popen(cmd[:7], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        time.sleep(2.0)  # up to the question (offscreen: nobody answers it)
        asking.send_signal(signal.SIGTERM)
        if asking.wait(timeout=30) != 0:
            fail("stop", f"SIGTERM at the resume question: exit {asking.returncode}")
        shot = os.path.join(scratch, "resumed.png")
        run = subprocess.run(cmd[:7] + ["--resume", "--screenshot", shot], env=env,
                             capture_output=True, timeout=60)
        resumed = [e["fields"]["tile"] for e in last_show_events(quizmara, home, env, "stop")
                   if e["kind"] == "show_resumed"]
        if run.returncode != 0 or resumed != [5]:
            fail("stop", f"after SIGTERM at the question the broken show was not offered "
                         f"again: exit {run.returncode}, put back {resumed}")
        print("stop: SIGTERM ended the show cleanly; a second copy was refused; SIGTERM at "
              "the resume question left the broken show on offer")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


SECTIONS = {"resume": section_resume, "race": section_race, "disk": section_disk,
            "stop": section_stop}

if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end scenarios: the real quizmara on a virtual X display (Xvfb with openbox),
driven like a host with real mouse clicks and key presses through xdotool.

    quizmara_e2e.py --bin BUILD/bin SCENARIO

What the program did is read from three places: the cue log it writes when
QUIZMARA_CUE_LOG names a file, the answered marker in the install folder, and the
screen itself (window titles, pixels, and OCR with tesseract's chi_sim model).

Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, openbox, xdotool ...).
A scenario named in QUIZMARA_E2E_PENDING still shows a known defect: when it does, it
prints "KNOWN DEFECT" and exits 0; once it passes it fails with a note to take it off
that list. QUIZMARA_E2E_STRICT=1 ignores the list. QUIZMARA_E2E_KEEP=1 keeps the
scratch folder (demo install, screenshots, logs) of every run, not only of failures.
"""

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
SCREEN_W, SCREEN_H = 1280, 800
SCENARIO_SECONDS = 110  # ctest's own timeout is above this, so the cleanup always runs

DEMO_BANK = "常识竞赛.txt"
ANSWER_WORDS = ("正确答案", "正确答", "确答案")  # OCR may lose one character at an edge
PAGE_TITLE = re.compile(r"^第(\d+)答题：$")


class Skip(Exception):
    """The machine cannot run the scenario (a tool is missing or cannot start)."""


class Broken(Exception):
    """The scenario could not be carried out, or a check of the harness itself failed."""


class Defect(Exception):
    """The program did what the scenario says it must not."""


def say(text):
    print(text, flush=True)


def evidence(title, lines):
    say(f"  {title}:")
    shown = list(lines)
    if not shown:
        say("    (nothing)")
    for line in shown:
        say(f"    {line}")


def wait_for(condition, timeout, what=None, interval=0.1):
    """Polls condition() until it returns something true, for at most timeout seconds.
    Returns that value; on timeout raises Broken naming `what`, or returns None when no
    `what` is given (the caller then judges the absence)."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            if what:
                raise Broken(f"timed out after {timeout:g} s waiting for {what}")
            return None
        time.sleep(interval)


def _die_with_parent():
    # Children are killed with this script even if ctest kills it outright.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except Exception:
        pass


# --- screenshots -------------------------------------------------------------------


class Image:
    """A binary PPM (P6) screenshot."""

    def __init__(self, data):
        tokens, pos = [], 0
        while len(tokens) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            tokens.append(data[start:pos])
        if tokens[0] != b"P6" or int(tokens[3]) != 255:
            raise Broken("the screenshot is not an 8-bit binary PPM")
        self.w, self.h = int(tokens[1]), int(tokens[2])
        self.px = data[pos + 1:pos + 1 + 3 * self.w * self.h]
        self.raw = data

    def rgb(self, x, y):
        i = 3 * (y * self.w + x)
        return self.px[i], self.px[i + 1], self.px[i + 2]

    def runs(self, y, test, min_len):
        """Runs [x0, x1) of pixels of row y that pass test(r, g, b), at least min_len long."""
        row = self.px[3 * y * self.w:3 * (y + 1) * self.w]
        found, start = [], None
        for x in range(self.w + 1):
            ok = x < self.w and test(row[3 * x], row[3 * x + 1], row[3 * x + 2])
            if ok and start is None:
                start = x
            elif not ok and start is not None:
                if x - start >= min_len:
                    found.append((start, x))
                start = None
        return found

    def crop_ppm(self, x0, y0, x1, y1):
        out = [f"P6\n{x1 - x0} {y1 - y0}\n255\n".encode()]
        for y in range(y0, y1):
            out.append(self.px[3 * (y * self.w + x0):3 * (y * self.w + x1)])
        return b"".join(out)


def tile_colour(r, g, b):
    # The unanswered tile picture is golden with white numbers; the main background is
    # dark blue, the menu bar light grey.
    return (r >= 200 and g >= 120 and b <= r - 10) or (r >= 250 and g >= 250 and b >= 250)


def page_yellow(r, g, b):
    # The question page's buttons have a pure yellow face.
    return r == 255 and g == 255 and b == 0


def first_tile_row(img, columns):
    """Centres of the tiles of the board's first row, left to right, or None while the
    screen does not show a board of `columns` columns."""
    for y in range(img.h // 2):
        runs = img.runs(y, tile_colour, 12)
        # The title and menu bars, and rows through the numbers, give other runs.
        if len(runs) != columns:
            continue
        widths = [x1 - x0 for x0, x1 in runs]
        if min(widths) < 0.7 * max(widths):
            continue
        # Measure the height at the left edge of the first tile, clear of its number.
        x = runs[0][0] + 3
        y1 = y
        while y1 + 1 < img.h and tile_colour(*img.rgb(x, y1 + 1)):
            y1 += 1
        if y1 - y < 10:
            continue
        cy = (y + y1) // 2
        return [((x0 + x1) // 2, cy) for x0, x1 in runs]
    return None


PAGE_BUTTONS = ("准备抢答", "开始计时", "答案", "关闭")


def page_buttons(img):
    """The question page's buttons by caption, with their centres and the top of the
    row, found as the yellow faces at the bottom right; None while they do not show."""
    def yellow_runs(y):
        return [r for r in img.runs(y, page_yellow, 40) if r[0] > img.w // 3]

    for bottom in range(img.h - 1, img.h // 2, -1):
        if not yellow_runs(bottom):
            continue
        # The focused button has a thicker border, so its face ends a little higher: take
        # the first row, a few pixels up from the lowest yellow, that crosses all faces.
        rows = [(y, yellow_runs(y)) for y in range(bottom, bottom - 8, -1)]
        y, runs = max(rows, key=lambda row: (len(row[1]) <= 4, len(row[1]), row[0]))
        if len(runs) < 3:
            return None
        x = runs[-1][0] + 2
        top = y
        while top > 0 and page_yellow(*img.rgb(x, top - 1)):
            top -= 1
        if y - top < 15:
            return None
        names = PAGE_BUTTONS[-len(runs):] if len(runs) <= 4 else None
        if not names:
            return None
        cy = (top + y) // 2
        found = {name: ((x0 + x1) // 2, cy) for name, (x0, x1) in zip(names, runs)}
        found["top"] = top
        return found
    return None


# --- the desktop and the program -----------------------------------------------------


def read_display_number(r, server, timeout):
    """The display number an X server started with -displayfd writes to the pipe r once it
    accepts clients (r is closed here); None when it does not within timeout seconds."""
    number = b""
    end = time.monotonic() + timeout
    while not number.endswith(b"\n") and time.monotonic() < end and server.poll() is None:
        ready, _, _ = select.select([r], [], [], 0.2)
        if ready:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
    os.close(r)
    return number.strip().decode() if number.strip().isdigit() else None


class Desktop:
    def __init__(self, bindir, scratch):
        self.bindir = bindir
        self.scratch = scratch
        self.procs = []
        self.display = None
        self.program = None
        self.shots = 0
        self.env = dict(os.environ)
        # The program's own language whatever the machine's: the scenarios read Chinese.
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", LANGUAGE="zh_CN",
                        XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                        XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                        XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"))
        for d in ("config", "cache", "runtime"):
            os.makedirs(os.path.join(scratch, d), mode=0o700, exist_ok=True)

    def spawn(self, cmd, log_name, env=None, **kw):
        log = open(os.path.join(self.scratch, log_name), "wb")
        p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                             env=env or self.env, preexec_fn=_die_with_parent, **kw)
        log.close()
        self.procs.append(p)
        return p

    def start(self):
        for tool, package in (("Xvfb", "xvfb"), ("openbox", "openbox"), ("xdotool", "xdotool"),
                              ("xprop", "x11-utils"), ("import", "imagemagick")):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed (Debian package {package})")
        # Xvfb picks a free display itself and writes its number once it accepts clients.
        r, w = os.pipe()
        xvfb = self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0",
                           f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp", "-noreset"],
                          "xvfb.log", pass_fds=(w,))
        os.close(w)
        number = read_display_number(r, xvfb, 15)
        if not number:
            raise Skip("Xvfb did not start: " + self.tail("xvfb.log"))
        self.display = ":" + number
        self.env["DISPLAY"] = self.display

        wm = self.spawn(["openbox", "--sm-disable"], "openbox.log")

        def wm_running():
            if wm.poll() is not None:
                raise Skip("openbox did not start: " + self.tail("openbox.log"))
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            return "window id" in out

        if not wait_for(wm_running, 15):
            raise Skip("openbox did not take over the display")
        if not self.run(["xdotool", "getmouselocation"], check=False):
            raise Skip("xdotool cannot reach the display")
        say(f"  display {self.display} with openbox is up")

    def tail(self, log_name, lines=12):
        try:
            with open(os.path.join(self.scratch, log_name), "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError:
            return ""
        return " | ".join(text.strip().splitlines()[-lines:])

    def run(self, cmd, check=True, timeout=20, data=False):
        try:
            p = subprocess.run(cmd, env=self.env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Broken(f"{' '.join(cmd)} did not finish within {timeout} s")
        if check and p.returncode != 0:
            raise Broken(f"{' '.join(cmd)} failed: {p.stderr.decode('utf-8', 'replace').strip()}")
        return p.stdout if data else p.stdout.decode("utf-8", "replace")

    def cleanup(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(timeout=5)

    # X helpers

    def xdo(self, *args):
        return self.run(["xdotool", *map(str, args)])

    def windows(self):
        """Visible top-level windows: {id: title}."""
        self.check_program()
        ids = self.run(["xdotool", "search", "--onlyvisible", "--name", "."], check=False).split()
        found = {}
        for wid in ids:
            name = self.run(["xdotool", "getwindowname", wid], check=False).rstrip("\n")
            if name:
                found[wid] = name
        return found

    def pages(self):
        """Open question pages: {tile number: window id}."""
        found = {}
        for wid, name in self.windows().items():
            m = PAGE_TITLE.match(name)
            if m:
                found[int(m.group(1))] = wid
        return found

    def screenshot(self, keep_as=None):
        data = self.run(["import", "-window", "root", "-depth", "8", "ppm:-"], data=True, timeout=30)
        if keep_as:
            self.shots += 1
            with open(os.path.join(self.scratch, f"{self.shots:02d}-{keep_as}.ppm"), "wb") as f:
                f.write(data)
        return Image(data)

    def click(self, point, repeat=1, delay_ms=100):
        x, y = point
        self.xdo("mousemove", "--sync", x, y, "click", "--repeat", repeat, "--delay", delay_ms, 1)

    def key(self, *keys):
        self.xdo("key", *keys)

    def activate(self, wid):
        self.xdo("windowactivate", "--sync", wid)

    def ocr(self, img, box, name, lang="chi_sim"):
        """Text tesseract reads in box (x0, y0, x1, y1), with all white space removed."""
        path = os.path.join(self.scratch, f"ocr-{name}.ppm")
        with open(path, "wb") as f:
            f.write(img.crop_ppm(*box))
        env = dict(self.env, OMP_THREAD_LIMIT="1")
        p = subprocess.run(["tesseract", path, "stdout", "-l", lang, "--psm", "6"],
                           env=env, capture_output=True, timeout=60)
        if p.returncode != 0:
            raise Broken("tesseract failed: " + p.stderr.decode("utf-8", "replace").strip())
        return re.sub(r"\s+", "", p.stdout.decode("utf-8", "replace"))

    # the program

    def make_demo(self, settings, extra_bank=None):
        """Lays out a demo install folder, writes settings files (data/NAME holding the
        value as plain text without a line end) and optionally another text bank."""
        home = os.path.join(self.scratch, "demo")
        env = dict(self.env, QT_QPA_PLATFORM="offscreen")
        p = subprocess.run([os.path.join(self.bindir, "make-demo"), home], env=env,
                           capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        if p.returncode != 0:
            raise Broken("make-demo failed: " + (p.stdout + p.stderr).decode("utf-8", "replace"))
        for name, value in settings.items():
            with open(os.path.join(home, "data", name), "wb") as f:
                f.write(str(value).encode("ascii"))
        if extra_bank:
            name, rows = extra_bank
            text = "\r\n".join("\t".join(row) for row in rows)
            with open(os.path.join(home, "文字题", name), "wb") as f:
                f.write(text.encode("gb18030"))
        self.home = home
        return home

    def start_program(self, bank, columns):
        """Starts quizmara on the demo folder with `bank` picked; returns the centres of
        the tiles of the board's first row once the board shows."""
        self.cue_log = CueLog(os.path.join(self.scratch, "cues.log"))
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QUIZMARA_CUE_LOG=self.cue_log.path,
                   QUIZMARA_TABULIX=os.path.join(self.bindir, "libtabulix.so"))
        self.program = self.spawn([os.path.join(self.bindir, "quizmara"), "--home", self.home,
                                   "--bank", bank], "quizmara.log", env=env)
        stem = os.path.splitext(bank)[0]
        self.main_window = wait_for(
            lambda: next((w for w, n in self.windows().items()
                          if n.startswith("Quizmara") and stem in n), None),
            30, f"the main window showing bank {bank}")
        tiles = wait_for(lambda: first_tile_row(self.screenshot(), columns), 20,
                         f"a board of {columns} columns on the screen")
        self.screenshot(keep_as="board")
        return tiles

    def check_program(self):
        if self.program is not None and self.program.poll() is not None:
            raise Broken(f"quizmara exited with status {self.program.returncode}: "
                         + self.tail("quizmara.log"))

    def open_tile(self, tile, point):
        """Clicks a tile and waits for its question page with its buttons."""
        for attempt in range(3):
            mark = self.cue_log.mark()
            self.click(point)
            wid = wait_for(lambda: self.pages().get(tile), 5)
            if wid:
                break
            # A click that came too soon after a page closed may be ignored on purpose (the
            # second half of a double click); one that did anything else is an error.
            if self.cue_log.since(mark):
                raise Broken(f"a click on tile {tile} opened no page but played "
                             f"{self.cue_log.since(mark)}")
        else:
            raise Broken(f"three clicks on tile {tile} did not open its page")
        buttons = wait_for(lambda: page_buttons(self.screenshot()), 15,
                           f"the buttons of the page of tile {tile}")
        return wid, buttons

    def marker(self, bank):
        """Tile captions from the bank's answered marker (文字题/<bank>.已答), or None."""
        folder = os.path.join(self.home, "文字题")
        want = (bank + ".已答").lower()
        for name in os.listdir(folder):
            if name.lower() == want:
                with open(os.path.join(folder, name), "rb") as f:
                    text = f.read().decode("gb18030", "replace")
                return text.split("|")[:-1]
        return None


class CueLog:
    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, "rb") as f:
                return f.read().decode("utf-8", "replace").splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        return len(self.lines())

    def since(self, mark):
        return self.lines()[mark:]


def is_stop(line):
    # Every stop of the program starts the silent cue; a direct stop would say "stop".
    return line in ("stop", "play 空白音效.wav once")


def used_tiles(captions):
    return [i + 1 for i, c in enumerate(captions or []) if c == "×"]


# --- scenarios ---------------------------------------------------------------------


def scenario_double_close(d):
    """A double click on "关闭" closes the page; its second click must not reach the
    board behind it (open another tile's page, mark that tile used)."""
    bank = "四百道测试题.txt"
    rows = [[f"甲{k}", f"乙{k}", f"丙{k}", f"丁{k}", "", "A", f"第{k}道测试题：请选出正确的选项。"]
            for k in range(1, 401)]
    d.make_demo({"chang.txt": 20, "kuan.txt": 20, "youxiao.txt": 1, "daozhi.txt": 400},
                extra_bank=(bank, rows))
    tiles = d.start_program(bank, columns=20)
    _, buttons = d.open_tile(1, tiles[0])
    d.screenshot(keep_as="page-1")
    d.click(buttons["关闭"], repeat=2, delay_ms=120)
    wait_for(lambda: 1 not in d.pages(), 10, "the first click on 关闭 to close page 1")

    # A second click that got through turns its tile over, opens its page and writes the
    # marker within a moment; give it three seconds to show.
    def went_wrong():
        return d.pages() or used_tiles(d.marker(bank)) not in ([], [1])

    wait_for(went_wrong, 3)
    pages = d.pages()
    captions = d.marker(bank)
    d.screenshot(keep_as="after-double-click")
    evidence("answered marker (tiles shown as ×)", [str(used_tiles(captions))])
    evidence("question pages open", [f"第{n}答题：" for n in sorted(pages)])
    evidence("cue log", d.cue_log.lines())
    if used_tiles(captions)[:1] != [1]:
        raise Broken("the marker does not show tile 1 as used after its page was opened")
    if pages or used_tiles(captions) != [1]:
        raise Defect(f"the second click of the double click on 关闭 reached the board: "
                     f"tiles marked used {used_tiles(captions)}, pages open "
                     f"{['第%d答题：' % n for n in sorted(pages)]}")


def scenario_keys_no_reveal(d):
    """Space, Page Down and Return on a fresh page (what a presenter's clicker sends) must
    not reveal the answer; clicking "答案" does (the control for the OCR check)."""
    d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20})
    tiles = d.start_program(DEMO_BANK, columns=5)
    wid, buttons = d.open_tile(1, tiles[0])
    d.activate(wid)
    text_box = (0, 0, SCREEN_W, buttons["top"] - 5)

    def reveal_cues(mark):
        return [l for l in d.cue_log.since(mark) if "正确答案.wav" in l]

    revealed_by = []
    for key in ("Page_Down", "Return", "space"):
        mark = d.cue_log.mark()
        d.key(key)
        # The reveal plays its cue at once; a key that does nothing leaves the log as it is.
        if wait_for(lambda: reveal_cues(mark), 1.0):
            revealed_by.append(key)
    shot = d.screenshot(keep_as="after-keys")
    text_after_keys = d.ocr(shot, text_box, "after-keys")
    evidence("keys that played 正确答案.wav", revealed_by)
    evidence("OCR after the keys", [text_after_keys])
    seen_after_keys = any(w in text_after_keys for w in ANSWER_WORDS)

    # Control: the check must see the answer line once the host reveals it.
    mark = d.cue_log.mark()
    d.click(buttons["答案"])
    seen = {}

    def answer_on_screen():
        seen["text"] = d.ocr(d.screenshot(), text_box, "after-click")
        return any(w in seen["text"] for w in ANSWER_WORDS)

    if not wait_for(answer_on_screen, 25):
        raise Broken("after a click on 答案 the OCR does not find 正确答案, so it cannot tell "
                     f"whether a key revealed it; it read: {seen.get('text', '')}")
    evidence("OCR after clicking 答案 (control)", [seen["text"]])
    if not reveal_cues(mark):
        raise Broken("a click on 答案 showed the answer but logged no 正确答案.wav")

    if revealed_by or seen_after_keys:
        raise Defect(f"keys on a fresh page revealed the answer: cue after {revealed_by}, "
                     f"正确答案 on screen: {seen_after_keys}")


def start_warning(d, buttons):
    mark = d.cue_log.mark()
    d.click(buttons["开始计时"])
    wait_for(lambda: "play 倒计时.wav loop" in d.cue_log.since(mark), 15,
             "the looping countdown warning (play 倒计时.wav loop)")


def scenario_alt_f4_warning(d):
    """Closing the page by the window manager (Alt+F4) while the countdown warning loops
    must stop the sound as "关闭" does."""
    # A countdown of 60 s warned from 59 s on: the warning loops within a second and
    # time-up, which would end it anyway, is far away.
    d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20,
                 "zhong.txt": 60, "dao.txt": 59, "check1.txt": 1, "check2.txt": 0})
    tiles = d.start_program(DEMO_BANK, columns=5)

    # Control: "关闭" stops the warning, and the cue log shows that stop.
    _, buttons = d.open_tile(1, tiles[0])
    start_warning(d, buttons)
    mark = d.cue_log.mark()
    d.click(buttons["关闭"])
    wait_for(lambda: 1 not in d.pages(), 10, "关闭 to close page 1")
    wait_for(lambda: any(is_stop(l) for l in d.cue_log.since(mark)), 5,
             "a stop in the cue log after 关闭 (control)")
    evidence("cue log after 关闭 (control)", d.cue_log.since(mark))

    wid, buttons = d.open_tile(2, tiles[1])
    start_warning(d, buttons)
    mark = d.cue_log.mark()
    d.activate(wid)
    d.key("alt+F4")
    wait_for(lambda: 2 not in d.pages(), 10, "Alt+F4 to close page 2")
    stopped = wait_for(lambda: any(is_stop(l) for l in d.cue_log.since(mark)), 3)
    evidence("cue log after Alt+F4", d.cue_log.since(mark))
    if not stopped:
        raise Defect("Alt+F4 closed the page while 倒计时.wav looped, and no stop followed: "
                     "the warning keeps sounding")


def scenario_effects_on_page(d):
    """The main menu's sound-effect shortcut (Ctrl+G 众人鼓掌) and stop shortcut (Ctrl+Z
    暂停播放) work while a question page covers the main screen."""
    d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20})
    tiles = d.start_program(DEMO_BANK, columns=5)
    effect = "play 众人鼓掌.wav once"

    def after(mark, test):
        return lambda: any(test(l) for l in d.cue_log.since(mark))

    # Control: on the main screen both shortcuts reach the log.
    d.activate(d.main_window)
    mark = d.cue_log.mark()
    d.key("ctrl+g")
    wait_for(after(mark, lambda l: l == effect), 5, "Ctrl+G on the main screen (control)")
    mark_stop = d.cue_log.mark()
    d.key("ctrl+z")
    wait_for(after(mark_stop, is_stop), 5, "Ctrl+Z on the main screen (control)")
    evidence("cue log, shortcuts on the main screen (control)", d.cue_log.since(mark))

    wid, _ = d.open_tile(1, tiles[0])
    d.activate(wid)
    mark = d.cue_log.mark()
    d.key("ctrl+g")
    played = wait_for(after(mark, lambda l: l == effect), 2)
    mark_stop = d.cue_log.mark()
    d.key("ctrl+z")
    stopped = wait_for(after(mark_stop, is_stop), 2)
    evidence("cue log, shortcuts on the page", d.cue_log.since(mark))
    if not d.pages().get(1):
        raise Broken("the page of tile 1 closed during the shortcuts")
    if not (played and stopped):
        missing = [what for what, ok in (("Ctrl+G " + effect, played), ("Ctrl+Z stop", stopped))
                   if not ok]
        raise Defect("with the question page open, nothing was logged for: " + ", ".join(missing))


def scenario_buzzer_keys(d):
    """A buzzer box that sends letters: station 3 taught the key A answers with it, and F3
    no longer does; under the exclusion rule a station that presses during ③②① is out of
    the question while the others still buzz, and nothing fouls."""
    home = d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20})
    with open(os.path.join(home, "data", "buzzers.txt"), "wb") as f:
        f.write(b"early-press exclude\n3 key=A\n")
    tiles = d.start_program(DEMO_BANK, columns=5)
    wid, buttons = d.open_tile(1, tiles[0])
    d.activate(wid)

    def cue(mark, name):
        return lambda: [l for l in d.cue_log.since(mark) if name in l]

    mark = d.cue_log.mark()
    d.click(buttons["准备抢答"])
    wait_for(cue(mark, "3.wav"), 5, "the count's first cue after 准备抢答")
    d.key("F5")  # early
    wait_for(cue(mark, "start.wav"), 8, "the opening (start.wav)")
    fouled = cue(mark, "抢答犯规.wav")()
    d.key("F3")  # no station's key any more
    d.key("F5")  # out of this question
    lost_to = wait_for(cue(mark, "抢答成功.wav"), 1.0)
    d.key("a")
    won = wait_for(cue(mark, "抢答成功.wav"), 5)
    shot = d.screenshot(keep_as="buzzer-a")
    # The status label: the wide yellow box in the middle, above the note and the buttons.
    rows = [(y, r) for y in range(SCREEN_H // 4, buttons["top"] - 60)
            for r in shot.runs(y, page_yellow, 200)]
    if not rows:
        raise Defect("no status label shows on the page after the buzz-in")
    box = (min(r[0] for _, r in rows), min(y for y, _ in rows),
           max(r[1] for _, r in rows), max(y for y, _ in rows))
    text = d.ocr(shot, box, "buzzer-a")
    evidence("cue log from 准备抢答", d.cue_log.since(mark))
    evidence("OCR of the page's middle", [text])
    if fouled:
        raise Defect("under the exclusion rule an early press fouled: " + str(fouled))
    if lost_to:
        raise Defect("F3 (no station's key) or an excluded station won the buzz-in")
    if not won:
        raise Defect("the key A taught to station 3 did not win the open buzz-in")
    if "3号台" not in text:
        raise Defect("the page does not name station 3 as the winner; OCR read: " + text)


def scenario_console_answer(d):
    """With the host's console on, the answer of the open question is on the console and
    not on the audience's page until it is revealed; then it is on both."""
    home = d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20})
    env = dict(d.env, QT_QPA_PLATFORM="xcb",
               QUIZMARA_TABULIX=os.path.join(d.bindir, "libtabulix.so"))
    seen = {}
    for revealed in (False, True):
        stem = "revealed" if revealed else "hidden"
        page, console = (os.path.join(d.scratch, f"{stem}-{w}.png") for w in ("page", "console"))
        cmd = [os.path.join(d.bindir, "quizmara"), "--home", home, "--size", "1280x800",
               "--screenshot", page, "--console-screenshot", console,
               "--bank", DEMO_BANK, "--open-tile", str(3 if not revealed else 4)]
        if revealed:
            cmd.append("--reveal")
        p = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if p.returncode != 0 or not (os.path.exists(page) and os.path.exists(console)):
            raise Broken("the screenshot run failed: " + p.stderr.decode("utf-8", "replace")[-400:])
        for name, path in (("page", page), ("console", console)):
            ppm = os.path.join(d.scratch, f"{stem}-{name}.ppm")
            subprocess.run(["convert", path, ppm], check=True, timeout=30)
            with open(ppm, "rb") as f:
                img = Image(f.read())
            seen[(stem, name)] = d.ocr(img, (0, 0, img.w, img.h), f"{stem}-{name}")
    evidence("OCR", [f"{k}: {v}" for k, v in seen.items()])
    # Tile 3 asks for the capital (北京); tile 4 is the whale (错).
    if "北京" not in seen[("hidden", "console")]:
        raise Broken("the console's OCR does not find the answer 北京 of tile 3, so it cannot "
                     "tell whether the page shows it")
    if "北京" in seen[("hidden", "page")] or "正确答案" in seen[("hidden", "page")]:
        raise Defect("the audience's page shows the answer before it is revealed")
    if "正确答案" not in seen[("revealed", "page")]:
        raise Defect("the page does not show the answer once it is revealed")
    if "观众已看到" not in seen[("revealed", "console")]:
        raise Defect("the console does not say the audience has seen the answer")


def scenario_english(d):
    """On an English system the program speaks English: the kind buttons, the page's buttons
    and the revealed answer. The menu item "English / 中文" keeps Chinese for the next start,
    and that start is Chinese although the system still asks for English."""
    home = d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20})
    english = dict(d.env, QT_QPA_PLATFORM="xcb", LANGUAGE="en",
                   QUIZMARA_TABULIX=os.path.join(d.bindir, "libtabulix.so"))

    def shot(stem, extra, env):
        png = os.path.join(d.scratch, f"{stem}.png")
        cmd = [os.path.join(d.bindir, "quizmara"), "--home", home, "--size", "1280x800",
               "--screenshot", png] + extra
        p = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if p.returncode != 0 or not os.path.exists(png):
            raise Broken(f"the {stem} screenshot run failed: "
                         + p.stderr.decode("utf-8", "replace")[-400:])
        ppm = os.path.join(d.scratch, f"{stem}.ppm")
        subprocess.run(["convert", png, ppm], check=True, timeout=30)
        with open(ppm, "rb") as f:
            return Image(f.read())

    def read(img, name, lang):
        return d.ocr(img, (0, 0, img.w, img.h), name, lang=lang).lower()

    seen = {}
    seen["main"] = read(shot("main-en", [], english), "main-en", "eng")
    page = shot("page-en", ["--bank", DEMO_BANK, "--open-tile", "3", "--reveal"], english)
    seen["page"] = read(page, "page-en", "eng")
    evidence("OCR (English)", [f"{k}: {v}" for k, v in seen.items()])
    for word in ("pictures", "custom"):
        if word not in seen["main"]:
            raise Defect(f"the main screen under LANGUAGE=en does not show \"{word}\"")
    for word in ("correctanswer", "close"):
        if word not in seen["page"]:
            raise Defect(f"the revealed page under LANGUAGE=en does not show \"{word}\"")

    # The menu item, by keys as a host would: the main menu, up to the item before the
    # last ("English / 中文" above "Exit"), Enter, and the message box's OK.
    d.home = home
    d.program = d.spawn([os.path.join(d.bindir, "quizmara"), "--home", home], "quizmara.log",
                        env=english)
    main = wait_for(lambda: next((w for w, n in d.windows().items()
                                  if n.startswith("Quizmara")), None), 30, "the main window")
    d.activate(main)
    time.sleep(1.0)
    d.key("alt")
    time.sleep(0.3)
    d.key("Return")
    time.sleep(0.5)
    d.key("Up", "Up", "Return")
    language = os.path.join(home, "data", "language.txt")
    wait_for(lambda: os.path.exists(language), 10, "data/language.txt after the menu item")
    # The message box: the active window once it is not the main window; read alone, as
    # the busy background around it confuses the OCR.
    dialog = wait_for(lambda: (lambda w: w if w and w != main else None)(
        d.run(["xdotool", "getactivewindow"], check=False).strip()), 10, "the message box")
    geometry = dict(re.findall(r"(\w+)=(\d+)", d.run(
        ["xdotool", "getwindowgeometry", "--shell", dialog])))
    x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    box = d.screenshot(keep_as="language-message")
    # With a margin: the reported place leaves out the frame the window manager adds.
    note = d.ocr(box, (max(0, x - 20), max(0, y - 60), min(box.w, x + w + 20), min(box.h, y + h)),
                 "language-message", lang="eng").lower()
    d.key("Return")
    with open(language, "rb") as f:
        kept = f.read().strip()
    evidence("after English / 中文", [f"data/language.txt: {kept!r}", f"OCR: {note}"])
    if kept != b"zh":
        raise Defect(f"the menu item kept {kept!r}, not zh")
    if "chinese" not in note:
        raise Defect("the message after the menu item does not say Chinese comes next")
    d.program.terminate()
    d.program.wait(timeout=10)
    d.program = None

    # The next start: Chinese, whatever the system asks for (tile 3 is used by now).
    page = shot("page-zh", ["--bank", DEMO_BANK, "--open-tile", "4", "--reveal"], english)
    zh = d.ocr(page, (0, 0, page.w, page.h), "page-zh")
    evidence("OCR (after the choice)", [zh])
    if "正确答案" not in zh:
        raise Defect("after choosing 中文 the page is not Chinese at the next start")


def scenario_message_over_page(d):
    """A message that comes up while a question page shows (here: the show journal cut
    short under the running show, noticed at the next event) must leave the page on top
    of the board, with the keyboard, once the host has closed it."""
    d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20,
                 "zhong.txt": 60, "check2.txt": 0})
    tiles = d.start_program(DEMO_BANK, columns=5)
    wid, buttons = d.open_tile(1, tiles[0])
    time.sleep(0.5)  # the page's events are in the journal
    with open(os.path.join(d.home, "data", "show.sqlite"), "r+b") as f:
        f.truncate(0)
    d.click(buttons["开始计时"])  # the next event: the journal notices and says so
    box = wait_for(lambda: next((w for w, n in d.windows().items() if n == "Quizmara"), None),
                   15, "the message that the journal was cut short")
    d.screenshot(keep_as="message")
    d.activate(box)
    d.key("Return")
    wait_for(lambda: box not in d.windows(), 10, "the message to close")
    time.sleep(0.5)
    shot = d.screenshot(keep_as="after-message")
    active = d.run(["xdotool", "getactivewindow"], check=False).strip()
    on_top = page_buttons(shot) is not None
    evidence("after the message", [f"page buttons on screen: {on_top}",
                                   f"active window {active}, the page is {wid}"])
    if not on_top or active != wid:
        raise Defect("after the message the question page is not on top of the board")


def scenario_second_copy(d):
    """A second copy started on the same install folder is refused with a message naming
    the folder, and the running copy's window comes back to the front."""
    d.make_demo({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1, "daozhi.txt": 20})
    d.start_program(DEMO_BANK, columns=5)
    d.xdo("windowminimize", "--sync", d.main_window)
    wait_for(lambda: d.main_window not in d.windows(), 10, "the main window to go down")
    env = dict(d.env, QT_QPA_PLATFORM="xcb")
    second = subprocess.Popen([os.path.join(d.bindir, "quizmara"), "--home", d.home],
                              env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    box = wait_for(lambda: next((w for w, n in d.windows().items() if n == "Quizmara"), None),
                   20, "the second copy's message")
    shot = d.screenshot(keep_as="refused")
    fronted = d.main_window in d.windows()
    d.activate(box)
    d.key("Return")
    try:
        code = second.wait(timeout=20)
    except subprocess.TimeoutExpired:
        second.kill()
        raise Broken("the second copy did not end after its message")
    err = second.stderr.read().decode("utf-8", "replace")
    evidence("the second copy", [f"exit {code}", err.strip().splitlines()[-1] if err.strip() else "",
                                 f"the running copy's window back up: {fronted}"])
    d.check_program()
    if code != 3 or d.home not in err:
        raise Defect(f"the second copy was not refused naming {d.home}: exit {code}")
    if not fronted:
        raise Defect("the running copy's window did not come back to the front")


SCENARIOS = {
    "second-copy": scenario_second_copy,
    "message-over-page": scenario_message_over_page,
    "english": scenario_english,
    "double-close": scenario_double_close,
    "keys-no-reveal": scenario_keys_no_reveal,
    "alt-f4-warning": scenario_alt_f4_warning,
    "effects-on-page": scenario_effects_on_page,
    "buzzer-keys": scenario_buzzer_keys,
    "console-answer": scenario_console_answer,
}


def built(bindir, name):
    """quizmara, make-demo and libtabulix.so are in bindir; says which is not."""
    for needed in ("quizmara", "make-demo", "libtabulix.so"):
        if not os.path.exists(os.path.join(bindir, needed)):
            say(f"ERROR ({name}): {needed} is not built in {bindir}")
            return False
    return True


def run_scenario(name, scenario, make_desktop, pending=frozenset(), seconds=SCENARIO_SECONDS):
    """Runs one scenario on a desktop of its own (made by make_desktop(scratch)) within
    `seconds`, says how it went and returns the exit status: 0 passed, 1 failed, 77
    skipped. A scenario in `pending` shows a known defect (see the module's note)."""
    def out_of_time(signum, frame):
        raise Broken(f"the scenario did not finish within {seconds} s")

    def terminated(signum, frame):
        raise Broken(f"stopped by signal {signum}")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, terminated)
    signal.alarm(seconds)

    scratch = tempfile.mkdtemp(prefix=f"quizmara-e2e-{name}-")
    desktop = make_desktop(scratch)
    keep = os.environ.get("QUIZMARA_E2E_KEEP") == "1"
    say(f"scenario {name}: " + " ".join(scenario.__doc__.split()))
    try:
        desktop.start()
        scenario(desktop)
        if name in pending:
            say(f"UNEXPECTED PASS ({name}): the defect is gone; take '{name}' off "
                "QUIZMARA_E2E_PENDING in tests/e2e/CMakeLists.txt")
            status = 1
        else:
            say(f"PASS ({name})")
            status = 0
    except Skip as e:
        say(f"SKIP ({name}): {e}")
        status = SKIP
    except Defect as e:
        if name in pending:
            say(f"KNOWN DEFECT ({name}), pending its fix: {e}")
            status = 0
        else:
            say(f"FAIL ({name}): {e}")
            status = 1
            keep = True
    except Broken as e:
        say(f"ERROR ({name}): {e}")
        status = 1
        keep = True
        try:
            desktop.screenshot(keep_as="at-error")
        except Exception:
            pass
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        desktop.cleanup()
    if keep:
        say(f"  screenshots and logs kept in {scratch}")
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of quizmara, make-demo and libtabulix.so")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    name = args.scenario
    pending = set(re.split(r"[\s,;]+", os.environ.get("QUIZMARA_E2E_PENDING", ""))) - {""}
    if os.environ.get("QUIZMARA_E2E_STRICT") == "1":
        pending = set()

    if not built(args.bin, name):
        return 1
    if name == "keys-no-reveal":
        if not shutil.which("tesseract"):
            say(f"SKIP ({name}): tesseract is not installed (Debian package tesseract-ocr)")
            return SKIP
        langs = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True)
        if "chi_sim" not in (langs.stdout + langs.stderr).split():
            say(f"SKIP ({name}): tesseract has no chi_sim model (tesseract-ocr-chi-sim)")
            return SKIP

    return run_scenario(name, SCENARIOS[name], lambda scratch: Desktop(os.path.abspath(args.bin), scratch),
                        pending)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""End-to-end scenarios of the two-screen stage: the real quizmara on a real X server
(Xorg with the dummy video driver) with two RandR outputs, a 1280x800 laptop (DUMMY0,
primary) and a 1920x1080 projector (DUMMY1) to its right, openbox as window manager,
driven through xdotool and read back by screenshots of each output's area (OCR with
tesseract's chi_sim model, and pixels).

    stage_e2e.py --bin BUILD/bin SCENARIO

Exit status: 0 passed, 1 failed, 77 skipped (no Xorg dummy driver, openbox, xdotool,
tesseract ...). QUIZMARA_E2E_KEEP=1 keeps the scratch folder (screenshots, logs).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quizmara_e2e import (Broken, CueLog, Defect, Desktop, Skip, evidence,  # noqa: E402
                          built, read_display_number, run_scenario, say,
                          wait_for)

SCENARIO_SECONDS = 140
LAPTOP = (0, 0, 1280, 800)
PROJECTOR = (1280, 0, 3200, 1080)
CONSOLE_TEXT = (0, 0, 740, 800)
DEMO_BANK = "常识竞赛.txt"
CONSOLE_TITLE = "主持人控制台"
# Standard CVT timings of the two modes; the dummy driver takes any it is given.
MODELINES = {
    "1280x800": "83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync",
    "1920x1080": "173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync",
}
DUMMY_DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"


def xorg_conf():
    modes = "".join(f'  Modeline "{name}" {line}\n' for name, line in MODELINES.items())
    monitors = "".join(f"""Section "Monitor"
  Identifier "Monitor{i}"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
{modes}EndSection
""" for i in (0, 1))
    return f"""Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
{monitors}Section "Device"
  Identifier "Card0"
  Driver "dummy"
  VideoRam 256000
  Option "Monitor-DUMMY0" "Monitor0"
  Option "Monitor-DUMMY1" "Monitor1"
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "Card0"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
  EndSubSection
EndSection
"""


def contains(box, x, y):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


class TwoOutputs(Desktop):
    """A real X server with two outputs, openbox, and the program on it."""

    def start(self):
        tools = (("Xorg", "xserver-xorg-core"), ("xrandr", "x11-xserver-utils"),
                 ("openbox", "openbox"), ("xdotool", "xdotool"), ("xprop", "x11-utils"),
                 ("import", "imagemagick"), ("tesseract", "tesseract-ocr"))
        for tool, package in tools:
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed (Debian package {package})")
        if not os.path.exists(DUMMY_DRIVER):
            raise Skip("Xorg's dummy driver is missing (Debian package xserver-xorg-video-dummy)")
        langs = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True)
        if "chi_sim" not in (langs.stdout + langs.stderr).split():
            raise Skip("tesseract has no chi_sim model (tesseract-ocr-chi-sim)")
        conf = os.path.join(self.scratch, "xorg.conf")
        with open(conf, "w") as f:
            f.write(xorg_conf())
        confdir = os.path.join(self.scratch, "xorg.conf.d")
        os.makedirs(confdir, exist_ok=True)
        # Xorg picks a free display itself and writes its number once it accepts clients.
        r, w = os.pipe()
        xorg = self.spawn(["Xorg", "-displayfd", str(w), "-config", conf, "-configdir", confdir,
                           "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts",
                           "-logfile", os.path.join(self.scratch, "Xorg.log")],
                          "xorg.out", pass_fds=(w,))
        os.close(w)
        number = read_display_number(r, xorg, 20)
        if not number:
            raise Skip("Xorg with the dummy driver did not start: "
                       + (self.tail("Xorg.log") or self.tail("xorg.out")))
        self.display = ":" + number
        self.env["DISPLAY"] = self.display
        self.outputs_on()
        monitors = self.run(["xrandr", "--listmonitors"])
        if "DUMMY1" not in monitors:
            raise Skip("xrandr could not turn on the second output: " + monitors)

        wm = self.spawn(["openbox", "--sm-disable"], "openbox.log")

        def wm_running():
            if wm.poll() is not None:
                raise Skip("openbox did not start: " + self.tail("openbox.log"))
            return "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                           check=False)

        if not wait_for(wm_running, 15):
            raise Skip("openbox did not take over the display")
        # The host works on the laptop.
        self.xdo("mousemove", 640, 400)
        say(f"  Xorg {self.display}: {' '.join(monitors.split())}")

    def outputs_on(self):
        self.run(["xrandr", "--addmode", "DUMMY1", "1920x1080"], check=False)
        self.run(["xrandr", "--output", "DUMMY0", "--mode", "1280x800", "--primary",
                  "--output", "DUMMY1", "--mode", "1920x1080", "--right-of", "DUMMY0"])

    def projector_off(self):
        self.run(["xrandr", "--output", "DUMMY1", "--off"])

    def projector_on(self):
        self.run(["xrandr", "--output", "DUMMY1", "--mode", "1920x1080", "--right-of", "DUMMY0"])

    # the program

    def start_console(self, settings=None):
        """Starts quizmara with the demo bank's board and the host's console turned on;
        returns the console's window id once both windows are up."""
        home = self.make_demo(dict({"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1,
                                    "daozhi.txt": 20}, **(settings or {})))
        self.cue_log = CueLog(os.path.join(self.scratch, "cues.log"))
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QUIZMARA_CUE_LOG=self.cue_log.path,
                   QUIZMARA_TABULIX=os.path.join(self.bindir, "libtabulix.so"))
        self.program = self.spawn([os.path.join(self.bindir, "quizmara"), "--home", home,
                                   "--bank", DEMO_BANK, "--presenter"], "quizmara.log", env=env)
        self.main_window = wait_for(
            lambda: self.window_named(lambda n: n.startswith("Quizmara") and "常识竞赛" in n),
            30, "the main window showing the demo bank")
        self.console = wait_for(lambda: self.window_named(lambda n: n == CONSOLE_TITLE), 30,
                                "the host's console")
        # The screens' role signs go after three seconds.
        time.sleep(3.5)
        self.activate(self.console)
        return self.console

    def window_named(self, test):
        return next((w for w, n in self.windows().items() if test(n)), None)

    def geometry(self, wid):
        out = self.run(["xdotool", "getwindowgeometry", "--shell", wid])
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return x, y, x + w, y + h

    def inside(self, wid, box):
        # The centre: xdotool counts the window manager's frame into the place of a framed
        # window, so its corners may read a few pixels off.
        x0, y0, x1, y1 = self.geometry(wid)
        return contains(box, (x0 + x1) // 2, (y0 + y1) // 2)

    def read(self, name, box):
        shot = self.screenshot(keep_as=name)
        if shot.w < box[2] or shot.h < box[3]:
            raise Broken(f"the screen is {shot.w}x{shot.h}, smaller than the area {box}")
        return shot, self.ocr(shot, box, name)

    def ocr_dark(self, img, box, name):
        """OCR of box with every coloured or dark stroke made black first: the console's
        answer is red on grey, which tesseract reads badly as it is."""
        crop = os.path.join(self.scratch, f"ocr-{name}.ppm")
        with open(crop, "wb") as f:
            f.write(img.crop_ppm(*box))
        gray = os.path.join(self.scratch, f"ocr-{name}-gray.pgm")
        self.run(["convert", crop, "-colorspace", "Gray", "-threshold", "55%", gray])
        env = dict(self.env, OMP_THREAD_LIMIT="1")
        p = subprocess.run(["tesseract", gray, "stdout", "-l", "chi_sim", "--psm", "6"],
                           env=env, capture_output=True, timeout=60)
        if p.returncode != 0:
            raise Broken("tesseract failed: " + p.stderr.decode("utf-8", "replace").strip())
        return "".join(p.stdout.decode("utf-8", "replace").split())

    def page_window(self, tile, visible=True):
        title = f"第{tile}答题："
        if visible:
            return self.window_named(lambda n: n == title)
        ids = self.run(["xdotool", "search", "--name", "^" + title + "$"], check=False).split()
        return ids[0] if ids else None

    def type_tile(self, tile):
        self.key(*str(tile), "Return")
        return wait_for(lambda: self.page_window(tile), 10, f"the page of tile {tile}")


def black_share(img, box, step=16):
    """The share of sampled pixels in box that are black (or nearly)."""
    total = dark = 0
    for y in range(box[1] + 2, box[3] - 2, step):
        for x in range(box[0] + 2, box[2] - 2, step):
            r, g, b = img.rgb(x, y)
            total += 1
            dark += r < 16 and g < 16 and b < 16
    return dark / max(total, 1)


# --- scenarios ---------------------------------------------------------------------


def scenario_answer_stays_off_the_projector(d):
    """Started on the laptop with the console on: the board and the page go to the
    projector, the answer (北京, tile 3) only to the console on the laptop; the keys typed
    after opening a tile from the console reach the console."""
    console = d.start_console()
    shot = d.screenshot(keep_as="console-on")
    # Nothing of the console's frame on the projector's edge: the board's dark blue there.
    edge = [shot.rgb(x, y) for x in range(PROJECTOR[0], PROJECTOR[0] + 3) for y in range(0, 800, 4)]
    frame = [p for p in edge if min(p) > 150]
    evidence("light pixels on the projector's left edge", [f"{len(frame)} of {len(edge)}"])
    if frame:
        raise Defect("the console's frame shows on the projector's edge")
    if not d.inside(console, LAPTOP):
        raise Defect(f"the console is at {d.geometry(console)}, not on the laptop")
    if not d.inside(d.main_window, PROJECTOR):
        raise Defect(f"the board is at {d.geometry(d.main_window)}, not on the projector")
    page = d.type_tile(3)
    wait_for(lambda: d.inside(page, PROJECTOR), 10, "the page on the projector")
    time.sleep(0.5)
    shot, projector = d.read("tile-3-projector", PROJECTOR)
    # The console's question and answer column, read alone: the rest of the console
    # (the board, the buttons) only confuses the OCR.
    laptop = d.ocr_dark(shot, CONSOLE_TEXT, "tile-3-laptop")
    evidence("OCR of the projector", [projector])
    evidence("OCR of the laptop", [laptop])
    if "首都" not in projector:
        raise Broken("the projector's OCR does not find the question (首都) of tile 3")
    if "北京" not in laptop:
        raise Broken("the console's OCR does not find the answer 北京, so it cannot tell where "
                     "the answer goes")
    if "北京" in projector or "正确答案" in projector:
        raise Defect("the answer of tile 3 is on the projector")
    if "第3答题" in projector:
        raise Defect("the page on the projector shows a title bar")
    # The keys stay with the console: A reveals, C closes, without touching the windows.
    mark = d.cue_log.mark()
    d.key("a")
    wait_for(lambda: any("正确答案.wav" in l for l in d.cue_log.since(mark)), 5,
             "A on the console to reveal the answer (正确答案.wav)")
    d.key("c")
    if not wait_for(lambda: not d.page_window(3, visible=False), 5):
        raise Defect("C typed after opening the tile from the console did not close the page: "
                     "the keyboard went to the page")


def scenario_blackout_then_tile(d):
    """B on the console, then a tile opened: the projector stays black, and the console
    says so."""
    d.start_console()
    d.key("b")
    time.sleep(0.5)
    d.type_tile(3)
    time.sleep(1.0)
    shot, laptop = d.read("black-page", LAPTOP)
    share = black_share(shot, PROJECTOR)
    evidence("black share of the projector", [f"{share:.3f}"])
    evidence("OCR of the laptop", [laptop])
    if share < 0.99:
        raise Defect(f"with the curtain down a new page shows on the projector "
                     f"({share:.1%} black)")
    if "黑屏" not in laptop:
        raise Defect("the console does not say the audience sees black")
    d.key("b")
    wait_for(lambda: black_share(d.screenshot(), PROJECTOR) < 0.5, 10,
             "the page on the projector once B lifts the curtain")


def scenario_lots_on_projector(d):
    """K on the console: the lot drawing opens on the projector, full screen."""
    d.start_console()
    d.key("k")
    lots = wait_for(lambda: d.window_named(lambda n: n == "抽签"), 10, "the lot drawing window")
    wait_for(lambda: d.inside(lots, PROJECTOR), 10)
    geometry = d.geometry(lots)
    shot, projector = d.read("lots", PROJECTOR)
    evidence("lot window", [str(geometry)])
    evidence("OCR of the projector", [projector])
    if not d.inside(lots, PROJECTOR):
        raise Defect(f"the lot drawing is at {geometry}, not on the projector")
    if geometry != PROJECTOR:
        raise Defect(f"the lot drawing does not fill the projector: {geometry}")


def scenario_projector_unplugged(d):
    """The projector goes off mid-question: the console stays on the laptop with the red
    banner, the page does not cover it, the countdown runs on; back on, the page returns
    to the projector and the banner goes."""
    d.start_console()
    page = d.type_tile(3)
    mark = d.cue_log.mark()
    d.key("t")
    time.sleep(1.0)
    d.projector_off()
    time.sleep(2.0)
    shot, laptop = d.read("unplugged", LAPTOP)
    evidence("OCR of the laptop, projector off", [laptop])
    evidence("windows", [f"{n}: {d.geometry(w)}" for w, n in d.windows().items()])
    if "观众屏幕已断开" not in laptop and "已断开" not in laptop:
        raise Defect("no banner on the console after the projector went off")
    if "首都" in laptop and "北京" not in laptop:
        raise Defect("the page covers the console on the laptop")
    if not d.page_window(3, visible=False):
        raise Defect("the page closed when the projector went off")
    if any("空白音效" in l or l == "stop" for l in d.cue_log.since(mark)):
        raise Defect("the show stopped when the projector went off: " + str(d.cue_log.since(mark)))
    d.projector_on()
    page = wait_for(lambda: d.page_window(3), 15, "the page shown again")
    wait_for(lambda: d.inside(page, PROJECTOR), 15, "the page back on the projector")
    time.sleep(1.0)
    shot, projector = d.read("replugged", PROJECTOR)
    laptop = d.ocr(shot, LAPTOP, "replugged-laptop")
    evidence("OCR of the projector, back on", [projector])
    evidence("OCR of the laptop, back on", [laptop])
    if "首都" not in projector:
        raise Defect("the page does not show its question on the projector again")
    if "已断开" in laptop:
        raise Defect("the banner is still on the console")


def scenario_close_with_console(d):
    """菜单 → 关闭 → OK on the console: the program ends at once, and the console stays
    on for the next start (presenter.txt keeps 1)."""
    d.start_console()
    with open(os.path.join(d.home, "data", "presenter.txt"), "wb") as f:
        f.write(b"1")
    before = set(d.windows())
    # The console carries the main menu: Alt, the first menu, up to its last item (关闭).
    d.key("alt")
    time.sleep(0.3)
    d.key("Return")
    time.sleep(0.5)
    d.key("Up", "Return")
    question = wait_for(lambda: set(d.windows()) - before, 10)
    d.screenshot(keep_as="close-question")
    evidence("windows at the question", [f"{n}" for n in d.windows().values()])
    if not question:
        raise Broken("the close question did not show")
    # Cancel is the default: over to OK and press it.
    d.key("shift+Tab")
    time.sleep(0.2)
    d.key("space")
    ended = wait_for(lambda: d.program.poll() is not None, 10)
    with open(os.path.join(d.home, "data", "presenter.txt"), "rb") as f:
        kept = f.read().strip()
    evidence("after OK", [f"exit status {d.program.returncode}", f"presenter.txt: {kept!r}"])
    if not ended:
        raise Defect("the program kept running after the close question's OK")
    d.program = None
    if kept != b"1":
        raise Defect(f"closing the program turned the console off: presenter.txt is {kept!r}")


SCENARIOS = {
    "answer-off-projector": scenario_answer_stays_off_the_projector,
    "blackout-then-tile": scenario_blackout_then_tile,
    "lots-on-projector": scenario_lots_on_projector,
    "projector-unplugged": scenario_projector_unplugged,
    "close-with-console": scenario_close_with_console,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of quizmara, make-demo and libtabulix.so")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    name = args.scenario
    if not built(args.bin, name):
        return 1

    return run_scenario(name, SCENARIOS[name],
                        lambda scratch: TwoOutputs(os.path.abspath(args.bin), scratch),
                        seconds=SCENARIO_SECONDS)


if __name__ == "__main__":
    sys.exit(main())

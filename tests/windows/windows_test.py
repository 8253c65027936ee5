#!/usr/bin/env python3
"""The Windows build under Wine: installs Quizmara-<version>-setup.exe silently into a fresh
Wine prefix on a virtual X display (Xvfb with openbox), starts the installed program and
checks what it shows by screenshot and OCR (tesseract, chi_sim), then uninstalls.

    windows_test.py --source SOURCE_TREE --build FOLDER

The setup.exe is made by SOURCE_TREE/package-windows into FOLDER, which needs the cache of
the Windows libraries: without that cache the test says so, names the command that makes
it and exits 77 (skipped). QUIZMARA_WINDOWS_KEEP=1 keeps the scratch folder (the prefix,
the screenshots, the logs). Sound is not checked: Wine's media path does not play.
"""

import argparse
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from quizmara_e2e import (ANSWER_WORDS, PAGE_TITLE, SKIP, Broken, Defect, Desktop,  # noqa: E402
                          Image, Skip, evidence, first_tile_row, page_buttons, say, wait_for)

KIND_WORDS = ("文字题库", "图片题", "音视频题", "自定义题")
# The faces the program, Qt and the installer ask Windows for, mapped onto the CJK face
# this machine has; without them Wine draws Chinese in a face without the characters.
FONT_FACES = ("宋体", "SimSun", "新宋体", "NSimSun", "微软雅黑", "Microsoft YaHei", "黑体",
              "SimHei", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "MS Sans Serif")
# A GBK text bank of our own: five questions, each on its own row.
GBK_BANK = "家乡风物.txt"
GBK_ROWS = [
    ["A．黄河", "B．长江", "C．珠江", "D．淮河", "", "B", "中国最长的河流是哪一条？"],
    ["", "", "", "", "", "泰山", "五岳之首是哪座山？"],
    ["", "", "", "", "", "西湖", "“欲把西湖比西子”写的是哪个湖？"],
    ["A．一", "B．二", "C．三", "D．四", "", "C", "三国指魏、蜀和哪一国？吴是第几个？"],
    ["", "", "", "", "", "熊猫", "中国的国宝是什么动物？"],
]


class Wine:
    """A fresh 64-bit Wine prefix in a Chinese locale, on the desktop's display."""

    def __init__(self, desktop, scratch):
        self.d = desktop
        self.prefix = os.path.join(scratch, "prefix")
        env = dict(desktop.env)
        # Chinese Windows: the ANSI code page 936, which tabulix.dll's texts use. Wine takes
        # it from the locale, compiled here so that the machine needs none installed.
        locales = os.path.join(scratch, "locale")
        os.makedirs(locales, exist_ok=True)
        p = subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8",
                            os.path.join(locales, "zh_CN.UTF-8")], capture_output=True)
        if not os.path.isdir(os.path.join(locales, "zh_CN.UTF-8")):
            raise Skip("cannot compile the zh_CN.UTF-8 locale: "
                       + p.stderr.decode("utf-8", "replace"))
        env.update(WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                   # No Mono or Gecko download dialogs in the fresh prefix.
                   WINEDLLOVERRIDES="mscoree=;mshtml=",
                   LOCPATH=locales, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8", LANGUAGE="zh_CN")
        self.env = env
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.program_files = os.path.join(self.drive_c, "Program Files")
        self.installed = os.path.join(self.program_files, "Quizmara")

    def run(self, args, timeout=180, check=True):
        """Runs a Windows program to its end; returns (status, its output). The output goes
        through a file: Wine's helper processes inherit a pipe and would hold it open."""
        with tempfile.TemporaryFile() as out:
            try:
                p = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT, timeout=timeout)
            except subprocess.TimeoutExpired:
                raise Broken(f"wine {' '.join(args)} did not finish within {timeout} s")
            out.seek(0)
            text = out.read().decode("utf-8", "replace")
        if check and p.returncode != 0:
            raise Broken(f"wine {' '.join(args)} exited with {p.returncode}: {text[-600:]}")
        return p.returncode, text

    def wait_idle(self, timeout=120):
        """Waits until no process of the prefix runs (after a kill: the program is gone)."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Broken(f"Wine processes still run after {timeout} s")

    def boot(self):
        with tempfile.TemporaryFile() as out:
            p = subprocess.run(["wineboot", "--init"], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=out, stderr=subprocess.STDOUT, timeout=300)
            out.seek(0)
            if p.returncode != 0:
                raise Skip("wineboot failed: " + out.read().decode("utf-8", "replace")[-400:])
        self.wait_idle(300)
        # regedit reads UTF-16 with its byte-order mark; the names are Chinese.
        lines = ["Windows Registry Editor Version 5.00", "",
                 r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]"]
        lines += [f'"{face}"="Noto Sans CJK SC"' for face in FONT_FACES]
        reg = os.path.join(self.d.scratch, "fonts.reg")
        with open(reg, "wb") as f:
            f.write("\r\n".join(lines + [""]).encode("utf-16"))
        self.run(["regedit", "/S", reg])
        self.wait_idle()

    def user_folder(self):
        users = os.path.join(self.drive_c, "users")
        for name in sorted(os.listdir(users)):
            folder = os.path.join(users, name, "AppData", "Roaming", "Quizmara")
            if os.path.isdir(folder):
                return folder
        return None


def files_below(folder):
    found = set()
    for root, dirs, files in os.walk(folder):
        for name in files + dirs:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


class Program:
    """One run of the installed quizmara.exe."""

    def __init__(self, desktop, wine, args, name):
        self.d, self.wine = desktop, wine
        self.proc = desktop.spawn(["wine", os.path.join(wine.installed, "quizmara.exe"), *args],
                                  f"{name}.log", env=wine.env)
        desktop.program = self.proc

    def kill(self):
        # The Wine process is the program itself: a kill -9 is a crash of the program.
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait(timeout=20)
        self.d.program = None
        self.wine.wait_idle(60)


def shot(d, name):
    """A screenshot, kept as NAME.ppm in the scratch folder (the last of a wait)."""
    img = d.screenshot()
    with open(os.path.join(d.scratch, f"{name}.ppm"), "wb") as f:
        f.write(img.raw)
    return img


def yellow_text(img, box):
    """The golden-yellow captions of the artwork as black on white (a PGM), which
    tesseract reads where it reads nothing of yellow on blue."""
    x0, y0, x1, y1 = box
    out = bytearray()
    for y in range(y0, y1):
        row = img.px[3 * (y * img.w + x0):3 * (y * img.w + x1)]
        out += bytes(0 if (row[i] > 170 and row[i + 1] > 130 and row[i + 2] < 120) else 255
                     for i in range(0, len(row), 3))
    return f"P5\n{x1 - x0} {y1 - y0}\n255\n".encode() + bytes(out)


def ocr_yellow(d, img, name):
    path = os.path.join(d.scratch, f"ocr-{name}.pgm")
    with open(path, "wb") as f:
        f.write(yellow_text(img, (0, 0, img.w, img.h)))
    p = subprocess.run(["tesseract", path, "stdout", "-l", "chi_sim", "--psm", "11"],
                       env=dict(d.env, OMP_THREAD_LIMIT="1"), capture_output=True, timeout=60)
    return "".join(p.stdout.decode("utf-8", "replace").split())


def check_kind_picker(d, wine):
    prog = Program(d, wine, [], "first-start")
    seen = {}

    def kinds_shown():
        seen["text"] = ocr_yellow(d, shot(d, "kind-picker"), "kind-picker")
        return sum(w in seen["text"] for w in KIND_WORDS) >= 3

    if not wait_for(kinds_shown, 90, interval=2):
        raise Defect("the first start shows no kind picker (文字题库 图片题 音视频题 自定义题); "
                     f"OCR read: {seen.get('text', '')}")
    evidence("OCR of the first start", [seen["text"]])
    folder = wine.user_folder()
    prog.kill()
    if not folder:
        raise Defect("the installed program made no Quizmara folder in %APPDATA%")
    if os.path.exists(os.path.join(wine.installed, "data")):
        raise Defect("the installed program wrote its data into Program Files")
    say(f"  the host's folder is {folder}")
    return folder


def open_board(d, wine, bank, columns, name):
    prog = Program(d, wine, ["--bank", bank], name)
    boxes = []

    def board():
        # Message boxes (titled "Quizmara") are answered with Escape: after a killed run the
        # program offers to resume it (declined, so that the bank asked for opens), and a
        # bank smaller than the board says so. Declining asks once more, with Cancel
        # (resume) as its default: that one is answered OK, to discard.
        for wid, title in d.windows().items():
            if title == "Quizmara" and wid not in boxes:
                boxes.append(wid)
                img = shot(d, f"{name}-box{len(boxes)}")
                d.activate(wid)
                # The box sits in the middle of the screen; its small type reads only there.
                middle = (img.w // 4, img.h * 3 // 8, img.w * 3 // 4, img.h * 5 // 8)
                if "丢弃" in d.ocr(img, middle, f"{name}-box{len(boxes)}"):
                    d.key("shift+Tab")
                    d.key("space")
                else:
                    d.key("Escape")
        return first_tile_row(shot(d, f"{name}-board"), columns)

    tiles = wait_for(board, 90, f"the board of {bank} ({columns} columns)", interval=1)
    for n in range(1, len(boxes) + 1):
        say(f"  answered a message box with Escape ({name}-box{n}.ppm)")
    titles = [t for t in d.windows().values() if t.startswith("Quizmara")]
    evidence(f"board of {bank}", [f"{len(tiles)} tiles in the first row", *titles])
    stem = os.path.splitext(bank)[0]
    if not any(stem in t for t in titles):
        raise Defect(f"the main window's title does not name {stem}: {titles}")
    return prog, tiles


def check_page_and_reveal(d, tiles, tile, questions, name):
    """Opens the page of `tile` (1-based, first row), which must show one of `questions`
    (pieces of the bank's question texts), then reveals the answer."""
    d.click(tiles[tile - 1])
    wait_for(lambda: next((w for w, t in d.windows().items() if PAGE_TITLE.match(t)), None),
             30, f"the question page of tile {tile}")
    buttons = wait_for(lambda: page_buttons(shot(d, f"{name}-page")), 30,
                       "the buttons of the page")
    img = shot(d, f"{name}-page")
    text_box = (0, 0, img.w, buttons["top"])
    before = d.ocr(img, text_box, f"{name}-page-before")
    if not any(q in before for q in questions):
        raise Defect(f"the page of tile {tile} shows none of the bank's questions {questions}: "
                     f"{before}")
    if any(w in before for w in ANSWER_WORDS):
        raise Defect(f"the page shows the answer before it is revealed: {before}")
    d.click(buttons["答案"])
    seen = {}

    def revealed():
        seen["text"] = d.ocr(shot(d, f"{name}-revealed"), text_box, f"{name}-page-after")
        return any(w in seen["text"] for w in ANSWER_WORDS)

    if not wait_for(revealed, 30):
        raise Defect(f"a click on 答案 shows no answer; OCR read: {seen.get('text', '')}")
    evidence(f"OCR of the page of tile {tile}", [f"before: {before}", f"revealed: {seen['text']}"])


def check_journal(folder):
    db = os.path.join(folder, "data", "show.sqlite")
    if not os.path.exists(db):
        raise Defect("no journal (data/show.sqlite) after a show")
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    try:
        result = con.execute("PRAGMA integrity_check").fetchall()
        events = con.execute("SELECT count(*) FROM events").fetchone()[0]
    finally:
        con.close()
    evidence("journal after the kill", [f"integrity_check: {result}", f"events: {events}"])
    if result != [("ok",)]:
        raise Defect(f"the journal fails integrity_check after a kill: {result}")
    if events == 0:
        raise Defect("the journal holds no events of the show before the kill")


def codec_check(wine, exe):
    # Beside Qt's DLLs, then taken out again before the uninstall is judged.
    target = os.path.join(wine.installed, os.path.basename(exe))
    shutil.copy(exe, target)
    try:
        status, out = wine.run([target], check=False, timeout=120)
    finally:
        os.remove(target)
    evidence("GB18030 through the system's converter", out.strip().splitlines()[-8:])
    if status != 0:
        raise Defect("the Windows build's GB18030 conversion is wrong")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    source = os.path.abspath(args.source)

    deps = subprocess.run([os.path.join(source, "tools/windows/build-deps.sh"), "--print-prefix"],
                          capture_output=True, text=True)
    if deps.returncode != 0:
        say("SKIPPED: the Windows libraries are not built on this machine. Build them (once, "
            f"about 15 minutes here) with:\n    {source}/package-windows")
        return SKIP
    for tool in ("wine", "wineboot", "wineserver", "localedef", "tesseract", "Xvfb"):
        if not shutil.which(tool):
            raise Skip(f"{tool} is not installed (run {source}/package-windows once)")

    build = os.path.abspath(args.build)
    say("building the installer with package-windows (the libraries come from the cache)")
    p = subprocess.run([os.path.join(source, "package-windows")], capture_output=True, text=True,
                       env=dict(os.environ, QUIZMARA_WINDOWS_BUILD_DIR=build), timeout=3000)
    if p.returncode != 0:
        raise Broken("package-windows failed: " + (p.stdout + p.stderr)[-2000:])
    setup = next(line for line in p.stdout.splitlines() if line.endswith("-setup.exe"))
    codec_exe = os.path.join(build, "cross", "bin", "windows_codec_check.exe")
    say(f"  {setup}: {os.path.getsize(setup) / 1e6:.1f} MB")

    scratch = tempfile.mkdtemp(prefix="quizmara-windows-")
    d = Desktop(os.path.join(build, "cross", "bin"), scratch)
    status = 1
    try:
        d.start()
        wine = Wine(d, scratch)
        wine.boot()
        before = files_below(wine.program_files)

        say("silent install")
        wine.run([setup, "/S"], timeout=300)
        wine.wait_idle()
        exe = os.path.join(wine.installed, "quizmara.exe")
        if not os.path.exists(exe):
            raise Defect("the silent install put no quizmara.exe in Program Files\\Quizmara")
        menu = os.path.join(wine.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Quizmara", "Quizmara.lnk")
        if not os.path.exists(menu):
            raise Defect("the install made no Start-menu shortcut")
        # The desktop shortcut is a component the silent install takes by default.
        desktop_link = os.path.join(wine.drive_c, "users", "Public", "Desktop", "Quizmara.lnk")
        if not os.path.exists(desktop_link):
            raise Defect("the install made no desktop shortcut")

        codec_check(wine, codec_exe)

        say("first start: the kind picker, the host's folder in %APPDATA%")
        folder = check_kind_picker(d, wine)
        for name, value in {"chang.txt": 5, "kuan.txt": 4, "youxiao.txt": 1,
                            "daozhi.txt": 20}.items():
            with open(os.path.join(folder, "data", name), "wb") as f:
                f.write(str(value).encode("ascii"))
        text_folder = os.path.join(folder, "文字题")
        with open(os.path.join(text_folder, GBK_BANK), "wb") as f:
            f.write("\r\n".join("\t".join(r) for r in GBK_ROWS).encode("gbk"))
        fixtures = os.path.join(HERE, "fixtures")
        shutil.copy(os.path.join(fixtures, "bank-zh.xls"), os.path.join(text_folder, "题库甲.xls"))
        shutil.copy(os.path.join(fixtures, "bank-zh.xlsx"), os.path.join(text_folder, "题库乙.xlsx"))

        # The workbooks' first questions (after the header row), as OCR reads them.
        workbook_questions = ("全国代表大会", "最长的河流", "辛亥革命")
        for bank, name in (("题库甲.xls", "xls"), ("题库乙.xlsx", "xlsx")):
            say(f"the {name} bank: a tile's page, the answer on reveal")
            prog, tiles = open_board(d, wine, bank, 5, name)
            check_page_and_reveal(d, tiles, 2, workbook_questions, name)
            prog.kill()

        say("the GBK text bank: a tile's page, the answer on reveal, then a kill")
        prog, tiles = open_board(d, wine, GBK_BANK, 5, "gbk")
        check_page_and_reveal(d, tiles, 1, ("最长的河流",), "gbk")
        time.sleep(1)
        prog.kill()
        check_journal(folder)

        say("silent uninstall")
        wine.run([os.path.join(wine.installed, "uninstall.exe"), "/S"], timeout=300)
        # The uninstaller runs on from a copy of itself in the temporary folder.
        wait_for(lambda: not os.path.exists(wine.installed), 60)
        wine.wait_idle()
        left = sorted(files_below(wine.program_files) - before)
        if left:
            raise Defect(f"the uninstall left in Program Files: {left[:10]}")
        if not os.path.isdir(folder):
            raise Defect("the uninstall removed the host's own folder in %APPDATA%")
        for link in (menu, desktop_link):
            if os.path.exists(link):
                raise Defect(f"the uninstall left the shortcut {link}")
        say("PASS")
        status = 0
    except Skip as e:
        say(f"SKIPPED: {e}")
        status = SKIP
    except Defect as e:
        say(f"FAIL: {e}")
    except Broken as e:
        say(f"BROKEN: {e}")
    finally:
        try:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ,
                           WINEPREFIX=os.path.join(scratch, "prefix")), timeout=30)
        except Exception:
            pass
        d.cleanup()
        if status == 0 and os.environ.get("QUIZMARA_WINDOWS_KEEP") != "1":
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            say(f"  scratch folder kept: {scratch}")
    return status


if __name__ == "__main__":
    sys.exit(main())

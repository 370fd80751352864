#!/usr/bin/env python3
"""An evening of an operator's slips on the real program: each row of the table below is what an
organiser did at a live event, with keys and clicks sent through the X server, and the sound outcome
read back from the screen, the database and the organiser's files.

    evening.py --app <program folder> [--two-screens <tools/two-screens>] [--rows 1,2,...] [--shots DIR]

A row marked pending runs and says "pending: row N" with what it saw, without failing the test: its
fix is not in this program yet. Exit code 1 when a row that is not pending fails."""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk as d  # noqa: E402
from desk import Failure  # noqa: E402

MAIN_TITLE = "澄朗文字抽奖软件 V8.2"
RUN_TITLE = "澄朗文字抽奖软件V8.2"
ANIMATION_TITLE = "frmMagic"
START_NAMES = r"^(开始当前抽奖|继续当前抽奖|开始演练)$"
YES = r"^(是|&?Yes)"
NO = r"^(否|&?No)"
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Skipped(Exception):
    """A row that cannot run on this machine."""


class Evening:
    """The desk with the program folders the rows work on."""

    def __init__(self, app, work, shots, two_screens=None):
        self.app, self.work, self.shots = app, work, shots
        self.two_screens = two_screens
        self.seen = {}  # outcomes of rows seen in another row's run: label -> problem ("" when sound)
        os.makedirs(work, exist_ok=True)
        self.desk = d.Desk(os.path.join(work, "desk"), two_screens_tool=two_screens,
                           screens=["1280x800", "1024x768"] if two_screens else None)
        self.proc = None
        self.folder = None

    # ---- program folders and their activities -----------------------------------------------

    def new_folder(self, name):
        self.folder = d.program_copy(self.app, os.path.join(self.work, name))
        return self.folder

    def prepare(self, tab, list_bytes=None, list_path=None, classes=((u"一等奖", 10, 1),), movie=None):
        """Activity `tab` drawn from a list file, with prize classes given as (name, total, per stop)."""
        if list_path is None:
            list_path = os.path.join(self.work, f"list{tab}-{os.path.basename(self.folder)}.txt")
        if list_bytes is not None:
            with open(list_path, "wb") as f:
                f.write(list_bytes)
        d.sql(self.folder, "UPDATE w_bingo SET PersonList=? WHERE id=?", (list_path, tab))
        if movie is not None:
            d.sql(self.folder, "UPDATE w_bingo SET Movie=? WHERE id=?", (movie, tab))
        d.sql(self.folder, "DELETE FROM w_bingoclass WHERE mid=?", (tab,))
        for i, (name, total, per_stop) in enumerate(classes):
            d.sql(self.folder,
                  "INSERT INTO w_bingoclass (mid, classid, ClassName, Prize, Pic, MemoPrize, TotalNum, ScreenNum, "
                  "Cols, ClassFont, ClassNamefont, showpicname) VALUES (?,?,?,?,'','',?,?,0,"
                  "'134,幼圆,65535,40,1,0,0,0','134,幼圆,16777215,28,1,0,0,0',1)",
                  (tab, i, name, name + "奖品", total, per_stop))
        return list_path

    def winners(self):
        return d.sql(self.folder, "SELECT bingoperson FROM w_rundetail ORDER BY id")

    def audit_kinds(self):
        return [k for (k,) in d.sql(self.folder, "SELECT kind FROM w_audit ORDER BY id")]

    # ---- the program ------------------------------------------------------------------------

    def start(self, folder=None, wait=True):
        self.proc = self.desk.start(folder or self.folder, log=os.path.join(self.work, "clwin.log"))
        if wait:
            return self.main()
        return None

    def main(self, seconds=60):
        return self.desk.window(name=MAIN_TITLE, seconds=seconds)

    def quit(self):
        """Ends the program as a crash would; the rows read what it left behind."""
        if self.proc:
            d.kill9(self.proc)
            self.proc = None

    def shot(self, name):
        if self.shots:
            self.desk.screenshot(os.path.join(self.shots, name + ".png"))

    # ---- what the operator does -------------------------------------------------------------

    def click_start(self):
        main = self.main()
        self.desk.click(self.desk.control(main, "push button", match=START_NAMES))

    def open_draw(self, seconds=60):
        """"开始当前抽奖" or "继续当前抽奖", answering the start's questions with their default, until the
        run window shows."""
        self.click_start()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not self.desk.no_window(name=RUN_TITLE):
                return self.run_window(seconds)
            win, _ = self.maybe_box(1)
            if win is not None:  # a notice of the start, such as where a rewritten list's original went
                self.answer(win, r"^(确定|&?OK|是|&?Yes)")
        return self.run_window(1)

    def run_window(self, seconds=60):
        run = self.desk.window(name=RUN_TITLE, seconds=seconds)
        try:  # the keys go to the window that has the keyboard; with one screen that is the draw
            self.desk.wait(lambda: run.active() or self.main().active(), 10, "the draw to take the keyboard")
        except Failure:
            pass
        return run

    def box(self, seconds=10, match=r"^(提示|确认|错误|警告)$"):
        """A message box of the program: its window and what it says."""
        win = self.desk.window(match=match, seconds=seconds, roles=("alert", "alert message"))
        return win, self.desk.message_text(win)

    def maybe_box(self, seconds=3, match=r"^(提示|确认|错误|警告)$"):
        try:
            return self.box(seconds, match)
        except Failure:
            return None, ""

    def answer(self, win, button):
        try:
            self.desk.click(self.desk.control(win, "push button", match=button, seconds=3))
        except Failure:
            raise Failure(f"no button {button} in {win!r}: {[b.label for b in win.find(role='push button')]}")
        self.desk.wait(lambda: not win.showing() if self._alive(win) else True, 10, "the box to close")

    @staticmethod
    def _alive(node):
        try:
            node.role
            return True
        except Exception:
            return False

    def drawn_count(self):
        return len(self.winners())

    def wait_winners(self, n, seconds=20):
        return self.desk.wait(lambda: self.drawn_count() >= n, seconds, f"{n} winners in the database")

    def leave_run_window(self):
        self.desk.key("Escape")
        time.sleep(0.3)
        self.desk.key("Escape")
        self.desk.wait(lambda: self.desk.no_window(name=RUN_TITLE), 15, "the run window to close")

    def animation_showing(self):
        return not self.desk.no_window(name=ANIMATION_TITLE)

    def centre_text(self, run):
        labels = [n for n in run.find(role="label") if n.description() == "抽奖号码" and n.extents()[2] > 0]
        return "\n".join(n.text() for n in labels)


# ---- the rows -------------------------------------------------------------------------------------

def names(n, prefix="来宾"):
    return [f"{prefix}{i:03d}" for i in range(1, n + 1)]


def list_file(entries, eol=b"\n"):
    return eol.join(e.encode("gb18030") for e in entries) + eol


def row_presses_during_animation(ev):
    """Page Down 1.2–3 s after a stop, while the winning animation plays, ten times in a row: every
    press acts, so each press meant to stop a roll records a winner. A press that is lost puts the
    presenter out of step: from then on he stops when he thinks he starts."""
    ev.new_folder("row1")
    ev.prepare(1, list_file(names(60)), classes=[("三等奖", 6, 1), ("二等奖", 6, 1)])
    ev.start()
    ev.open_draw()
    desk = ev.desk
    time.sleep(1.5)
    desk.key("Next")  # the first roll
    delays = [1.2, 2.6, 1.5, 3.0, 1.3, 2.2, 1.8, 2.9, 1.4, 2.4]
    during_animation = 0
    for after in delays:
        time.sleep(1.5)
        desk.key("Next")  # meant to stop: a winner and the animation
        stopped = time.monotonic()
        seen = False
        while time.monotonic() - stopped < after - 0.25:
            seen = seen or ev.animation_showing()
            time.sleep(0.1)
        time.sleep(max(0.0, after - (time.monotonic() - stopped)))
        during_animation += seen
        desk.key("Next")  # during the celebration: meant to start the next roll
    time.sleep(1.5)
    desk.key("Next")  # the last stop
    time.sleep(3)
    ev.shot("row1-presses")
    drawn = ev.drawn_count()
    ev.quit()
    stops = len(delays) + 1
    if drawn != stops:
        raise Failure(f"{stops} presses meant to stop recorded {drawn} winners (the animation showed at "
                      f"{during_animation} of the {len(delays)} presses after a stop)")
    if during_animation < len(delays) // 2:
        raise Failure(f"the animation showed at only {during_animation} of {len(delays)} presses after a stop: the "
                      "row shows nothing about presses during it")


def choose_file(ev, dialog_title, path, match=False):
    """A file dialog of the program: the name typed into it, as a person types a path."""
    dlg = ev.desk.window(**({"match": dialog_title} if match else {"name": dialog_title}), seconds=15)
    time.sleep(0.5)
    ev.desk.key("ctrl+a")
    ev.desk.type(path)
    ev.shot("typed-" + os.path.basename(path))
    ev.desk.key("Return")
    ev.desk.wait(lambda: not dlg.showing() if ev._alive(dlg) else True, 10, f"the {dialog_title} dialog to close")


def answer_boxes(ev, seconds=3, button=r"^(确定|&?OK|是|&?Yes)"):
    """Every message box that opens is read and answered; what they said, in order."""
    said = []
    while True:
        win, text = ev.maybe_box(seconds)
        if not win:
            return said
        said.append(f"{win.label}: {text}")
        ev.answer(win, button)


def make_xlsx(path, entries):
    """A small workbook as spreadsheet programs write it, its XML members stored with line breaks and
    blank lines between the parts (which a text reader takes for blank lines)."""
    cells = "\n".join(f'<row r="{i}"><c r="A{i}" t="s"><v>{i - 1}</v></c></row>' for i in range(1, len(entries) + 1))
    strings = "\n".join(f"<si><t>{e}</t></si>" for e in entries)
    members = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/'
        'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
        'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/'
        'workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.'
        'openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>\n',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/'
        'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/'
        '2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>\n',
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<workbook xmlns="http://schemas.openxmlformats.org/'
        'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">\n\n'
        '<sheets><sheet name="名单" sheetId="1" r:id="rId1"/></sheets>\n\n</workbook>\n',
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.'
        'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.'
        'org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
        'Target="sharedStrings.xml"/></Relationships>\n',
        "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<worksheet xmlns="http://schemas.'
        'openxmlformats.org/spreadsheetml/2006/main">\n\n<sheetData>\n' + cells + '\n</sheetData>\n\n</worksheet>\n',
        "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<sst xmlns="http://schemas.openxmlformats.org/'
        f'spreadsheetml/2006/main" count="{len(entries)}">\n\n' + strings + '\n\n</sst>\n',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, text in members.items():
            z.writestr(name, text.encode("utf-8"))


def row_spreadsheet_on_text_page(ev):
    """The .xlsx chosen on "选择号码文件" is refused with a pointer to "从表格导入", never accepted,
    and after "开始当前抽奖" its bytes are as they were."""
    ev.new_folder("row2")
    sheet = os.path.join(ev.work, "entrants.xlsx")
    make_xlsx(sheet, names(40, "员工"))
    before = sha(sheet)
    ev.prepare(1, list_file(names(20)))
    main = ev.start()
    ev.desk.click(ev.desk.control(main, "push button", "导入或者生成抽奖号码"))
    dlg = ev.desk.window(name="抽奖号码选择")
    ev.desk.click(ev.desk.control(dlg, "page tab", "选择号码文件"))
    ev.desk.click(ev.desk.control(dlg, "push button", "导入或者生成抽奖号码"))
    choose_file(ev, "打开", sheet)
    said = answer_boxes(ev)
    refused = any("从表格导入" in s for s in said)
    preview = ev.desk.control(dlg, "label", match=r"^共\d+行").text() if not refused else None
    if dlg.showing():
        ev.desk.click(ev.desk.control(dlg, "push button", "确定"))
    said += answer_boxes(ev)
    if dlg.showing():
        ev.desk.click(ev.desk.control(dlg, "push button", "取消"))
    taken = d.sql(ev.folder, "SELECT PersonList FROM w_bingo WHERE id=1")[0][0]
    ev.click_start()
    said += answer_boxes(ev)
    time.sleep(2)
    ev.quit()
    problems = []
    if sha(sheet) != before:
        problems.append("the spreadsheet's bytes changed")
    if not refused:
        problems.append("no refusal naming \"从表格导入\"" + (f" (the preview said {preview!r})" if preview else "")
                        + (f"; boxes: {said}" if said else ""))
    if os.path.abspath(taken or "") == os.path.abspath(sheet):
        problems.append("the activity took the spreadsheet as its list")
    if problems:
        raise Failure("; ".join(problems))


def same_bytes_somewhere(original_bytes, folders):
    want = hashlib.sha256(original_bytes).hexdigest()
    for top in folders:
        for root, _, files in os.walk(top):
            for f in files:
                p = os.path.join(root, f)
                try:
                    if os.path.getsize(p) == len(original_bytes) and sha(p) == want:
                        return p
                except OSError:
                    pass
    return None


def blank_lines_kept(ev, rehearsal):
    """A list with blank lines (and CR LF) is drawn from, or rehearsed with; its original bytes can
    be had back."""
    ev.new_folder("rehearsal" if rehearsal else "row-blank")
    entries = names(12)
    original = b"\r\n".join([entries[0].encode("gb18030"), b""] + [e.encode("gb18030") for e in entries[1:6]] +
                            [b"", b""] + [e.encode("gb18030") for e in entries[6:]]) + b"\r\n\r\n"
    lists = os.path.join(ev.work, "organiser-" + os.path.basename(ev.folder))
    os.makedirs(lists, exist_ok=True)
    path = ev.prepare(1, original, list_path=os.path.join(lists, "名单.txt"), classes=[("三等奖", 2, 1)])
    main = ev.start()
    if rehearsal:
        ev.desk.click(ev.desk.control(main, "check box", "演练模式（不记录结果）"))
        ev.desk.control(main, "push button", "开始演练")
    ev.open_draw()
    time.sleep(1.0)
    ev.desk.key("Next")
    time.sleep(1.5)
    ev.desk.key("Next")
    time.sleep(2.5)
    ev.quit()
    with open(path, "rb") as f:
        now = f.read()
    if now == original:
        return
    kept = same_bytes_somewhere(original, [lists, ev.folder])
    if not kept:
        raise Failure(f"the list was rewritten ({len(original)} bytes became {len(now)}) and no copy of the "
                      "original bytes is kept beside it or in the program folder")


def row_blank_lines_kept(ev):
    blank_lines_kept(ev, rehearsal=False)


def row_rehearsal_list(ev):
    blank_lines_kept(ev, rehearsal=True)


def row_typo_total(ev):
    """Mid-run, with 3 of 6 drawn, 中奖人数 typed as 1: refused or asked about, and the run goes on."""
    ev.new_folder("row3")
    ev.prepare(1, list_file(names(30)), classes=[("一等奖", 6, 1)], movie="")
    ev.start()
    ev.open_draw()
    time.sleep(1.0)
    for _ in range(3):
        ev.desk.key("Next")
        time.sleep(1.3)
        n = ev.drawn_count()
        ev.desk.key("Next")
        ev.wait_winners(n + 1)
        time.sleep(1.3)
    ev.leave_run_window()
    answer_boxes(ev, 2)
    main = ev.main()
    total = ev.desk.control(main, name="该奖项中奖人数：")
    ev.desk.click(total)
    ev.desk.key("ctrl+a")
    ev.desk.type("1")
    ev.desk.key("Tab")
    said = answer_boxes(ev, 2, button=r"^(确定|&?OK|否|&?No)")
    ev.click_start()
    said += answer_boxes(ev, 3, button=r"^(确定|&?OK|否|&?No)")
    time.sleep(2)
    run_open = not ev.desk.no_window(name=RUN_TITLE)
    if run_open:
        ev.desk.key("Next")
        time.sleep(2)
    kinds = ev.audit_kinds()
    runid = d.sql(ev.folder, "SELECT runid FROM w_bingo WHERE id=1")[0][0]
    ev.quit()
    ended = any(k in ("end", "ended", "runend") for k in kinds) or runid in (None, -1)
    if ended:
        raise Failure(f"the typo ended the run (records {kinds}, activity's run {runid}); boxes: {said}")
    if not said and not run_open:
        raise Failure("nothing was said and no draw opened")


def void_from_winners_list(ev, run):
    """Right-click on the winners list's last name and "作废重抽", the menu's only item, which opens
    just below and right of the pointer."""
    lst = [n for n in run.find(role="label") if n.description() == "中奖名单"][0]
    x, y, w, h = lst.extents()
    at = (x + w // 2, y + h - 8)
    ev.desk.click(at, button=3)
    time.sleep(0.8)
    ev.desk.click((at[0] + 30, at[1] + 12))


def row_void_question(ev):
    """"作废重抽", then Page Down, then Enter: nothing is voided and nothing is drawn."""
    ev.new_folder("row5")
    ev.prepare(1, list_file(names(30)), classes=[("二等奖", 4, 1)], movie="")
    ev.start()
    run = ev.open_draw()
    time.sleep(1.0)
    ev.desk.key("Next")
    time.sleep(1.3)
    ev.desk.key("Next")
    ev.wait_winners(1)
    time.sleep(1.5)
    void_from_winners_list(ev, run)
    box, text = ev.box(match=r"^(确认|提示)$")
    ev.desk.key("Next")
    time.sleep(1.2)
    ev.desk.key("Return")
    time.sleep(1.5)
    voided = d.sql(ev.folder, "SELECT count(*) FROM w_void")[0][0]
    still_open = ev._alive(box) and box.showing()
    if still_open:
        ev.answer(box, NO)
    time.sleep(0.5)
    caption = ev.desk.control(run, "push button", match=r"^(开始|停止)$").label
    drawn = ev.drawn_count()
    ev.quit()
    if voided:
        raise Failure(f"Enter on the question \"{text}\" voided a winner")
    if caption == "停止" or drawn != 1:
        raise Failure("a start key pressed while the question was open started the draw")


def row_void_marked_in_centre(ev):
    """A winner voided with "是" after the stop: the centre of the screen no longer shows the name
    unmarked."""
    ev.new_folder("row6")
    ev.prepare(1, list_file(names(30)), classes=[("二等奖", 4, 1)], movie="")
    ev.start()
    run = ev.open_draw()
    time.sleep(1.0)
    ev.desk.key("Next")
    time.sleep(1.3)
    ev.desk.key("Next")
    ev.wait_winners(1)
    time.sleep(1.5)
    winner = ev.winners()[0][0]
    void_from_winners_list(ev, run)
    box, _ = ev.box(match=r"^(确认|提示)$")
    ev.answer(box, YES)
    ev.desk.wait(lambda: d.sql(ev.folder, "SELECT count(*) FROM w_void")[0][0] == 1, 10, "the void")
    time.sleep(1.0)
    centre = ev.centre_text(run)
    ev.shot("row6-voided")
    ev.quit()
    if winner in centre and "作废" not in centre:
        raise Failure(f"the centre still shows {winner!r} unmarked: {centre!r}")


def row_resume_after_kill(ev):
    """kill -9 during the top prize's animation; "继续当前抽奖": the last winners in the centre, and the
    run ends only on a press."""
    ev.new_folder("row4")
    ev.prepare(1, list_file(names(30)), classes=[("一等奖", 1, 1)])
    ev.start()
    ev.open_draw()
    time.sleep(1.0)
    ev.desk.key("Next")
    time.sleep(1.3)
    ev.desk.key("Next")
    ev.wait_winners(1)
    ev.desk.wait(ev.animation_showing, 15, "the winning animation")
    time.sleep(0.5)
    ev.quit()
    winner = ev.winners()[0][0]
    kinds_before = ev.audit_kinds()
    ev.start()
    answer_boxes(ev, 2)
    run = ev.open_draw()
    time.sleep(3)
    kinds_after = ev.audit_kinds()
    centre = ev.centre_text(run)
    ev.shot("row4-resumed")
    problems = []
    if len(kinds_after) > len(kinds_before):
        problems.append(f"the run recorded {kinds_after[len(kinds_before):]} without a press")
    if winner not in centre:
        problems.append(f"the centre shows {centre!r}, not the last winner {winner!r}")
    ev.desk.key("Next")
    time.sleep(2)
    caption = [n.text() for n in run.find(role="label") if "抽奖全部结束" in n.text()]
    ev.quit()
    if not caption:
        problems.append("the press after the top class showed no \"抽奖全部结束\"")
    if problems:
        raise Failure("; ".join(problems))


def row_last_tab(ev):
    """A crash while preparing tab 2: the program opens on tab 2 again."""
    ev.new_folder("row11")
    main = ev.start()
    ev.desk.click(ev.desk.control(main, "page tab", "抽奖活动二"))
    title = ev.desk.control(main, "text", name="主标题：")
    ev.desk.click(title)
    ev.desk.key("End")
    ev.desk.type("2026")
    time.sleep(3)  # the autosave's pause after the last edit
    ev.quit()
    saved = d.sql(ev.folder, "SELECT title FROM w_bingo WHERE id=2")[0][0] or ""
    if "2026" not in saved:
        raise Failure(f"the typed title did not reach tab 2 (it reads {saved!r}): the row's own clicks missed")
    main = ev.start()
    time.sleep(1)
    # The title field shows the activity of the current tab: tab 2's title, with the edit, says
    # both that the program opened on tab 2 and that the edit was kept.
    typed = ev.desk.control(main, "text", name="主标题：").text()
    ev.quit()
    if "抽奖活动二" not in typed:
        raise Failure(f"the program opened on another tab than 抽奖活动二, where the work was: {typed!r}")
    if "2026" not in typed:
        raise Failure(f"tab 2 is shown, but without the edit made before the crash: {typed!r}")


def row_f3_letter_case(ev):
    """F3 deletes the preset file whatever the letter case of its name."""
    ev.new_folder("f3")
    ev.prepare(1, list_file(names(10)))
    preset = os.path.join(ev.folder, "Bingo1.TXT")
    usual = os.path.join(ev.folder, "bingo1.txt")  # shows that F3 reached the program
    for p in (preset, usual):
        with open(p, "wb") as f:
            f.write("来宾001\r\n".encode("gb18030"))
    main = ev.start()
    ev.desk.click(ev.desk.control(main, "page tab", "抽奖活动一"))
    ev.desk.wait(lambda: main.active(), 10, "the main window to take the keyboard")
    ev.desk.key("F3")
    try:
        ev.desk.wait(lambda: not os.path.exists(usual), 5, "F3 to act")
    except Failure:
        pass
    ev.quit()
    if os.path.exists(usual):
        raise Failure("F3 did not delete even bingo1.txt: the key did not reach the main window")
    if os.path.exists(preset):
        raise Failure("Bingo1.TXT survived F3")


def one_stop_run(ev, classes, stops=1):
    """A draw as the operator makes it: "开始当前抽奖", then start and stop `stops` times."""
    ev.open_draw()
    time.sleep(1.0)
    for _ in range(stops):
        n = ev.drawn_count()
        ev.desk.key("Next")
        time.sleep(1.3)
        ev.desk.key("Next")
        ev.wait_winners(n + 1)
        time.sleep(1.3)


def x_stacking(desk):
    """Top-level X windows from the top to the bottom, as (id, name)."""
    out = subprocess.run(["xwininfo", "-root", "-children"], env=desk.env, capture_output=True, text=True).stdout
    return re.findall(r"^\s+(0x[0-9a-f]+) \"([^\"]*)\"", out, re.M)


def row_second_copy(ev):
    """A second copy of the same program folder brings the open window to the front; a copy from
    another folder says, in Chinese, what holds it."""
    first = ev.new_folder("row8-a")
    ev.start()
    cover = subprocess.Popen(["xmessage", "-geometry", "1920x1080+0+0", "-name", "cover", "cover"], env=ev.desk.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    ev.desk.procs.append(cover)
    ev.desk.wait(lambda: [n for _, n in x_stacking(ev.desk) if n in ("cover", MAIN_TITLE)][0] == "cover", 10,
                 "the covering window on top of the main window")
    second = ev.desk.start(first, log=os.path.join(ev.work, "clwin-second.log"))
    time.sleep(6)
    problems = []
    order = [n for _, n in x_stacking(ev.desk) if n in ("cover", MAIN_TITLE)]
    if second.poll() is None:
        problems.append("the second copy of the same folder is still running")
        d.kill9(second)
    if not order or order[0] != MAIN_TITLE:
        problems.append("the open main window was not brought to the front")
    d.kill9(cover)
    other = d.program_copy(ev.app, os.path.join(ev.work, "row8-b"))
    before = ev.desk.window_keys()
    third = ev.desk.start(other, log=os.path.join(ev.work, "clwin-third.log"))
    win = ev.desk.new_window(before, 10)
    said = ""
    if win is not None and win.label == MAIN_TITLE:
        problems.append("a copy from another folder opened its own main window beside the running one")
    elif win is not None:
        said = ev.desk.message_text(win)
        ev.answer(win, r"^(确定|&?OK)")
    if not said:
        problems.append("a copy from another folder said nothing" + (f" and ended with {third.poll()}"
                                                                      if third.poll() is not None else ""))
    elif first.rstrip("/") not in said and "row8-a" not in said:
        problems.append(f"the message does not name the folder that holds the program: {said!r}")
    if third.poll() is None:
        time.sleep(2)
    if third.poll() is None:
        d.kill9(third)
    ev.quit()
    if problems:
        raise Failure("; ".join(problems))


def row_print_and_verify(ev):
    """"打印" with no printer says so (and where a PDF went); the program's own exported list checks
    without a word about encodings or line ends (row 10b, seen in the same run)."""
    ev.new_folder("row9")
    ev.prepare(1, list_file(names(20), b"\r\n"), classes=[("一等奖", 1, 1)], movie="")
    ev.start()
    one_stop_run(ev, None)
    ev.desk.key("Next")  # after the top class: the end
    time.sleep(1.5)
    ev.leave_run_window()
    answer_boxes(ev, 2)
    main = ev.main()
    ev.desk.click(ev.desk.control(main, "push button", "查看抽奖结果"))
    view = ev.desk.window(name="查看抽奖结果")
    # The audit record with the list beside it, as the organiser hands it to an auditor (row 10b).
    ev.desk.click(ev.desk.control(view, "push button", "导出审计记录"))
    audit = os.path.join(ev.work, "audit-row9.json")
    choose_file(ev, r"导出审计记录|保存|另存为", audit, match=True)
    answer_boxes(ev, 3)
    lists = [f for f in os.listdir(ev.work) if f.startswith("audit-row9") and f.endswith("-名单.txt")]
    if not os.path.exists(audit) or not lists:
        ev.seen["10b"] = f"the audit export wrote {sorted(os.listdir(ev.work))}"
    else:
        out = subprocess.run([os.path.join(ev.folder, "clwin-verify"), "--audit", audit, "--list",
                              os.path.join(ev.work, lists[0])], capture_output=True, text=True, env=ev.desk.env)
        said = [line for line in (out.stdout + out.stderr).splitlines() if "编码" in line or "行尾" in line]
        ev.seen["10b"] = ("the verifier speaks of encodings or line ends of the program's own list: " + said[0]
                          if said else "")
    problems = []
    before = ev.desk.window_keys()
    ev.desk.click(ev.desk.control(view, "push button", "打印"))
    win = ev.desk.new_window(before, 8)
    text = ev.desk.message_text(win) if win is not None else ""
    if win is None:
        problems.append("打印 without a printer showed nothing")
    elif "打印机" not in text:
        problems.append(f"打印 without a printer opened {win!r} without saying there is no printer")
        ev.desk.key("Escape")
    else:
        pdfs = re.findall(r"(/[^\s\"“”]+\.pdf)", text)
        if "打印机" not in text:
            problems.append(f"the message does not speak of the printer: {text!r}")
        for p in pdfs:
            if not os.path.exists(p):
                problems.append(f"the message names {p}, which does not exist")
        ev.answer(win, r"^(确定|&?OK|取消|否)")
    ev.quit()
    if problems:
        raise Failure("; ".join(problems))


def row_wrong_files(ev):
    """A spreadsheet renamed .zip given to "导入活动", and an empty CSV to "从表格导入": each refused
    for the reason that fits."""
    ev.new_folder("row10")
    ev.prepare(1, list_file(names(20)))
    renamed = os.path.join(ev.work, "activity.zip")
    make_xlsx(renamed, names(5))
    empty = os.path.join(ev.work, "empty.csv")
    open(empty, "wb").close()
    main = ev.start()
    problems = []
    ev.desk.click(ev.desk.control(main, "push button", "导入活动"))
    choose_file(ev, "导入活动", renamed)
    said = answer_boxes(ev, 4, button=r"^(确定|&?OK|是|&?Yes)")
    if not said:
        problems.append("the renamed spreadsheet was taken without a word")
    elif any("路径不安全" in s or "活动文件夹之外" in s for s in said):
        problems.append(f"the renamed spreadsheet is refused as an unsafe path: {said[-1]!r}")
    ev.desk.click(ev.desk.control(main, "push button", "导入或者生成抽奖号码"))
    dlg = ev.desk.window(name="抽奖号码选择")
    ev.desk.click(ev.desk.control(dlg, "page tab", "从表格导入"))
    ev.desk.click(ev.desk.control(dlg, "push button", "选择Excel表格或CSV文件"))
    choose_file(ev, "打开", empty)
    said = answer_boxes(ev, 3)
    if dlg.showing():
        ev.desk.click(ev.desk.control(dlg, "push button", "确定"))
        said += answer_boxes(ev, 3)
    if not any("空" in s for s in said):
        problems.append(f"the empty CSV is not called empty: {said}")
    ev.quit()
    if problems:
        raise Failure("; ".join(problems))


def row_damaged_chain(ev):
    """A run whose audit chain is damaged goes on: "继续当前抽奖" opens the draw, its winners stay, and
    the next stop is recorded."""
    ev.new_folder("chain")
    ev.prepare(1, list_file(names(20)), classes=[("三等奖", 3, 1)], movie="")
    ev.start()
    one_stop_run(ev, None)
    ev.leave_run_window()
    ev.quit()
    first = ev.winners()
    d.sql(ev.folder, "UPDATE w_audit SET body = replace(body, '\"stop\"', '\"st0p\"') WHERE kind='stop'")
    d.sql(ev.folder, "UPDATE w_audit SET hash = 'ff' || substr(hash, 3) WHERE id = (SELECT max(id) FROM w_audit)")
    ev.start()
    ev.click_start()
    said = []
    try:
        ev.run_window(15)
    except Failure:
        said = answer_boxes(ev, 2)
        ev.quit()
        raise Failure(f"the run with a damaged record does not open: {said}")
    time.sleep(1.0)
    ev.desk.key("Next")
    time.sleep(1.3)
    ev.desk.key("Next")
    time.sleep(3)
    after = ev.winners()
    ev.quit()
    if after[:len(first)] != first or len(after) != len(first) + 1:
        raise Failure(f"winners before {first}, after one more stop {after}")


def row_hint(ev):
    """The run window's opening hint says how Esc leaves: two presses."""
    ev.new_folder("hint")
    ev.prepare(1, list_file(names(20)), movie="")
    ev.start()
    run = ev.open_draw()
    time.sleep(1.5)
    hints = [n.text() for n in run.find(role="label") if n.description() == "提示" and n.extents()[2] > 0]
    ev.quit()
    esc = [h for h in hints if re.search("esc", h, re.I)]
    if not esc:
        raise Failure(f"no hint about Esc on the run window: {hints}")
    if not any(re.search(r"两|二次|2 ?次|再按", h) for h in esc):
        raise Failure(f"the hint speaks of one Esc: {esc[0]!r}")


def row_projector_question(ev):
    """An activity exported with a run in progress and imported on a laptop with a projector: before
    the draw opens, the operator is asked which screen is the projector, and the draw goes there."""
    if not ev.two_screens:
        raise Skipped("needs two screens: root, Xorg's dummy driver and xrandr (tools/two-screens)")
    ev.new_folder("row7-home")
    ev.prepare(1, list_file(names(20)), classes=[("三等奖", 3, 1)], movie="")
    main = ev.start()
    one_stop_run(ev, None)
    ev.leave_run_window()
    answer_boxes(ev, 2)
    archive = os.path.join(ev.work, "activity7.zip")
    ev.desk.click(ev.desk.control(main, "push button", "导出活动"))
    choose_file(ev, "导出活动", archive)
    answer_boxes(ev, 5)
    ev.quit()
    if not os.path.exists(archive):
        raise Failure("导出活动 wrote no file")
    laptop = Evening(ev.app, os.path.join(ev.work, "spare"), ev.shots, ev.two_screens)
    try:
        laptop.new_folder("row7-spare")
        main = laptop.start()
        laptop.desk.click(laptop.desk.control(main, "push button", "导入活动"))
        choose_file(laptop, "导入活动", archive)
        said = answer_boxes(laptop, 4, button=r"^(确定|&?OK|是|&?Yes)")
        if not any("继续当前抽奖" in s for s in said):
            raise Failure(f"the import did not bring the run in progress: {said}")
        before = laptop.desk.window_keys()
        laptop.click_start()
        win = laptop.desk.new_window(before, 20)
        if win is None:
            raise Failure("继续当前抽奖 opened nothing")
        if win.label == RUN_TITLE:
            x = win.extents()[0]
            laptop.shot("row7-no-question")
            raise Failure("the draw opened without asking for the projector, on the "
                          + ("laptop's own screen" if x < 1280 else "projector by chance"))
        text = laptop.desk.message_text(win) + " " + " ".join(n.label for n in win.walk())
        laptop.shot("row7-question")
        projector = [n for n in win.find(role="list item") if "投影" in n.label]
        if not projector or "笔记本" not in text:
            raise Failure(f"{win!r} opened instead of a question naming the laptop's screen and the projector: "
                          f"{text!r}")
        laptop.desk.click(projector[0])
        laptop.desk.click(laptop.desk.control(win, "push button", match=r"^(确定|&?OK)$"))
        run = laptop.run_window(30)
        x = run.extents()[0]
        laptop.shot("row7-on-the-projector")
        if x < 1280:
            raise Failure(f"the projector was chosen, but the draw opened on the laptop's screen (at x={x})")
    finally:
        laptop.quit()
        laptop.desk.close()


ROWS = [
    # (label, what the operator does, pending, function; None: the row before it sees it too)
    ("1", "Page Down 1.2–3 s after each stop, during the winning animation, 10 times", False,
     row_presses_during_animation),
    ("2", "the .xlsx chosen on the text-file page, then 开始当前抽奖", False, row_spreadsheet_on_text_page),
    ("2b", "a list with blank lines drawn from, its bytes had back", False, row_blank_lines_kept),
    ("3", "中奖人数 typed below the number drawn, then 继续当前抽奖", False, row_typo_total),
    ("4", "kill -9 during the top prize's animation, 继续当前抽奖", False, row_resume_after_kill),
    ("5", "作废重抽, Page Down, Enter", False, row_void_question),
    ("6", "a winner voided after the stop", False, row_void_marked_in_centre),
    ("8", "a second copy started, of the same folder and of another", False, row_second_copy),
    ("9", "打印 with no printer", False, row_print_and_verify),
    ("10b", "the program's own exported list checked by clwin-verify", False, None),
    ("10", "a spreadsheet renamed .zip to 导入活动, an empty CSV to 从表格导入", False, row_wrong_files),
    ("11", "kill -9 while preparing tab 2, restart", False, row_last_tab),
    ("F3", "F3 with a preset file named Bingo1.TXT", False, row_f3_letter_case),
    ("chain", "继续当前抽奖 on a run whose audit chain is damaged", False, row_damaged_chain),
    ("hint", "the run window's hint on Esc", False, row_hint),
    ("rehearsal", "a rehearsal on a list with blank lines, its bytes had back", False, row_rehearsal_list),
    ("7", "an imported activity's run continued on a laptop with a projector", False, row_projector_question),
]


def can_have_two_screens(tool):
    """The two-screen X server needs root (Xorg takes -config only from root) and the dummy driver."""
    return bool(tool) and os.geteuid() == 0 and shutil.which("Xorg") and shutil.which("xrandr") and \
        os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--two-screens")
    ap.add_argument("--rows")
    ap.add_argument("--shots")
    args = ap.parse_args()
    wanted = set(args.rows.split(",")) if args.rows else None
    work = tempfile.mkdtemp(prefix="clwin-evening-")
    os.chmod(work, 0o755)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    failed, pending = [], []
    two = args.two_screens if can_have_two_screens(args.two_screens) else None
    ev = Evening(args.app, work, args.shots)
    ev.two_screens = two
    try:
        for label, what, is_pending, fn in ROWS:
            if wanted and label not in wanted:
                continue
            t0 = time.monotonic()
            try:
                if fn is None:  # seen by the row before it, in the same run
                    seen = ev.seen.pop(label, None)
                    if seen is None:
                        raise Skipped("its run is that of the row before it, which did not get that far")
                    if seen:
                        raise Failure(seen)
                else:
                    fn(ev)
                outcome = "ok"
            except Failure as e:
                outcome = f"FAIL: {e}"
            except Skipped as e:
                outcome = f"skipped: {e}"
            except Exception:
                outcome = "FAIL: " + traceback.format_exc()
            finally:
                ev.quit()
            took = f"{time.monotonic() - t0:.0f} s"
            if is_pending:
                pending.append(label)
                print(f"pending: row {label} — {what} — {outcome} ({took})", flush=True)
            else:
                if outcome.startswith("FAIL"):
                    failed.append(label)
                print(f"row {label} — {what} — {outcome} ({took})", flush=True)
    finally:
        ev.desk.close()
        if not os.environ.get("CLWIN_EVENING_KEEP"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)
    print(f"rows failed: {','.join(failed) or 'none'}; pending: {','.join(pending) or 'none'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""On-site check-in on the real program, as staff and a guest's phone meet it: the console opened
from the main window by clicks through the X server, the projector's check-in screen photographed
and its code read by zbar, the page opened from that code by Chromium with a phone's window and by
a phone's plain HTTP requests, the console's count read back, a kill and a restart. The page is
served on the loopback interface only (CheckinBind in win.ini).

    checkin.py --app <program folder> [--shots DIR]"""

import argparse
import http.cookiejar
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk as d  # noqa: E402
from desk import Failure  # noqa: E402

MAIN_TITLE = "澄朗文字抽奖软件 V8.2"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Phone:
    """A phone's browser without scripts: a cookie jar, forms sent as they are."""

    def __init__(self):
        self.jar = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.jar))

    def open(self, url, form=None):
        data = urllib.parse.urlencode(form).encode() if form is not None else None
        try:
            with self.opener.open(url, data=data, timeout=10) as r:
                return r.status, r.read().decode("utf-8")
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode("utf-8", "replace")

    @staticmethod
    def hidden(page, until=None):
        part = page if until is None else page[:page.find(until)]
        return dict(re.findall(r'type="hidden" name="([a-z]+)" value="([^"]*)"', part))

    def check_in(self, base, url, id_, digits):
        status, form = self.open(url)
        if status != 200:
            return status, form
        f = self.hidden(form)
        f.update({"v0": id_, "v1": digits})
        status, question = self.open(base + "/find", f)
        if status != 200 or "/confirm" not in question:
            return status, question
        return self.open(base + "/confirm", self.hidden(question, "/again"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--shots")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="clwin-checkin-")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    os.chmod(work, 0o755)
    desk = d.Desk(os.path.join(work, "desk"))
    failures = []

    def check(cond, what):
        print(("ok: " if cond else "FAIL: ") + what, flush=True)
        if not cond:
            failures.append(what)

    try:
        folder = d.program_copy(args.app, os.path.join(work, "app"))
        lines = ["1001 张三 销售部 13812345678", "1002 李四 管理层 13900001111"]
        lines += [f"{2000 + i} 来宾{i} 部门{i % 7} 137{i:08d}" for i in range(298)]
        list_path = os.path.join(work, "来宾.txt")
        with open(list_path, "wb") as f:
            f.write("\r\n".join(lines).encode("gb18030") + b"\r\n")
        d.sql(folder, "UPDATE w_bingo SET PersonList=?, title='年会签到测试' WHERE id=1", (list_path,))
        with open(os.path.join(folder, "win.ini"), "w") as f:
            f.write("[clwin]\nCheckinBind=127.0.0.1\nLastActivity=1\n")
        port = free_port()
        # What staff chose for this activity before (the console starts from it): guests type 工号
        # and the phone's last four digits, on a port free on this machine.
        how = ('{"keys":[{"field":1,"last":0,"label":"工号"},{"field":4,"last":4,"label":"手机号后四位"}],'
               '"name":2,"detail":3}')
        d.sql(folder, "INSERT INTO w_checkinsession (mid, state, port, identify, opened, closed) VALUES (1, 0, ?, ?, '', '')",
              (port, how))

        proc = desk.start(folder)
        main_win = desk.window(name=MAIN_TITLE, seconds=60)
        desk.press(main_win, "现场签到")
        console = desk.window(match=r"^现场签到 - ", seconds=20)
        def type_into(name, text):
            box = desk.control(console, name=name)
            for _ in range(3):  # a click that lands before the box takes the keyboard is tried again
                desk.click(box)
                desk.key("ctrl+a")
                desk.type(text)
                if box.text() == text:
                    return
            raise Failure(f"could not type into {name}")

        type_into("会场 Wi-Fi 名称", "Hall-5G")
        desk.click(desk.control(console, name="会场 Wi-Fi 密码"))
        desk.type("party2026")  # a password box does not tell what it holds; the code read below does
        desk.press(console, "开始签到")
        desk.wait(lambda: "签到进行中" in desk.control(console, "label", match="^签到").text(), 10,
                  "the console to say check-in is open")
        desk.press(console, "投影签到画面")
        time.sleep(2)
        shot = os.path.join(args.shots or work, "checkin-screen.png")
        desk.screenshot(shot)
        out = subprocess.run(["zbarimg", "--quiet", "--raw", shot], capture_output=True, text=True, timeout=60)
        codes = out.stdout.split()
        url = next((c for c in codes if c.startswith("http")), "")
        check(url.startswith(f"http://127.0.0.1:{port}/?t="), f"the projector's code reads {url!r}")
        check("WIFI:T:WPA;S:Hall-5G;P:party2026;;" in codes, f"the Wi-Fi code joins the venue's network: {codes}")
        base = f"http://127.0.0.1:{port}"

        # A real browser with a phone's window renders the page the code leads to.
        chromium = shutil.which("chromium")
        if chromium:
            r = subprocess.run([chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=390,844",
                                f"--user-data-dir={os.path.join(work, 'chromium')}", "--dump-dom", url],
                               capture_output=True, text=True, timeout=120, env=desk.env)
            check("手机号后四位" in r.stdout and "<form" in r.stdout, "Chromium opens the form from the code")
        else:
            check(False, "chromium is installed")

        phone = Phone()
        status, page = phone.check_in(base, url, "1001", "5678")
        check(status == 200 and "签到成功" in page, f"a guest checks in from his phone ({status})")
        status, page = phone.check_in(base, url, "1002", "1111")
        check(status == 403 and "这部手机已为一位来宾签到" in page, "a second person from the same phone is refused")
        other = Phone()
        status, page = other.check_in(base, url, "1002", "0000")
        check("没有找到" in page and "李四" not in page, "a mistyped pair finds nobody and names nobody")
        tampered = re.sub(r"t=[0-9a-f]+", "t=" + "0" * 12, url)
        status, page = Phone().open(tampered)
        check(status == 403 and "二维码已过期" in page, "a code that is not the screen's is refused")
        desk.wait(lambda: "已签到 1 / 300" in desk.control(console, "label", match="^已签到").text(), 10,
                  "the console's count to move")
        check(True, "the console counts 已签到 1 / 300")
        rows = d.sql(folder, "SELECT entrant, undone FROM w_checkin")
        check(rows == [(0, 0)], f"the database holds the one check-in: {rows}")

        # A crash: the check-in is served again after the restart, nothing lost.
        d.kill9(proc)
        desk.procs.remove(proc)
        proc = desk.start(folder)
        desk.window(name=MAIN_TITLE, seconds=60)
        deadline = time.time() + 30
        status = 0
        while time.time() < deadline and status != 403:
            try:
                status, page = Phone().open(base + "/")
            except OSError:
                time.sleep(0.5)
        check(status == 403 and "二维码已过期" in page, "after a restart the page is served again (old codes refused)")
        check(d.sql(folder, "SELECT count(*) FROM w_checkin")[0][0] == 1, "the check-in survived the crash")
    except Failure as e:
        failures.append(str(e))
        print("FAIL:", e, flush=True)
    finally:
        desk.close()
        shutil.rmtree(work, ignore_errors=True)
    print("failed: " + ("; ".join(failures) if failures else "none"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Classes drawn by their rules on the real program: a 300-line list with the 部门 column an import
keeps beside it, 一等奖 for "部门 不是 管理层", 三等奖 for a sub-list file, 二等奖 for everyone. The
draw is made with a clicker's keys through the X server; the run window must show each class's
rule, every winner must be inside it, and the program's check must recompute it. Then a class
whose rule admits too few is refused at the start, with its numbers.

    rules.py --app <program folder> [--shots DIR]"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk as d  # noqa: E402
import evening as e  # noqa: E402
from desk import Failure  # noqa: E402

DEPTS = ("销售部", "研发部", "管理层")


def write_list(work):
    """pl.txt in GB18030 with CR LF, and its kept columns, as "从表格导入" writes them."""
    lines = [f"E{i:03d} 员工{i}" for i in range(300)]
    dept = {line: DEPTS[0] if i % 10 < 5 else DEPTS[1] if i % 10 < 9 else DEPTS[2] for i, line in enumerate(lines)}
    path = os.path.join(work, "pl.txt")
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("gb18030") + b"\r\n")
    with open(os.path.join(work, "pl.columns.tsv"), "wb") as f:
        f.write(("\t工号\t部门\n" + "".join(f"{l}\t{l.split()[0]}\t{dept[l]}\n" for l in lines)).encode("utf-8"))
    sub = [l for l in lines if dept[l] == DEPTS[1]][:40] + ["不在名单里的人"]
    sub_path = os.path.join(work, "三等奖.txt")
    with open(sub_path, "wb") as f:
        f.write("\r\n".join(sub).encode("gb18030"))
    return path, dept, set(sub), sub_path


def set_rule(ev, pos, rule):
    e.d.sql(ev.folder, "UPDATE w_bingoclass SET scope=? WHERE mid=1 AND classid=?",
            (json.dumps(rule, ensure_ascii=False, separators=(",", ":")), pos))


def rule_labels(run):
    return [n.label for n in run.find(role="label") if n.label.startswith("抽奖范围：")]


def draw_to_end(ev, total, seen_rules, run):
    """Start and stop with Page Down until `total` winners are recorded, noting the rule on screen at
    every stop; then the press that ends the run."""
    for _ in range(3 * total):
        n = ev.drawn_count()
        if n >= total:
            break
        ev.desk.key("Next")
        time.sleep(1.3)
        seen_rules.update(rule_labels(run))
        ev.desk.key("Next")
        ev.wait_winners(n + 1)
        time.sleep(1.3)
    ev.desk.key("Next")
    ev.desk.wait(lambda: e.d.sql(ev.folder, "SELECT count(*) FROM w_audit WHERE kind='end'")[0][0] == 1, 20,
                 "the run's end record")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--shots")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="clwin-rules-")
    os.chmod(work, 0o755)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    ev = e.Evening(args.app, work, args.shots)
    problems = []
    try:
        ev.new_folder("rules")
        list_path, dept, sub, sub_path = write_list(work)
        ev.prepare(1, list_path=list_path, classes=(("一等奖", 3, 1), ("二等奖", 5, 5), ("三等奖", 10, 5)))
        set_rule(ev, 0, {"kind": "notin", "column": "部门", "values": ["管理层"]})
        set_rule(ev, 2, {"kind": "sublist", "file": sub_path})
        ev.start()
        run = ev.open_draw()
        time.sleep(1.0)
        seen = set(rule_labels(run))
        ev.shot("rules-opening")
        draw_to_end(ev, 18, seen, run)
        ev.shot("rules-end")
        for want in ("抽奖范围：名单文件 三等奖.txt", "抽奖范围：部门 不是 管理层"):
            if want not in seen:
                problems.append(f"the run window never showed {want!r} (saw {sorted(seen)})")
        for cls, person in e.d.sql(ev.folder, "SELECT classid, bingoperson FROM w_rundetail ORDER BY id"):
            if cls == 0 and dept.get(person) == "管理层":
                problems.append(f"一等奖 went to {person} of 管理层")
            if cls == 2 and person not in sub:
                problems.append(f"三等奖 went to {person}, who is not in its sub-list")
        counts = dict(e.d.sql(ev.folder, "SELECT classid, count(*) FROM w_rundetail GROUP BY classid"))
        if counts != {0: 3, 1: 5, 2: 10}:
            problems.append(f"winners per class {counts}")
        check = subprocess.run([os.path.join(ev.folder, "clwin-verify"), ev.folder], capture_output=True, text=True,
                               timeout=120)
        if check.returncode != 3 or "部门 不是 管理层" not in check.stdout:
            problems.append(f"clwin-verify said {check.returncode}: {check.stdout[-1500:]}")
        ev.leave_run_window()

        # Ten places for a sub-list of 40, after a raise to 60: refused with the numbers.
        e.d.sql(ev.folder, "UPDATE w_bingoclass SET TotalNum=60 WHERE mid=1 AND classid=2")
        ev.quit()
        ev.start()
        ev.click_start()
        said = []
        for _ in range(4):  # the sub-list's unmatched line is named first
            box, text = ev.maybe_box(20)
            if box is None:
                break
            said.append(text)
            if "只有" in text:
                ev.shot("rules-too-few")
            ev.answer(box, r"^(确定|&?OK)")
            if "只有" in text:
                break
        if not any("三等奖只有 40 人可抽，需要 60 人" in t for t in said):
            problems.append(f"the start with too few said {said!r}")
        if not ev.desk.no_window(name=e.RUN_TITLE, seconds=2):
            problems.append("the run window opened for a class with too few")
    except Failure as f:
        problems.append(str(f))
    finally:
        ev.quit()
        ev.desk.close()
        if not os.environ.get("CLWIN_EVENING_KEEP"):
            shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAIL:", p)
    print("rules on the real program:", "failed" if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

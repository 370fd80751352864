#!/usr/bin/python3
"""The cold click from outside, on the real program: for each list, a fresh `clwin` process from a
copy of the program folder under its own X server, a real mouse click (XTest, `outside_click`) on
"开始当前抽奖" three seconds after the main window came up, and the time until the X server maps and
exposes the run window. Then `wc -l` on the longest list, from a new process each time.

  bench/outside_coldclick.py --build build [--runs 5] [--lines 1000,10000000]

Prints one line per run and the medians. Lists are written by `bench_coldclick --write-list`
(GBK, CR LF), so both benchmarks click on the same bytes."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desk as d  # noqa: E402

MAIN_TITLE = "澄朗文字抽奖软件 V8.2"
RUN_TITLE = "澄朗文字抽奖软件V8.2"


def where_to_click(build, work, list_path):
    """The start button's place in the main window, asked once of the accessibility bus; the timed
    runs go without it, as the program runs at an event."""
    folder = d.program_copy(os.path.join(build, "app"), os.path.join(work, "app-where"))
    d.sql(folder, "UPDATE w_bingo SET PersonList=?, Movie='' WHERE id=1", (list_path,))
    dk = d.Desk(os.path.join(work, "desk-where"))
    try:
        dk.start(folder)
        main = dk.window(name=MAIN_TITLE, seconds=120)
        button = dk.control(main, "push button", name="开始当前抽奖")
        mx, my, _, _ = main.extents()
        bx, by = button.centre()
        return bx - mx, by - my
    finally:
        dk.close()
        shutil.rmtree(folder, ignore_errors=True)


def one_click(build, work, list_path, n, at):
    folder = d.program_copy(os.path.join(build, "app"), os.path.join(work, f"app-{n}"))
    # No winning animation: a cold player would make the click wait for its warm-up.
    d.sql(folder, "UPDATE w_bingo SET PersonList=?, Movie='' WHERE id=1", (list_path,))
    dk = d.Desk(os.path.join(work, f"desk-{n}"))
    dk.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    dk.env["NO_AT_BRIDGE"] = "1"
    try:
        dk.start(folder)
        dk.wait(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", MAIN_TITLE], env=dk.env,
                                       capture_output=True).returncode == 0, 120, "the main window")
        time.sleep(4)  # the operator clicks when the start-up's own work is done
        out = subprocess.run([os.path.join(build, "bench", "outside_click"), MAIN_TITLE, str(at[0]), str(at[1]),
                              RUN_TITLE, "120"], env=dk.env, capture_output=True, text=True, timeout=180)
        words = out.stdout.split()
        if out.returncode != 0 or "exposed_ms" not in words:
            raise RuntimeError(f"outside_click: {out.stdout} {out.stderr}")
        return float(words[words.index("mapped_ms") + 1]), float(words[words.index("exposed_ms") + 1])
    finally:
        dk.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--lines", default="1000,10000000")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="clwin-outside-")
    os.chmod(work, 0o755)
    try:
        lists = {}
        for n in [int(x) for x in args.lines.split(",")]:
            lists[n] = os.path.join(work, f"list-{n}.txt")
            subprocess.run([os.path.join(build, "bench", "bench_coldclick"), "--write-list", str(n), lists[n]],
                           check=True, capture_output=True)
            with open(lists[n], "rb") as f:  # into the page cache, as a list just chosen
                while f.read(1 << 24):
                    pass
        at = where_to_click(build, work, lists[min(lists)])
        print(f"start button at {at[0]}, {at[1]} in the main window", flush=True)
        for n, path in lists.items():
            exposed = []
            for r in range(args.runs):
                m, e = one_click(build, work, path, f"{n}-{r}", at)
                exposed.append(e)
                print(f"{n} lines, run {r + 1}: mapped {m:.0f} ms, exposed {e:.0f} ms", flush=True)
            print(f"{n} lines: median exposed {statistics.median(exposed):.0f} ms "
                  f"(min {min(exposed):.0f}, max {max(exposed):.0f})", flush=True)
        longest = lists[max(lists)]
        wc = []
        for _ in range(args.runs):
            t = time.monotonic()
            subprocess.run(["wc", "-l", longest], check=True, capture_output=True)
            wc.append((time.monotonic() - t) * 1000)
        print(f"wc -l on {max(lists)} lines: median {statistics.median(wc):.0f} ms", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

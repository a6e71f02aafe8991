#!/usr/bin/env python3
"""Runs the speed benchmarks of two builds in turn and prints min / median / max of each figure.

    scripts/bench-ab.py BASE_BIN NEW_BIN [--runs 5] [--display :63] [--no-threads]

BASE_BIN and NEW_BIN are the bin/ folders of two builds of the default preset (for example a
worktree of main and this one). Each run takes the builds in turn, base first in odd runs and new
first in even ones, so both meet the machine in the same state. Figures: every benchmark's time and
its counters (bench_program_cpu's cpu_percent and board_requests_per_second, bench_engine's ratio,
...), and the program's CPU per thread: bin/KV310 at its start-up settings under a private Xvfb,
its threads' CPU time from /proc over 10 s, each thread named by its stack (gdb).
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BENCHMARKS = ["bench_program_cpu", "bench_engine", "bench_scope_pipeline", "bench_link_roundtrip",
              "bench_serial_link", "bench_sync", "bench_usb_link"]

# A thread's name from the first frame of its stack that says what it runs.
THREADS = [("AcquisitionThreadProc", "engine thread"), ("CComPortRaw::RunWorker", "link worker"),
           ("CComm::RunProtocolWrite", "ThreadProtocolWrite"), ("CComm::RunWrite", "ThreadWrite"),
           ("CComm::RunRead", "ThreadRead"), ("SerialPort::Run", "port thread"),
           ("SerialBoard::Run", "simulated board"), ("RunModalLoop", "GUI"), ("X11Backend::Watch", "X11 watch")]


def run_benchmark(binary):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    try:
        subprocess.run([binary, "--benchmark_out=" + path, "--benchmark_out_format=json"], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError, subprocess.TimeoutExpired):
        return {}
    finally:
        os.unlink(path)
    figures = {}
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
            "family_index", "per_family_instance_index", "aggregate_name", "aggregate_unit", "label",
            "error_occurred", "error_message", "cpu_time"}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        name = b["name"]
        figures[f"{name} time ({b.get('time_unit', 'ns')})"] = b["real_time"]
        for key, value in b.items():
            if key not in skip and key != "real_time" and key != "time_unit" and isinstance(value, (int, float)):
                figures[f"{name} {key}"] = value
    return figures


def thread_figures(bin_dir, display, seconds=10.0):
    """CPU of bin/KV310's threads in percent of one core, as bench_program_cpu starts it."""
    root = tempfile.mkdtemp(prefix="bench-ab.")
    env = dict(os.environ)
    for sub, var in (("data", "XDG_DATA_HOME"), ("config", "XDG_CONFIG_HOME"), ("run", "XDG_RUNTIME_DIR"),
                     ("home", "HOME")):
        os.makedirs(os.path.join(root, sub), mode=0o700)
        env[var] = os.path.join(root, sub)
    env["DISPLAY"] = display
    shot = os.path.join(root, "shown.png")
    env["KV_SCREENSHOT"] = shot
    xvfb = program = None
    try:
        subprocess.run([os.path.join(bin_dir, "kv-reg"), "import", "--missing-only",
                        os.path.join(bin_dir, "..", "kv310.reg")], env=env, check=True, stdout=subprocess.DEVNULL)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        program = subprocess.Popen([os.path.join(bin_dir, "KV310")], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        for _ in range(600):
            if os.path.exists(shot) and os.path.getsize(shot) > 0:
                break
            time.sleep(0.1)
        time.sleep(3)
        tick = os.sysconf("SC_CLK_TCK")

        def snapshot():
            times = {}
            for tid in os.listdir(f"/proc/{program.pid}/task"):
                try:
                    with open(f"/proc/{program.pid}/task/{tid}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                    times[tid] = int(fields[11]) + int(fields[12])
                except OSError:
                    pass
            return times

        before, start = snapshot(), time.monotonic()
        time.sleep(seconds)
        after, wall = snapshot(), time.monotonic() - start
        stacks = subprocess.run(["gdb", "-p", str(program.pid), "-batch", "-ex", "thread apply all bt 30"],
                                capture_output=True, text=True, timeout=120).stdout
        names, current = {}, None
        for line in stacks.splitlines():
            m = re.match(r"Thread \d+ \(Thread 0x[0-9a-f]+ \(LWP (\d+)\)", line)
            if m:
                current = m.group(1)
                continue
            if current and current not in names:
                for pattern, name in THREADS:
                    if pattern in line:
                        names[current] = name
                        break
        figures = {"threads: process": 100.0 * sum(after[t] - before.get(t, 0) for t in after) / tick / wall}
        for tid, name in names.items():
            if tid in after:
                key = f"threads: {name}"
                figures[key] = figures.get(key, 0.0) + 100.0 * (after[tid] - before.get(tid, 0)) / tick / wall
        return figures
    except (OSError, subprocess.SubprocessError):
        return {}
    finally:
        if program:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(timeout=20)
            except subprocess.TimeoutExpired:
                program.kill()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("base")
    parser.add_argument("new")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--display", default=":63")
    parser.add_argument("--no-threads", action="store_true")
    parser.add_argument("--only", nargs="*", help="benchmark programs to run (default: all)")
    args = parser.parse_args()
    sides = {"base": os.path.abspath(args.base), "new": os.path.abspath(args.new)}
    results = {side: {} for side in sides}
    programs = args.only or BENCHMARKS
    for run in range(args.runs):
        order = ["base", "new"] if run % 2 == 0 else ["new", "base"]
        for program in programs:
            for side in order:
                for key, value in run_benchmark(os.path.join(sides[side], program)).items():
                    results[side].setdefault(key, []).append(value)
        if not args.no_threads:
            for side in order:
                for key, value in thread_figures(sides[side], args.display).items():
                    results[side].setdefault(key, []).append(value)
        print(f"run {run + 1} of {args.runs} done", file=sys.stderr)

    def cell(values):
        if not values:
            return "-"
        return " / ".join(f"{v:.4g}" for v in (min(values), statistics.median(values), max(values)))

    keys = sorted(set(results["base"]) | set(results["new"]))
    print("| figure | base: min / median / max | new: min / median / max | new / base (medians) |")
    print("|---|---|---|---|")
    for key in keys:
        b, n = results["base"].get(key, []), results["new"].get(key, [])
        ratio = f"{statistics.median(n) / statistics.median(b):.2f}" if b and n and statistics.median(b) else "-"
        print(f"| {key} | {cell(b)} | {cell(n)} | {ratio} |")


if __name__ == "__main__":
    main()

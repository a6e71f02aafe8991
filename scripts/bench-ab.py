#!/usr/bin/env python3
"""Runs the speed benchmarks of two builds in turn and prints min / median / max of each figure.

    scripts/bench-ab.py BASE_BIN NEW_BIN [--runs 5] [--display :63] [--no-threads]
                        [--only bench_x ...] [--states startup fast recording]

BASE_BIN and NEW_BIN are the bin/ folders of two builds of the default preset (for example a
worktree of main and this one). Each run takes the builds in turn, base first in odd runs and new
first in even ones, so both meet the machine in the same state. Figures: every benchmark's time and
its counters (bench_program_cpu's cpu_percent and board_requests_per_second, bench_engine's ratio,
...), and the program's CPU per thread: bin/KV310 under a private Xvfb, its threads' CPU time from
/proc over 10 s, each thread named by its stack (gdb), with the board requests the simulated board
answered meanwhile (its request log), in each of these states:

    startup    the start-up settings (1 ms/div, channel A running)
    fast       the fastest time base, 5 us/div: custom slot 1 loaded with F1
    recording  recording at 5 us/div: as fast, then the "Rec" button clicked

The program is put in a state as a user would: keys and clicks on the X server's own keyboard and
mouse (XTest), which reach the program's hot keys. Slot 1 is made once from NEW_BIN's start-up
settings (Ctrl+F1 saves them into CustomSet.dat) with the time base changed to the fastest entry of
the board's table (--fast-index) and written back with gsf (libgsf-bin); each run copies it into
the program's fresh data folder. The "Rec" button is found by its red dot, the only pure red on the
screen at 5 us/div, and the recording by the red "Recording" text on the chart.
"""
import argparse
import ctypes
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


# The program's states (see above), in the order they are run.
STATES = {"startup": "start-up settings", "fast": "5 us/div", "recording": "recording at 5 us/div"}
# The custom-settings file in the application-data folder, and slot 1's stream in it.
SLOT_FOLDER = os.path.join("NORVIK", "Dravix", "KV310")
SLOT_FILE = "CustomSet.dat"
SLOT_STREAM = "CustomSet_1"
# Byte offsets in a slot's stream (the tag byte, then the 224-byte snapshot): the time-base index,
# and the words of the board's and the engine tester's device blocks whose low 16 bits are their
# sample-rate index.
SLOT_TIME_BASE = 1 + 72
SLOT_RATE_WORDS = (1 + 96 + 4, 1 + 160 + 4)
SCREEN = (1280, 1024)
XK_F1, XK_CONTROL_L = 0xFFBE, 0xFFE3


class XServer:
    """Keys, clicks and pixels of an X server through Xlib and XTest, as its user meets them."""

    class _Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        vp, ul, i, u = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        for lib, name, args, result in (
                (self.x11, "XOpenDisplay", [ctypes.c_char_p], vp), (self.x11, "XCloseDisplay", [vp], i),
                (self.x11, "XSync", [vp, i], i), (self.x11, "XKeysymToKeycode", [vp, ul], ctypes.c_ubyte),
                (self.x11, "XDefaultRootWindow", [vp], ul),
                (self.x11, "XGetImage", [vp, ul, i, i, u, u, ul, i], vp), (self.x11, "XDestroyImage", [vp], i),
                (self.xtst, "XTestFakeKeyEvent", [vp, u, i, ul], i),
                (self.xtst, "XTestFakeMotionEvent", [vp, i, i, i, ul], i),
                (self.xtst, "XTestFakeButtonEvent", [vp, u, i, ul], i)):
            getattr(lib, name).argtypes = args
            getattr(lib, name).restype = result
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise OSError(f"cannot open the display {display}")

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def press(self, keysym, control=False):
        ctrl, key = self.x11.XKeysymToKeycode(self.dpy, XK_CONTROL_L), self.x11.XKeysymToKeycode(self.dpy, keysym)
        if control:
            self.xtst.XTestFakeKeyEvent(self.dpy, ctrl, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, key, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, key, 0, 0)
        if control:
            self.xtst.XTestFakeKeyEvent(self.dpy, ctrl, 0, 0)
        self.x11.XSync(self.dpy, 0)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XSync(self.dpy, 0)

    def pure_red(self):
        """The screen's pixels of pure red (255, 0, 0) as (x, y)."""
        width, height = SCREEN
        pointer = self.x11.XGetImage(self.dpy, self.x11.XDefaultRootWindow(self.dpy), 0, 0, width, height,
                                     0xFFFFFFFF, 2)  # ZPixmap
        if not pointer:
            return []
        image = ctypes.cast(pointer, ctypes.POINTER(self._Image)).contents
        try:
            if image.bits_per_pixel != 32:
                return []
            stride = image.bytes_per_line
            raw = ctypes.string_at(image.data, stride * height)
        finally:
            self.x11.XDestroyImage(pointer)
        # 32-bit pixels, least significant byte first: blue, green, red, unused.
        return [(m.start() % stride // 4, m.start() // stride)
                for m in re.finditer(rb"(?=\x00\x00\xff)", raw) if m.start() % 4 == 0]


def wait_for(done, seconds):
    for _ in range(int(seconds * 10)):
        if done():
            return True
        time.sleep(0.1)
    return done()


class Program:
    """bin/KV310 in fresh folders on a private Xvfb, its simulated board logging its requests."""

    def __init__(self, bin_dir, display, slot=None):
        self.root = tempfile.mkdtemp(prefix="bench-ab.")
        self.env = dict(os.environ)
        for sub, var in (("data", "XDG_DATA_HOME"), ("config", "XDG_CONFIG_HOME"), ("run", "XDG_RUNTIME_DIR"),
                         ("home", "HOME")):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
            self.env[var] = os.path.join(self.root, sub)
        self.env["DISPLAY"] = display
        self.shot = os.path.join(self.root, "shown.png")
        self.env["KV_SCREENSHOT"] = self.shot
        self.requests = os.path.join(self.root, "requests.log")
        self.slots = os.path.join(self.env["XDG_DATA_HOME"], SLOT_FOLDER, SLOT_FILE)
        self.xvfb = self.process = self.x = None
        reg = os.path.join(self.root, "bench.reg")
        with open(reg, "w") as f:
            f.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n"
                    f"\"SimulatedRequestLog\"=\"{self.requests}\"\n")
        kvreg = os.path.join(bin_dir, "kv-reg")
        subprocess.run([kvreg, "import", "--missing-only", os.path.join(bin_dir, "..", "kv310.reg")], env=self.env,
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run([kvreg, "import", reg], env=self.env, check=True, stdout=subprocess.DEVNULL)
        if slot:
            os.makedirs(os.path.dirname(self.slots))
            shutil.copyfile(slot, self.slots)
        self.xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten",
                                      "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        self.process = subprocess.Popen([os.path.join(bin_dir, "KV310")], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(self.shot) and os.path.getsize(self.shot) > 0, 60):
            raise OSError("the program did not show its main window")
        self.x = XServer(display)

    def requests_answered(self):
        try:
            with open(self.requests, "rb") as f:
                return sum(1 for _ in f)
        except OSError:
            return 0

    def close(self):
        if self.x:
            self.x.close()
        if self.process:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def make_fast_slot(bin_dir, display, fast_index):
    """A CustomSet.dat whose slot 1 holds the program's start-up settings at time-base entry fast_index."""
    program = Program(bin_dir, display)
    try:
        time.sleep(2)
        program.x.press(XK_F1, control=True)  # Ctrl+F1: the settings into slot 1
        if not wait_for(lambda: os.path.exists(program.slots) and os.path.getsize(program.slots) > 0, 30):
            raise OSError("Ctrl+F1 saved no custom settings")
        stream = b""
        for _ in range(50):  # once the program has let go of the file
            stream = subprocess.run(["gsf", "cat", program.slots, SLOT_STREAM], capture_output=True).stdout
            if len(stream) == 225:
                break
            time.sleep(0.1)
        if len(stream) != 225 or stream[0] != 0xA1:
            raise OSError("slot 1 holds no settings")
    finally:
        program.close()
    stream = bytearray(stream)
    stream[SLOT_TIME_BASE:SLOT_TIME_BASE + 4] = fast_index.to_bytes(4, "little", signed=True)
    for at in SLOT_RATE_WORDS:
        stream[at:at + 2] = fast_index.to_bytes(2, "little")
    folder = tempfile.mkdtemp(prefix="bench-ab-slot.")
    with open(os.path.join(folder, SLOT_STREAM), "wb") as f:
        f.write(stream)
    slots = os.path.join(folder, SLOT_FILE)
    subprocess.run(["gsf", "createole", slots, os.path.join(folder, SLOT_STREAM)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return slots


def enter_state(program, state):
    """Puts the shown program into the state; False when it does not get there."""
    time.sleep(3)  # the first records, the panes' first paints and the fonts
    if state == "startup":
        return True
    program.x.press(XK_F1)  # slot 1: 5 us/div
    time.sleep(3)
    if state == "fast":
        return True
    dot = program.x.pure_red()
    if not dot:
        print("bench-ab: no \"Rec\" button found", file=sys.stderr)
        return False
    xs, ys = [p[0] for p in dot], [p[1] for p in dot]
    box = (min(xs), min(ys), max(xs), max(ys))
    program.x.click((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)

    def recording():
        return sum(1 for x, y in program.x.pure_red()
                   if not (box[0] <= x <= box[2] and box[1] <= y <= box[3])) > 100
    if not wait_for(recording, 10):
        print("bench-ab: the recording did not start", file=sys.stderr)
        return False
    time.sleep(2)
    return True


def thread_figures(bin_dir, display, state, slot, seconds=10.0):
    """CPU of bin/KV310's threads in percent of one core in the state, and the board's requests."""
    program = None
    try:
        program = Program(bin_dir, display, slot if state != "startup" else None)
        if not enter_state(program, state):
            return {}
        tick = os.sysconf("SC_CLK_TCK")
        pid = program.process.pid

        def snapshot():
            times = {}
            for tid in os.listdir(f"/proc/{pid}/task"):
                try:
                    with open(f"/proc/{pid}/task/{tid}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                    times[tid] = int(fields[11]) + int(fields[12])
                except OSError:
                    pass
            return times

        before, requests, start = snapshot(), program.requests_answered(), time.monotonic()
        time.sleep(seconds)
        after, wall = snapshot(), time.monotonic() - start
        requests = program.requests_answered() - requests
        stacks = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 30"],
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
        prefix = f"program at {STATES[state]}:"
        figures = {f"{prefix} cpu % process": 100.0 * sum(after[t] - before.get(t, 0) for t in after) / tick / wall,
                   f"{prefix} board requests per second": requests / wall}
        for tid, name in names.items():
            if tid in after:
                key = f"{prefix} cpu % {name}"
                figures[key] = figures.get(key, 0.0) + 100.0 * (after[tid] - before.get(tid, 0)) / tick / wall
        return figures
    except (OSError, subprocess.SubprocessError) as error:
        print(f"bench-ab: {STATES[state]}: {error}", file=sys.stderr)
        return {}
    finally:
        if program:
            program.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("base")
    parser.add_argument("new")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--display", default=":63")
    parser.add_argument("--no-threads", action="store_true")
    parser.add_argument("--only", nargs="*", help="benchmark programs to run (default: all; none: no benchmark)")
    parser.add_argument("--states", nargs="*", choices=list(STATES), default=list(STATES),
                        help="states the program's CPU is taken in (default: all)")
    parser.add_argument("--fast-index", type=int, default=17,
                        help="time-base entry of 5 us/div in the board's table (default 17, the last of 18)")
    args = parser.parse_args()
    sides = {"base": os.path.abspath(args.base), "new": os.path.abspath(args.new)}
    results = {side: {} for side in sides}
    programs = BENCHMARKS if args.only is None else args.only
    slot = None
    if not args.no_threads and any(state != "startup" for state in args.states):
        try:
            slot = make_fast_slot(sides["new"], args.display, args.fast_index)
        except (OSError, subprocess.SubprocessError) as error:
            print(f"bench-ab: no custom slot at 5 us/div ({error}): only the start-up settings", file=sys.stderr)
            args.states = [state for state in args.states if state == "startup"]
    for run in range(args.runs):
        order = ["base", "new"] if run % 2 == 0 else ["new", "base"]
        for program in programs:
            for side in order:
                for key, value in run_benchmark(os.path.join(sides[side], program)).items():
                    results[side].setdefault(key, []).append(value)
        if not args.no_threads:
            for state in args.states:
                for side in order:
                    for key, value in thread_figures(sides[side], args.display, state, slot).items():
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
    if slot:
        shutil.rmtree(os.path.dirname(slot), ignore_errors=True)


if __name__ == "__main__":
    main()

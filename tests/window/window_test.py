#!/usr/bin/env python3
"""The window player (quibpc --window) against the packed demo.

  window_test.py BUILD same-run      window and headless give the same run; the audio device
                                     got the card's samples in order, for the run's length
  window_test.py BUILD keys-and-close  real key events under Xvfb answer the dialog; the
                                     window's close button (WM_DELETE_WINDOW) in the dialog and
                                     in a part program, SIGTERM in a stage: each ends the run
                                     with exit code 0 and the terminal as it was
  window_test.py BUILD missing       no display: a clear message and a non-zero exit;
                                     no audio device (none named, or ALSA without a card): one
                                     warning line and nothing else, and it plays on
"""
import ctypes
import ctypes.util
import filecmp
import os
import pty
import signal
import subprocess
import sys
import tempfile
import termios
import time

BUILD = os.path.abspath(sys.argv[1])
CASE = sys.argv[2]
QUIBPC = os.path.join(BUILD, "bin", "quibpc")
DEMO = os.path.join(BUILD, "quib2.exe")
SILENCE = 0x80
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)
    return ok


def env_without_display(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                             "SDL_AUDIODRIVER")}
    env.update(extra)
    return env


def outputs(work):
    os.makedirs(os.path.join(work, "frames"), exist_ok=True)
    return ["--console", os.path.join(work, "console.txt"), "--wav", os.path.join(work, "card.wav"),
            "--frame-stats", os.path.join(work, "frame-stats.txt"), "--state", os.path.join(work, "state.txt"),
            "--frames", os.path.join(work, "frames"), "--frame-every", "35"]


def audible(data):
    return bytes(b for b in data if b != SILENCE)


def same_run(tmp):
    # Seconds of virtual time: the dialog, the first picture with the first module playing.
    seconds = 10
    for keys, rate in (("y4~~", 20000), ("y1~~", 8000)):
        headless, windowed = os.path.join(tmp, keys + "-headless"), os.path.join(tmp, keys + "-window")
        run = ["--keys", keys, "--time-limit", str(seconds)]
        a = subprocess.run([QUIBPC, *run, *outputs(headless), DEMO], capture_output=True, text=True)
        disk = os.path.join(tmp, keys + "-device.raw")
        env = env_without_display(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=disk)
        b = subprocess.run([QUIBPC, "--window", "--stats", *run, *outputs(windowed), DEMO], capture_output=True,
                           text=True, env=env)
        print(b.stderr.strip())
        for r, name in ((a, "headless"), (b, "window")):
            check(r.returncode == 125 and "time-limit" in r.stderr, f"{keys}: {name} run ends at the time limit "
                  f"(exit {r.returncode}: {r.stderr.strip()})")
        for name in ("console.txt", "card.wav", "frame-stats.txt", "state.txt"):
            check(filecmp.cmp(os.path.join(headless, name), os.path.join(windowed, name), shallow=False),
                  f"{keys}: {name} the same in the window as headless")
        fa, fb = sorted(os.listdir(os.path.join(headless, "frames"))), sorted(os.listdir(os.path.join(windowed, "frames")))
        check(fa == fb and len(fa) > 10, f"{keys}: the same frames written ({len(fa)} and {len(fb)})")
        _, mismatch, errors = filecmp.cmpfiles(os.path.join(headless, "frames"), os.path.join(windowed, "frames"), fa,
                                               shallow=False)
        check(not mismatch and not errors, f"{keys}: frames differ: {mismatch + errors}")
        check(f"sound at {rate} Hz" in b.stderr, f"{keys}: the device opened at the card's {rate} Hz")

        # The device, opened at the card's rate in the card's format, got the recorder's
        # audio track (the card's samples by their virtual time) in order, with silence
        # wherever the player was late; the last frame's few milliseconds may be missing.
        track = os.path.join(tmp, keys + "-track.u8")
        r = subprocess.run([os.path.join(BUILD, "bin", "quibrec"), "--quiet", *run[:2], "--seconds", str(seconds),
                            "--audio-raw", track, DEMO], capture_output=True, text=True)
        check(r.returncode == 0, f"{keys}: quibrec wrote the audio track ({r.stderr.strip()})")
        card = audible(open(track, "rb").read()) if os.path.exists(track) else b""
        device = open(disk, "rb").read()
        heard = audible(device)
        check(len(heard) > rate, f"{keys}: music reached the device ({len(heard)} audible samples)")
        check(card.startswith(heard), f"{keys}: the device got the card's samples in order")
        check(len(card) - len(heard) < rate // 20, f"{keys}: the device got all but {len(card) - len(heard)} samples")
        # After the rate change the device was opened anew (the disk file with it): it covers
        # the run from the card's first sample on.
        check(len(device) >= rate * (seconds - 1), f"{keys}: {len(device) / rate:.2f} s reached the device")


def xvfb(tmp):
    rfd, wfd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wfd)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(rfd, 1)
        if not c:
            raise SystemExit("Xvfb did not start")
        number += c
    os.close(rfd)
    return proc, ":" + number.decode().strip()


def window_of(pid, display, deadline):
    while time.time() < deadline:
        r = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True,
                           env=dict(os.environ, DISPLAY=display))
        ids = r.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    return None


def close_window(display, win):
    """What a window manager sends when the window's close button is pressed: WM_DELETE_WINDOW."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        return False
    e = Event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.window = int(win)
    e.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    e.xclient.format = 32
    e.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ok = x.XSendEvent(dpy, int(win), 0, 0, ctypes.byref(e)) != 0
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)
    return ok


def in_part_program(trace):
    """The trace's stage lines end inside a part program: a child started and not yet ended."""
    lines = open(trace).read().splitlines() if os.path.exists(trace) else []
    last_child = max((i for i, line in enumerate(lines) if " stage child-psp " in line), default=None)
    return last_child is not None and not any(" stage exit " in line for line in lines[last_child:])


def keys_and_close(tmp):
    server, display = xvfb(tmp)
    answers = ("Yes\nSampling rate -> 1:8000, 2:12000, 3:16000, 4:20000\nDma Channel -> 0:0, 1:1, 2:2, 3:3 "
               "(RET : Default)\nSoundblaster Irq -> 0:0, 1:1, 2:2, 3:3, 4:4, 5:5, 6:6, 7:7 (RET: Default)\n")
    try:
        cases = (
            # name, quibpc's own keys, keys typed (xdotool), seconds before the stop, the stop
            # (the window's close button, or SIGTERM as SDL's quit), the console's end, music
            # heard, a part program running at the stop
            ("in the dialog", [], [], 2, "close", "muzak (y/n)? ", False, False),
            ("in a stage", [], [["type", "y4"], ["key", "Return", "Return"]], 4, "SIGTERM", answers, True, False),
            # Esc every second ends the pictures and the star field: the point scenes from 15 s.
            ("in a part program", ["--keys", "y4~~", "--key-every", "1", "<esc>"], [], 19, "close", answers, True,
             True),
        )
        for name, scripted, typed, hold, stop, console_ends, music, part in cases:
            work = os.path.join(tmp, name.replace(" ", "-"))
            os.makedirs(work)
            console, trace = os.path.join(work, "console.txt"), os.path.join(work, "trace.txt")
            env = env_without_display(DISPLAY=display, SDL_AUDIODRIVER="disk",
                                      SDL_DISKAUDIOFILE=os.path.join(work, "device.raw"))
            # The terminal: standard input and output on a pseudo-terminal of the test's own.
            master, tty = pty.openpty()
            modes = termios.tcgetattr(tty)
            p = subprocess.Popen([QUIBPC, "--window", *scripted, "--console", console, "--trace", trace,
                                  "--trace-kinds", "stage", DEMO], env=env, stdin=tty, stdout=tty,
                                 stderr=subprocess.PIPE, text=True)
            win = window_of(p.pid, display, time.time() + 20)
            if not check(win is not None, f"{name}: the window opened"):
                p.kill()
                p.communicate()
                os.close(master)
                os.close(tty)
                continue
            if typed:
                xenv = dict(os.environ, DISPLAY=display)
                # No window manager: the focus is given directly.
                subprocess.run(["xdotool", "windowfocus", "--sync", win], env=xenv, capture_output=True)
                time.sleep(0.5)
                for command, *args in typed:
                    subprocess.run(["xdotool", command, "--delay", "150", *args], env=xenv, check=True)
            time.sleep(hold)
            check(p.poll() is None, f"{name}: still playing before the stop")
            stopped = time.time()
            if stop == "close":
                check(close_window(display, win), f"{name}: the close message was sent")
            else:
                p.send_signal(signal.SIGTERM)
            try:
                _, err = p.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                _, err = p.communicate()
            check(time.time() - stopped < 3, f"{name}: ended within 3 s of the stop")
            check(p.returncode == 0, f"{name}: exit code 0 after the stop, not {p.returncode} ({err.strip()})")
            check(termios.tcgetattr(tty) == modes, f"{name}: the terminal's modes as they were")
            os.set_blocking(master, False)
            try:
                shown = os.read(master, 4096)
            except OSError:  # nothing there
                shown = b""
            os.close(master)
            os.close(tty)
            check(shown == b"", f"{name}: nothing written to the terminal ({shown!r})")
            # (SDL's disk driver names its file on standard error.)
            check("quibpc:" not in err, f"{name}: no message ({err.strip()!r})")
            text = open(console, encoding="latin-1").read() if os.path.exists(console) else ""
            check(text.endswith(console_ends), f"{name}: the console ends with {console_ends!r}: {text!r}")
            device = os.path.join(work, "device.raw")
            heard = audible(open(device, "rb").read()) if os.path.exists(device) else b""
            check(bool(heard) == music, f"{name}: music {'heard' if music else 'not heard'} ({len(heard)} samples)")
            check(in_part_program(trace) == part, f"{name}: {'in' if part else 'not in'} a part program at the stop")
    finally:
        server.terminate()
        server.wait()


def missing(tmp):
    r = subprocess.run([QUIBPC, "--window", "--keys", "n", "--time-limit", "2", DEMO], capture_output=True, text=True,
                       env=env_without_display())
    check(r.returncode not in (0,) and r.returncode < 128, f"no display: a non-zero exit, not a crash ({r.returncode})")
    check("no display" in r.stderr and "DISPLAY" in r.stderr, f"no display: the message says why: {r.stderr.strip()}")

    # A driver that is not there, and ALSA with no card (its configuration empty here, so the
    # same on a machine that has one): ALSA writes lines of its own unless they are kept quiet.
    empty = os.path.join(tmp, "alsa.conf")
    open(empty, "w").close()
    for name, extra in (("no such driver", {"SDL_AUDIODRIVER": "no-such-device"}),
                        ("ALSA without a card", {"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": empty})):
        r = subprocess.run([QUIBPC, "--window", "--keys", "y4~~", "--time-limit", "3", DEMO], capture_output=True,
                           text=True, env=env_without_display(SDL_VIDEODRIVER="offscreen", **extra))
        lines = r.stderr.splitlines()
        warnings = [line for line in lines if "no audio device" in line]
        check(len(warnings) == 1 and "without sound" in warnings[0], f"{name}: one warning line: {r.stderr.strip()}")
        check(len(lines) == 2 and lines[0] in warnings and lines[1].startswith("quibpc: run ended: time-limit"),
              f"{name}: nothing but the warning and the end: {r.stderr.strip()}")
        check(r.returncode == 125 and "time-limit" in r.stderr, f"{name}: played on to the time limit: "
              f"{r.stderr.strip()}")


with tempfile.TemporaryDirectory(prefix="quib-window-") as tmp:
    {"same-run": same_run, "keys-and-close": keys_and_close, "missing": missing}[CASE](tmp)
print(f"{CASE}: {len(failures)} failed" if failures else f"{CASE}: passed")
sys.exit(1 if failures else 0)

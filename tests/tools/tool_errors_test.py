#!/usr/bin/env python3
"""The host tools on bad input, as a user runs them: each fault exits non-zero with the file
(or the manifest line) named on standard error, and the flags that go on anyway exit 0.

  tool_errors_test.py MODTRACE MODRENDER QUIBPACK QUIBPREVIEW
"""
import os
import shutil
import subprocess
import sys
import tempfile


def silent_module():
    """A 4-channel module of one empty pattern and no sample data: it loads, and its voices
    read nothing."""
    header = bytearray(1084)
    header[950] = 1      # song length
    header[951] = 127
    header[1080:1084] = b"M.K."
    return bytes(header) + bytes(1024)


def main():
    modtrace, modrender, quibpack, quibpreview = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="quib-tool-errors-")
    at = lambda name: os.path.join(work, name)

    def write(name, data):
        with open(at(name), "wb") as f:
            f.write(data)

    whole = silent_module()
    write("whole.mod", whole)
    write("cut.mod", whole[:2000])
    write("empty.mod", b"")
    write("a.bin", b"abc")
    write("missing-object.txt", b"0 a.bin\n16 gone.bin\n")
    os.makedirs(at("assets"))
    write("assets/title1.rix", b"RIX3 but no picture")

    render = [modrender, "--rate", "20000", "--seconds", "1", "-o", at("out.wav")]
    voice_bytes = [modrender, "--rate", "20000", "--prefill-voice-bytes"]
    # (what, command, exit code (None: any but 0), text stderr must hold, text stdout must hold)
    cases = [
        ("modtrace, a whole module", [modtrace, at("whole.mod"), "--ticks", "2"], 0, "", "# TICK"),
        ("modtrace, an empty file", [modtrace, at("empty.mod")], None, at("empty.mod") + ": is empty", ""),
        ("modtrace, no such file", [modtrace, at("none.mod")], None, at("none.mod") + ": cannot be read", ""),
        ("modtrace, an offset past the end", [modtrace, at("whole.mod"), "--offset", "2108"], None,
         at("whole.mod") + ": offset 2108 lies past the end", ""),
        ("modtrace, a module cut short", [modtrace, at("cut.mod")], None,
         at("cut.mod") + ": holds 2000 bytes", ""),
        ("modtrace, a module cut short, going on", [modtrace, at("cut.mod"), "--allow-short", "--ticks", "2"],
         0, at("cut.mod") + ": warning: holds 2000 bytes", "# TICK"),
        ("modrender, a module whose voices read nothing", voice_bytes + [at("whole.mod")], 0, "", "0\n"),
        ("modrender, a module cut short", render + [at("cut.mod")], None, at("cut.mod") + ": holds 2000", ""),
        ("modrender, a module cut short, counted anyway", voice_bytes + [at("cut.mod"), "--allow-short"], 0,
         at("cut.mod") + ": warning:", "0\n"),
        ("modrender, an empty file", voice_bytes + [at("empty.mod")], None, at("empty.mod") + ": is empty", ""),
        ("modrender, an output that cannot be written",
         [modrender, at("whole.mod"), "--rate", "20000", "--seconds", "1", "-o", at("no/out.wav")], None,
         at("no/out.wav") + ": cannot be written", ""),
        ("quibpack, a manifest that is a directory", [quibpack, at("assets"), at("out.exe")], None,
         at("assets"), ""),
        ("quibpack, a missing object", [quibpack, at("missing-object.txt"), at("out.exe"), "--root", work], None,
         at("missing-object.txt") + ": line 2: ", ""),
        ("quibpack, a missing object packed as zeros on purpose",
         [quibpack, at("missing-object.txt"), at("out.exe"), "--root", work, "--allow-missing"], 0, "",
         "zero-filled placeholder"),
        ("quibpack, an output that cannot be written",
         [quibpack, at("missing-object.txt"), at("no/out.exe"), "--root", work, "--allow-missing"], None,
         at("no/out.exe"), ""),
        ("quibpreview, a picture that is none", [quibpreview, at("assets"), at("preview")], None,
         at("assets") + "/title1.rix: ", ""),
    ]
    failed = 0
    for what, command, code, err, out in cases:
        p = subprocess.run(command, capture_output=True, text=True, timeout=120)
        problems = []
        if code is None and p.returncode == 0:
            problems.append("exit 0")
        if code is not None and p.returncode != code:
            problems.append("exit %d, not %d" % (p.returncode, code))
        if err not in p.stderr:
            problems.append("standard error lacks %r" % err)
        if out not in p.stdout:
            problems.append("standard output lacks %r" % out)
        if problems:
            failed += 1
            print("FAIL %s: %s\n  stderr: %s" % (what, "; ".join(problems), p.stderr.strip()))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

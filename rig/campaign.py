#!/usr/bin/env python3
"""A hostile-Container campaign: mutated copies of the packed demo, each run in the rig with
music, counted by how the run ended.

  rig/campaign.py [--build DIR] [--jobs N] [--families LIST] [--sample N] [--expect-clean]
                  [--keep DIR] [--list]

Every object of the Container's manifest (but the demo's own image) gets mutants of the
families asked for (default all):
  cut     the Container cut inside the object (after its first byte, half-way, before its last)
  fill    random bytes over the object's first 64 bytes, and over an eighth of it elsewhere
  fields  header fields pushed to extremes: the modules' song length, order and sample fields
          and signature; the pictures' RIX3 header; the animation's header, block table,
          first frame and first chunk; the part programs' MZ header words
Each mutant runs as BUILD/bin/quibpc --keys 'y4~~' --key-every 3 '<esc>' (music, every effect
ended early) with a virtual time limit, and ends as one of:
  faulted           the processor faulted, or it halted with interrupts off
  hung              the time limit passed
  not put back      the demo exited but the machine's end state (rig/README.md, --state) differs
                    from its start: video mode, PIC masks, timer or vectors (blocks still
                    held are not counted: DOS frees them at the exit)
  clean             exited with the machine as it was
The mutants are made from a fixed seed: two runs over the same build give the same counts.
--sample N runs N of them spread evenly over the list; --expect-clean fails unless all are
clean; --keep DIR keeps every mutant that did not end clean, with its rig output.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MANIFEST = os.path.join(ROOT, "container", "container.manifest")
OUTCOMES = ["faulted", "hung", "not put back", "clean"]
# DOS itself sets the terminate vector when the demo exits, and frees the blocks it holds.
STATE_LINES_DOS_CHANGES = ("vector 22 ", "program-blocks ")


def objects(build):
    """(offset, size, path, name) of every object of the manifest that was packed."""
    found = []
    for line in open(MANIFEST):
        line = line.split("#", 1)[0].split(None, 2)
        if len(line) < 2:
            continue
        offset, path = int(line[0]), line[1]
        name = line[2].strip() if len(line) > 2 else path
        full = os.path.join(build, path)
        if os.path.isfile(full):
            found.append((offset, os.path.getsize(full), path, name))
    return sorted(found)


def put16(data, at, v):
    struct.pack_into("<H", data, at, v & 0xFFFF)


def put16be(data, at, v):
    struct.pack_into(">H", data, at, v & 0xFFFF)


def put32(data, at, v):
    struct.pack_into("<I", data, at, v & 0xFFFFFFFF)


def field_mutants(kind, base, size, data):
    """(label, edit) pairs; edit(data) changes a bytearray copy of the Container."""
    out = []

    def one(label, fn):
        out.append((label, fn))

    if kind == "mod":
        for v in (0, 1, 0x80, 0xFF):
            one("song length %02X" % v, lambda d, v=v: d.__setitem__(base + 950, v))
        for v in (0x7F, 0xFF):
            one("first order %02X" % v, lambda d, v=v: d.__setitem__(base + 952, v))
        for v in (0, 0xFFFF):
            one("sample 1 length %04X" % v, lambda d, v=v: put16be(d, base + 42, v))
            one("sample 1 loop start %04X" % v, lambda d, v=v: put16be(d, base + 46, v))
            one("sample 1 loop length %04X" % v, lambda d, v=v: put16be(d, base + 48, v))
        one("sample 1 finetune FF", lambda d: d.__setitem__(base + 44, 0xFF))
        one("sample 1 volume FF", lambda d: d.__setitem__(base + 45, 0xFF))
        one("every sample length FFFF",
            lambda d: [put16be(d, base + 42 + 30 * i, 0xFFFF) for i in range(31)])
        one("signature broken", lambda d: d.__setitem__(slice(base + 1080, base + 1084), b"XXXX"))
    elif kind == "rix":
        for at, what in ((4, "width"), (6, "height")):
            for v in (0, 0xFFFF):
                one("%s %04X" % (what, v), lambda d, at=at, v=v: put16(d, base + at, v))
        for at, what in ((8, "palette type"), (9, "storage type")):
            for v in (0, 0xFF):
                one("%s %02X" % (what, v), lambda d, at=at, v=v: d.__setitem__(base + at, v))
        one("signature broken", lambda d: d.__setitem__(slice(base, base + 4), b"RIX0"))
    elif kind == "anim":
        n = struct.unpack_from("<H", data, base + 16)[0]
        table = base + 18
        frame = table + 4 * n
        chunk = frame + 16
        for v in (0, 0xFFFFFFFF):
            one("file size %08X" % v, lambda d, v=v: put32(d, base, v))
        for at, what, values in ((4, "magic", (0, 0x1314)), (6, "frame total", (0, 0xFFFF)),
                                 (8, "width", (0, 0xFFFF)), (10, "height", (0, 0xFFFF)),
                                 (12, "bits per pixel", (0, 0xFFFF)),
                                 (16, "block count", (0, 1, 3, 4, 5, 499, 500, 501, 0xFFFF))):
            for v in values:
                one("%s %04X" % (what, v), lambda d, at=at, v=v: put16(d, base + at, v))
        for v in (0, 1, 0xFFFF):
            one("block 1 size %04X" % v, lambda d, v=v: put16(d, table, v))
            one("block 1 frames %04X" % v, lambda d, v=v: put16(d, table + 2, v))
        for v in (0, 15, 0xFFFF, 0xFFFFFFFF):
            one("frame 1 size %08X" % v, lambda d, v=v: put32(d, frame, v))
        for v in (0, 0xFFFF):
            one("frame 1 chunks %04X" % v, lambda d, v=v: put16(d, frame + 6, v))
        for v in (0, 5, 0xFFFF, 0xFFFFFFFA, 0xFFFFFFFF):
            one("chunk 1 size %08X" % v, lambda d, v=v: put32(d, chunk, v))
        for v in (0, 14, 1001, 0xFFFF):
            one("chunk 1 type %04X" % v, lambda d, v=v: put16(d, chunk + 4, v))
        one("frame 1 chunks FFFF, chunk 2 size FFFFFFFA",
            lambda d: (put16(d, frame + 6, 0xFFFF),
                       put32(d, chunk + struct.unpack_from("<I", d, chunk)[0], 0xFFFFFFFA)))
        # two line-change chunks, the first of no data: a size that wrapped the walk 6 bytes
        # back would show them in turn 65,535 times, 39 minutes in one frame
        one("frame 1 chunks FFFF, chunk 1 empty, chunk 2 size FFFFFFFA back onto it",
            lambda d: (put16(d, frame + 6, 0xFFFF), put32(d, chunk, 6), put16(d, chunk + 4, 12),
                       put32(d, chunk + 6, 0xFFFFFFFA), put16(d, chunk + 10, 12)))
    elif kind == "exe":
        words = ((0x02, "last page bytes"), (0x04, "pages"), (0x06, "relocations"),
                 (0x08, "header paragraphs"), (0x0E, "SS"), (0x10, "SP"), (0x14, "IP"),
                 (0x16, "CS"), (0x18, "relocation table"))
        for at, what in words:
            for v in (0, 1, 2, 3, 0x7FFF, 0xFFFF):
                one("%s %04X" % (what, v), lambda d, at=at, v=v: put16(d, base + at, v))
        one("header paragraphs 1000", lambda d: put16(d, base + 0x08, 1000))
        one("relocation table at 06", lambda d: put16(d, base + 0x18, 0x06))
    return out


def kind_of(path):
    ext = os.path.splitext(path)[1]
    return {".mod": "mod", ".rix": "rix", ".bin": "anim" if "anim" in path else None,
            ".exe": "exe"}.get(ext)


def mutants(build, families):
    """(label, function giving the mutated Container) for every mutant, in a fixed order."""
    container = open(os.path.join(build, "quib2.exe"), "rb").read()
    result = []
    for offset, size, path, name in objects(build):
        if offset == 0:
            continue  # the demo's own image: a damaged one is not the Container's to survive
        if "cut" in families:
            for at in (1, size // 2, size - 1):
                result.append(("%s: cut after %d of %d bytes" % (name, at, size),
                               lambda at=offset + at: container[:at]))
        if "fill" in families:
            for i, (start, length) in enumerate(((0, min(size, 64)), (None, max(size // 8, 1)))):
                def filled(i=i, start=start, length=length, offset=offset, size=size):
                    rng = random.Random("%d-%d" % (offset, i))
                    s = start if start is not None else rng.randrange(0, max(size - length, 1))
                    d = bytearray(container)
                    d[offset + s:offset + s + length] = bytes(rng.getrandbits(8) for _ in range(length))
                    return bytes(d)
                what = "header" if start == 0 else "span"
                result.append(("%s: random %s of %d bytes" % (name, what, length), filled))
        if "fields" in families and kind_of(path):
            for label, edit in field_mutants(kind_of(path), offset, size, container):
                def edited(edit=edit):
                    d = bytearray(container)
                    edit(d)
                    return bytes(d)
                result.append(("%s: %s" % (name, label), edited))
    return result


def sections(state_text):
    parts, current = {}, None
    for line in state_text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            parts[current] = []
        elif current:
            parts[current].append(line)
    return parts


def run_one(build, label, make, time_limit, keep):
    work = tempfile.mkdtemp(prefix="quib-campaign-")
    try:
        exe = os.path.join(work, "quib2.exe")
        with open(exe, "wb") as f:
            f.write(make())
        state = os.path.join(work, "state.txt")
        proc = subprocess.run(
            [os.path.join(build, "bin", "quibpc"), "--keys", "y4~~", "--key-every", "3", "<esc>",
             "--time-limit", str(time_limit), "--console", os.path.join(work, "console.txt"),
             "--trace-kinds", "stage", "--trace", os.path.join(work, "trace.txt"), "--state", state, exe],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        end = ""
        trace = os.path.join(work, "trace.txt")
        if os.path.exists(trace):
            # file names a damaged Container hands to DOS need not be text
            with open(trace, errors="replace") as t:
                for line in t:
                    if " end " in line:
                        end = line.split(" end ", 1)[1].strip()
        if end.startswith("time-limit"):
            outcome = "hung"
        elif not end.startswith("exited"):
            outcome = "faulted"
        else:
            s = sections(open(state, errors="replace").read()) if os.path.exists(state) else {}
            strip = lambda lines: [l for l in lines if not l.startswith(STATE_LINES_DOS_CHANGES)]
            start, finish = strip(s.get("start", [])), strip(s.get("end", []))
            outcome = "clean" if start and start == finish else "not put back"
            if outcome != "clean":
                changed = [l for l in finish if l not in start]
                end += " | " + "; ".join(changed[:4])
        if keep and outcome != "clean":
            dest = os.path.join(keep, "".join(c if c.isalnum() else "-" for c in label)[:100])
            shutil.copytree(work, dest, dirs_exist_ok=True)
        return label, outcome, end or proc.stderr.strip()[-200:]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--families", default="cut,fill,fields")
    ap.add_argument("--sample", type=int, default=0)
    ap.add_argument("--time-limit", type=int, default=300, help="virtual seconds (a clean run takes about 130)")
    ap.add_argument("--expect-clean", action="store_true")
    ap.add_argument("--keep")
    ap.add_argument("--list", action="store_true", help="print the mutants and stop")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    for need in ("quib2.exe", os.path.join("bin", "quibpc")):
        if not os.path.exists(os.path.join(build, need)):
            sys.exit("campaign.py: %s: missing (make pack first)" % os.path.join(build, need))
    families = set(a.families.split(","))
    unknown = families - {"cut", "fill", "fields"}
    if unknown:
        sys.exit("campaign.py: unknown families: %s" % ", ".join(sorted(unknown)))
    todo = mutants(build, families)
    if a.sample and a.sample < len(todo):
        step = len(todo) / a.sample
        todo = [todo[int(i * step)] for i in range(a.sample)]
    if a.list:
        for label, _ in todo:
            print(label)
        return 0
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
    counts = {o: 0 for o in OUTCOMES}
    summary = lambda n: "%d mutants of %s: %s" % (n, build, ", ".join("%s %d" % (o, c) for o, c in counts.items()))
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        runs = {pool.submit(run_one, build, label, make, a.time_limit, a.keep): label for label, make in todo}
        done = 0
        for r in concurrent.futures.as_completed(runs):
            try:
                label, outcome, detail = r.result()
            except Exception as e:  # the harness's own fault: named, never counted as an outcome
                label, outcome, detail = runs[r], "harness error", repr(e)
                counts.setdefault(outcome, 0)
            counts[outcome] += 1
            done += 1
            if outcome != "clean":
                print("%-13s %s  (%s)" % (outcome, label, detail), flush=True)
            if done % 50 == 0 and done < len(todo):
                print("campaign: so far %s" % summary(done), flush=True)
    print("campaign: %s" % summary(len(todo)))
    return 1 if a.expect_clean and counts["clean"] != len(todo) else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fails when the demo's rooms include each other in a circle.

A room is a top folder of the demo (core, shell, container, music, sound, video, platform)
or one folder of parts/ (parts/common, parts/flame, ...). An edge A -> B is any
`#include "B/..."` in a file of A. The rooms must form a layered graph: the shell on the
stages, the stages on core/ and platform/, music/ on sound/, never back.

    tools/check-rooms.py [ROOT]      exit 0: no circle; 1: each circle printed with its includes
"""
import os
import re
import sys

ROOMS = ("core", "shell", "container", "music", "sound", "video", "platform", "parts")
SUFFIXES = (".h", ".cpp", ".S", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_of(path):
    parts = path.split("/")
    if parts[0] not in ROOMS:
        return None
    if parts[0] == "parts":
        return "/".join(parts[:2]) if len(parts) > 2 else None
    return parts[0]


def edges(root):
    """{room: {included room: first 'file:line' that includes it}}"""
    graph = {}
    for top in ROOMS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                source = room_of(path)
                if source is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        target = room_of(m.group(1)) if m else None
                        if target and target != source:
                            graph.setdefault(source, {}).setdefault(target, f"{path}:{number}")
    return graph


def circles(graph):
    """Every elementary circle found by a depth-first walk, each once (smallest room first)."""
    found = set()
    def walk(start, room, path):
        for nxt in sorted(graph.get(room, {})):
            if nxt == start:
                found.add(tuple(path))
            elif nxt not in path and nxt > start:
                walk(start, nxt, path + [nxt])
    for start in sorted(graph):
        walk(start, start, [start])
    return sorted(found)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    graph = edges(root)
    found = circles(graph)
    for circle in found:
        ring = list(circle) + [circle[0]]
        print("rooms in a circle: " + " -> ".join(ring))
        for a, b in zip(ring, ring[1:]):
            print(f"  {a} -> {b}: {graph[a][b]}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

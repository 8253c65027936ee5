#!/usr/bin/env python3
"""Reads the `#include "folder/file.h"` lines of the program's folders and reports folders
that include each other, directly or through others, and the show model's folders when
they include a screen's folder (the model never knows its screens), and likewise the input
sources beside the screens (buzzers/). Exit 1 and what was found when there is any, 0
otherwise. Usage: tools/include-cycles.py [SOURCE_ROOT]"""
import os
import re
import sys

FOLDERS = ["common", "show", "stage", "setup", "questions", "app", "page", "sound", "lots",
           "buzzers", "phone"]
# The widget-free layers and what each may include besides itself.
MODEL = {"common": set(), "questions": {"common"}, "show": {"common", "questions"}}
# Input sources that sit beside the screens and what each may include besides itself.
SOURCES = {"buzzers": {"common", "questions", "show", "stage"},
           "phone": {"common", "questions", "show"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def folder_graph(root):
    graph = {f: {} for f in FOLDERS if os.path.isdir(os.path.join(root, f))}
    for folder in graph:
        base = os.path.join(root, folder)
        for name in sorted(os.listdir(base)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(base, name), encoding="utf-8") as f:
                for target in INCLUDE.findall(f.read()):
                    if target in graph and target != folder:
                        graph[folder].setdefault(target, f"{folder}/{name}")
    return graph


def cycles(graph):
    """Strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on_stack, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                out.append(sorted(component))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    graph = folder_graph(root)
    found = cycles(graph)
    for component in found:
        print("include cycle: " + " <-> ".join(component))
        for a in component:
            for b in component:
                if b in graph[a]:
                    print(f"  {a} -> {b} (first in {graph[a][b]})")
    upward = [(a, b) for a in sorted(MODEL) if a in graph for b in sorted(graph[a])
              if b not in MODEL[a]]
    for a, b in upward:
        print(f"model folder {a} includes {b} (first in {graph[a][b]})")
    beside = [(a, b) for a in sorted(SOURCES) if a in graph for b in sorted(graph[a])
              if b not in SOURCES[a]]
    for a, b in beside:
        print(f"input folder {a} includes {b} (first in {graph[a][b]})")
    if not found and not upward and not beside:
        print("no include cycles between " + ", ".join(sorted(graph)))
    return 1 if found or upward or beside else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks the tree's layout against CMake's own model of the build.

    scripts/check_layout.py BUILD_DIR

Asks CMake for its code model (the file API) in BUILD_DIR, then checks:
  - each library of the program has all its sources in one folder, and every
    source file of a library folder belongs to that folder's library;
  - no library holds more than 30% of the library code (lines of .cc and .h);
  - no file of a library or a test program includes a header of a folder
    whose library the target does not link, directly or through others.
Prints one line per fault and exits 1 when there is any.
"""
import json
import os
import re
import subprocess
import sys

MAX_SHARE = 0.30
SOURCE_EXTENSIONS = (".cc", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def code_model(build_dir):
    query = os.path.join(build_dir, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "w").close()
    subprocess.run(["cmake", build_dir], check=True, stdout=subprocess.DEVNULL)
    reply = os.path.join(build_dir, ".cmake", "api", "v1", "reply")
    index = max(f for f in os.listdir(reply) if f.startswith("index-"))
    with open(os.path.join(reply, index)) as f:
        model_file = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, model_file)) as f:
        model = json.load(f)
    targets = {}
    for config in model["configurations"][:1]:
        for ref in config["targets"]:
            with open(os.path.join(reply, ref["jsonFile"])) as f:
                targets[ref["name"]] = json.load(f)
    return model["paths"]["source"], targets


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source_root, targets = code_model(sys.argv[1])
    faults = []

    def sources(target):
        return [s["path"] for s in target.get("sources", [])
                if s["path"].endswith(SOURCE_EXTENSIONS) and not os.path.isabs(s["path"])]

    def links(target):
        return [d["id"].split("::")[0] for d in target.get("dependencies", [])]

    name_of_id = {t["id"].split("::")[0]: name for name, t in targets.items()}
    folder_of = {}
    for name, target in targets.items():
        if target["type"] != "STATIC_LIBRARY":
            continue
        folders = {os.path.dirname(p) for p in sources(target)}
        if len(folders) != 1:
            faults.append(f"{name}: sources in {len(folders)} folders: {sorted(folders)}")
            continue
        folder_of[name] = folders.pop()

    by_folder = {}
    for name, folder in folder_of.items():
        if folder in by_folder:
            faults.append(f"{folder}/: libraries {by_folder[folder]} and {name}")
        by_folder[folder] = name

    library_lines = {}
    for name, folder in folder_of.items():
        if folder.startswith(("tests/", "fuzz", "bench")):
            continue
        listed = set(sources(targets[name]))
        lines = 0
        for entry in sorted(os.listdir(os.path.join(source_root, folder))):
            path = f"{folder}/{entry}"
            if not entry.endswith(SOURCE_EXTENSIONS) or entry == "main.cc":
                continue
            if path not in listed:
                faults.append(f"{path}: not a source of {name}")
            with open(os.path.join(source_root, path), encoding="utf-8", errors="replace") as f:
                lines += sum(1 for _ in f)
        library_lines[name] = lines
    total = sum(library_lines.values())
    for name, lines in sorted(library_lines.items(), key=lambda item: -item[1]):
        share = lines / total if total else 0
        print(f"{name:32} {lines:6} lines  {share:6.1%}")
        if share > MAX_SHARE:
            faults.append(f"{name}: {share:.1%} of the library code (at most {MAX_SHARE:.0%})")

    def closure(name, seen=None):
        seen = set() if seen is None else seen
        for dep in links(targets[name]):
            dep_name = name_of_id.get(dep)
            if dep_name and dep_name not in seen:
                seen.add(dep_name)
                closure(dep_name, seen)
        return seen

    folder_library = {folder: name for name, folder in folder_of.items()}
    for name, target in targets.items():
        if target["type"] not in ("STATIC_LIBRARY", "EXECUTABLE"):
            continue
        reachable = closure(name) | {name}
        reachable_folders = {folder_of[n] for n in reachable if n in folder_of}
        own_folders = {os.path.dirname(p) for p in sources(target)}
        for path in sources(target):
            with open(os.path.join(source_root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for include in INCLUDE.findall(text):
                folder = os.path.dirname(include)
                if folder in own_folders or folder not in folder_library:
                    continue
                if folder not in reachable_folders:
                    faults.append(f"{path}: includes {include}, but {name} does not link "
                                  f"{folder_library[folder]}")

    for fault in faults:
        print("layout:", fault)
    print(f"layout: {len(folder_of)} libraries, {total} lines of library code, "
          f"{len(faults)} faults")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()

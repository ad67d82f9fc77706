#!/usr/bin/env python3
"""Writes every quoted include of one of the project's headers as the header's
path from its tree's include root: `source/` for the program's libraries,
`tests/` for the test fixtures and support ("upload/VeskUploadController.h",
"support/TestHttp.h"). Includes of other headers (generated ones, the share
tool's and the benchmarks' own) are left as they are.

    python3 scripts/include-paths.py [--check]

With --check it changes nothing and lists the includes it would rewrite
(exit status 1 when there are any). Header file names are unique across both
trees; the script stops when two headers share one.
"""
import os
import re
import subprocess
import sys

ROOTS = ("source", "tests")
SCANNED = ("source", "tests", "share", "tools/bench")
HEADER_EXT = (".h", ".hpp", ".inc")
CODE_EXT = HEADER_EXT + (".cpp", ".c", ".mm")
INCLUDE = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"', re.MULTILINE)


def tracked_files(repo):
    out = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", *SCANNED],
        cwd=repo, check=True, capture_output=True, text=True).stdout
    return [f for f in out.splitlines() if f.endswith(CODE_EXT) and os.path.exists(os.path.join(repo, f))]


def header_paths(files):
    paths = {}
    for f in files:
        top = f.split("/", 1)[0]
        if top not in ROOTS or not f.endswith(HEADER_EXT):
            continue
        name = os.path.basename(f)
        rooted = f.split("/", 1)[1]
        if name in paths and paths[name] != rooted:
            sys.exit(f"two headers are named {name}: {paths[name]} and {rooted}")
        paths[name] = rooted
    return paths


def main():
    check = "--check" in sys.argv[1:]
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = tracked_files(repo)
    paths = header_paths(files)
    pending = 0
    for f in files:
        full = os.path.join(repo, f)
        with open(full, encoding="utf-8") as stream:
            text = stream.read()

        def rooted(match):
            nonlocal pending
            written = match.group(2)
            target = paths.get(os.path.basename(written))
            if target is None or target == written:
                return match.group(0)
            pending += 1
            if check:
                print(f'{f}: "{written}" -> "{target}"')
            return f'{match.group(1)}"{target}"'

        changed = INCLUDE.sub(rooted, text)
        if changed != text and not check:
            with open(full, "w", encoding="utf-8") as stream:
                stream.write(changed)
    if check:
        return 1 if pending else 0
    print(f"{pending} includes rewritten")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that the documentation cannot go stale unseen.

  check_docs.py examples ROOT   every code block marked <!-- example: PATH --> in README.md and
                                docs/*.md is the file PATH, byte for byte
"""
import pathlib
import re
import sys

MARKER = re.compile(r"<!-- example: (\S+) -->\n\n?```[^\n]*\n(.*?)```", re.S)


def examples(root):
    failures = []
    seen = set()
    for page in [root / "README.md", *sorted((root / "docs").glob("*.md"))]:
        text = page.read_text(encoding="utf-8")
        for match in MARKER.finditer(text):
            path = root / match.group(1)
            seen.add(match.group(1))
            if not path.is_file():
                failures.append(f"{page.name}: {match.group(1)} does not exist")
            elif path.read_text(encoding="utf-8") != match.group(2):
                failures.append(f"{page.name}: the block differs from {match.group(1)}")
        if text.count("<!-- example:") != len(MARKER.findall(text)):
            failures.append(f"{page.name}: an example marker without a code block right after it")
    for wanted in ("docs/examples/engine.c", "docs/examples/Shell.cs"):
        if wanted not in seen:
            failures.append(f"README.md: no block of {wanted}")
    return failures, f"{len(seen)} example files match their blocks"


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("examples",):
        sys.exit(__doc__)
    failures, summary = globals()[sys.argv[1]](pathlib.Path(sys.argv[2]))
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(summary)


main()

#!/usr/bin/env python3
"""Checks that the documentation cannot go stale unseen.

  check_docs.py examples ROOT   every code block marked <!-- example: PATH --> in README.md and
                                docs/*.md is the file PATH, byte for byte, and every C or C#
                                block there is so marked
  check_docs.py transcript ROOT GAMEHOST
                                every block marked <!-- transcript: SCRIPT --> is what GAMEHOST
                                --script SCRIPT prints (standard output) and its exit status
  check_docs.py header HEADER VERSION
                                every export of TalvorIOS.h has its block: a brief line, each
                                parameter by name, "Returns" for a result, "Thread:",
                                "Ownership:" where a pointer crosses, "Since X.Y" no later than
                                VERSION; every callback type and struct has its TalvorIOS_ alias
  check_docs.py binding CS      every public member of the C# binding has its /// block, and
                                every member outside Native says since which version
"""
import os
import pathlib
import subprocess
import tempfile
import re
import sys

MARKER = re.compile(r"<!-- example: (\S+) -->\n\n?```[^\n]*\n(.*?)```", re.S)


def examples(root):
    root = pathlib.Path(root)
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
        fences = re.findall(r"(?:^|\n)(.*)\n\n?```(?:c|csharp)\n", text)
        if any(not before.startswith("<!-- example:") for before in fences):
            failures.append(f"{page.name}: a C or C# block that is no example file")
        if text.count("<!-- example:") != len(MARKER.findall(text)):
            failures.append(f"{page.name}: an example marker without a code block right after it")
    for wanted in ("docs/examples/engine.c", "docs/examples/Shell.cs"):
        if wanted not in seen:
            failures.append(f"README.md: no block of {wanted}")
    return failures, f"{len(seen)} example files match their blocks"


TRANSCRIPT = re.compile(r"<!-- transcript: (\S+) -->\n```text\n\$ [^\n]*\n(.*?)```", re.S)


def transcript(root, gamehost):
    root = pathlib.Path(root)
    failures = []
    count = 0
    for page in sorted((root / "docs").glob("*.md")):
        for match in TRANSCRIPT.finditer(page.read_text(encoding="utf-8")):
            count += 1
            with tempfile.TemporaryDirectory() as home:
                run = subprocess.run([gamehost, "--script", str(root / match.group(1))],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env={**os.environ, "TALVOR_HOME": home,
                                          "TALVOR_BACKEND": "headless"},
                                     timeout=120, text=True)
            printed = run.stdout + f"exit status {run.returncode}\n"
            if printed != match.group(2):
                failures.append(f"{page.name}: {match.group(1)} now prints:\n{printed}")
    if count == 0:
        failures.append("no transcript found")
    return failures, f"{count} transcripts match"


def version_tuple(text):
    return tuple(int(part) for part in text.split("."))


EXPORT = re.compile(r"^TALVOR_EXPORT\b([^;]*);", re.S | re.M)


def header(path, version):
    text = pathlib.Path(path).read_text(encoding="utf-8")
    failures = []
    count = 0
    for match in EXPORT.finditer(text):
        count += 1
        declaration = " ".join(match.group(1).split())
        before = text[: match.start()].rstrip(" ")
        name = re.search(r"(\w+)\s*(\(|$)", declaration.split("(")[0] + "(").group(1)
        if not before.endswith("*/\n"):
            failures.append(f"{name}: no documentation block right above it")
            continue
        block = before[before.rindex("/*") :]
        if not re.match(r"/\* \S", block):
            failures.append(f"{name}: the block does not start with a brief line")
        since = re.search(r"Since (\d+\.\d+)\.", block)
        if not since:
            failures.append(f"{name}: no \"Since X.Y.\"")
        elif version_tuple(since.group(1)) > version_tuple(version):
            failures.append(f"{name}: since {since.group(1)}, after this version {version}")
        if "Thread:" not in block:
            failures.append(f"{name}: no \"Thread:\"")
        if "(" in declaration:
            result, params = declaration.split("(", 1)
            params = params.rsplit(")", 1)[0].strip()
            pointers = "*" in declaration
            if params != "void":
                for param in params.split(","):
                    pname = re.search(r"(\w+)\s*$", param).group(1)
                    if f"`{pname}`" not in block:
                        failures.append(f"{name}: parameter `{pname}` not described")
            if not re.search(r"\bvoid\s+\w+\s*$", result.strip()) and "Returns" not in block:
                failures.append(f"{name}: its result is not described (\"Returns\")")
        else:
            pointers = True  # data: who may write it is the ownership to state
        if pointers and "Ownership:" not in block:
            failures.append(f"{name}: a pointer crosses, but no \"Ownership:\"")
    types = set(re.findall(r"typedef [^;]*?\(\*(\w+)\)", text))
    types |= set(re.findall(r"\}\s*(\w+);", text))
    for kept in sorted(t for t in types if not t.startswith("TalvorIOS_")):
        if not re.search(rf"typedef {kept} TalvorIOS_\w+;", text):
            failures.append(f"{kept}: no TalvorIOS_ alias")
    return failures, f"{count} exports documented"


TYPE = re.compile(r"^\s*((?:\w+\s+)*)(class|struct|interface|enum)\s+(\w+)")


def public_members(path):
    """(line number, text, inside Native) of every member that code outside the file can use:
    declared public, in types that are all public."""
    lines = pathlib.Path(path).read_text(encoding="utf-8").split("\n")
    members = []
    depth = 0
    types = []  # [depth of its body, public, name, its brace opened]
    for number, line in enumerate(lines, 1):
        code = re.sub(r'"(\\.|[^"\\])*"|//.*', "", line)
        if code.strip().startswith("#"):
            continue
        declared = TYPE.match(code)
        visible = all(t[1] for t in types)
        if re.match(r"\s*public\b", code) and visible:
            members.append((number, line.strip(), any(t[2] == "Native" for t in types)))
        if declared:  # its body is one level deeper, whether its brace is on this line or after
            types.append([depth + 1, "public" in declared.group(1).split(), declared.group(3), False])
        depth += code.count("{") - code.count("}")
        for t in types:
            t[3] = t[3] or depth >= t[0]
        while types and types[-1][3] and depth < types[-1][0]:
            types.pop()
    return lines, members


def binding(path):
    lines, members = public_members(path)
    failures = []
    for number, text, native in members:
        at = number - 2
        while at >= 0 and re.match(r"\s*(\[|#)", lines[at]):
            at -= 1  # attributes and preprocessor lines sit between the block and its member
        block = []
        while at >= 0 and lines[at].strip().startswith("///"):
            block.insert(0, lines[at].strip())
            at -= 1
        if not block:
            failures.append(f"line {number}: {text}: no /// block")
        elif not native and not re.search(r"Since \d+\.\d+", " ".join(block)):
            failures.append(f"line {number}: {text}: no \"Since X.Y\"")
    return failures, f"{len(members)} public members documented"


def main():
    commands = {"examples": 1, "transcript": 2, "header": 2, "binding": 1}
    if len(sys.argv) < 3 or commands.get(sys.argv[1]) != len(sys.argv) - 2:
        sys.exit(__doc__)
    failures, summary = globals()[sys.argv[1]](*sys.argv[2:])
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(summary)


main()

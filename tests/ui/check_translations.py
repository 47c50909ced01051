#!/usr/bin/env python3
"""Checks the translations of the window: every message of every .ts file in
<ui>/translations has a finished, non-empty translation, and every text that
lupdate finds in the sources of <ui> is in each .ts file.
Usage: check_translations.py LUPDATE UI_FOLDER"""
import glob
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def messages(path):
    """(context, source) -> translation element of a .ts file."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            found[(name, message.findtext("source"))] = message.find("translation")
    return found


def main():
    lupdate, ui = sys.argv[1], sys.argv[2]
    problems = []
    ts_files = sorted(glob.glob(os.path.join(ui, "translations", "*.ts")))
    if not ts_files:
        problems.append("no .ts file in " + os.path.join(ui, "translations"))
    with tempfile.TemporaryDirectory() as work:
        fresh = os.path.join(work, "fresh.ts")
        subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "none", ui, "-ts", fresh],
                       check=True, capture_output=True)
        wanted = set(messages(fresh))
    for ts in ts_files:
        have = messages(ts)
        for (context, source), translation in sorted(have.items()):
            kind = translation.get("type") if translation is not None else "missing"
            if translation is None or kind in ("unfinished", "obsolete", "vanished") \
                    or not (translation.text or "").strip():
                problems.append(f"{os.path.basename(ts)}: {context}: {source!r}: "
                                f"translation {kind or 'empty'}")
        for context, source in sorted(wanted - set(have)):
            problems.append(f"{os.path.basename(ts)}: {context}: {source!r}: not in the file "
                            "(run lupdate and translate)")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

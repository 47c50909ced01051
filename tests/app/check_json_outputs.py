#!/usr/bin/env python3
"""Checks every answer of pramix-fw --json that the tests kept (one file per
test process in FOLDER, one JSON object per line) against the schema.
Usage: check_json_outputs.py SCHEMA FOLDER"""

import collections
import json
import pathlib
import sys

import jsonschema


def main():
    schema_file, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    schema = json.loads(pathlib.Path(schema_file).read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    commands = collections.Counter()
    faults = []
    for path in sorted(folder.glob("*.jsonl")):
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = f"{path.name}:{number}"
            try:
                answer = json.loads(line)
            except json.JSONDecodeError as e:
                faults.append(f"{where}: not JSON ({e}): {line}")
                continue
            errors = sorted(validator.iter_errors(answer), key=lambda e: list(e.path))
            for error in errors:
                faults.append(f"{where}: {error.message}: {line}")
            if isinstance(answer, dict):
                commands[answer.get("command")] += 1
    total = sum(commands.values())
    print(f"{total} answers checked: " +
          ", ".join(f"{c} {n}" for c, n in sorted(commands.items(), key=str)))
    for fault in faults:
        print(fault)
    if total == 0:
        print(f"no answers in {folder}: the tests kept none")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

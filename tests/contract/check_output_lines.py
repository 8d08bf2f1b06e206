#!/usr/bin/python3
"""Checks every JSON line the end-to-end tests saw the program write against docs/schema.

  check_output_lines.py SCHEMA_DIR LINES_FILE

LINES_FILE holds one record per standard output line, {"args": [...], "exit": N, "line": "..."},
appended by the test sandbox. Each *.schema.json in SCHEMA_DIR describes one kind of line;
definitions.json only holds the parts they share. A line is matched by trying every schema:
their required members and closed member sets exclude each other, so a line must match
exactly one. A line that matches none, or more than one, or is not the program's compact
key-sorted JSON, fails the check; nothing is skipped.
"""

import collections
import json
import pathlib
import sys
import warnings

import jsonschema

# Debian 12's jsonschema resolves references through RefResolver; later releases warn about it.
warnings.filterwarnings("ignore", category=DeprecationWarning)

SHOWN_PER_PROBLEM = 5


def load_schemas(schema_dir):
    store = {}
    line_schemas = {}
    for path in sorted(schema_dir.glob("*.json")):
        schema = json.loads(path.read_text(encoding="utf-8"))
        jsonschema.Draft202012Validator.check_schema(schema)
        store[path.resolve().as_uri()] = schema
        if path.name.endswith(".schema.json"):
            line_schemas[path.name] = path
    validators = {}
    for name, path in line_schemas.items():
        uri = path.resolve().as_uri()
        resolver = jsonschema.RefResolver(base_uri=uri, referrer=store[uri], store=store)
        validators[name] = jsonschema.Draft202012Validator(store[uri], resolver=resolver)
    return validators


def compact_sorted(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True)


def shared_members(value, schema):
    """How well an object's members fit the members a schema names: the closest schema to blame."""
    if not isinstance(value, dict):
        return 0
    named = set(schema.get("properties", {}))
    return len(named & value.keys()) - len(value.keys() - named)


def strict_constant(name):
    raise ValueError(f"{name} is not JSON")


def problem_of(record, validators, matches):
    """The reason the record's line breaks the contract, or None; counts the schema it matched."""
    try:
        value = json.loads(record["line"], parse_constant=strict_constant)
    except ValueError as error:
        return f"not JSON ({error})"
    if compact_sorted(value) != record["line"]:
        return "not written compact with sorted keys"
    matched = [name for name, validator in validators.items() if validator.is_valid(value)]
    if len(matched) == 1:
        matches[matched[0]] += 1
        return None
    if matched:
        return "matches more than one schema: " + ", ".join(matched)
    closest = max(validators.items(), key=lambda item: shared_members(value, item[1].schema))
    error = jsonschema.exceptions.best_match(closest[1].iter_errors(value))
    where = "/".join(str(part) for part in error.absolute_path) or "(top)"
    return f"matches no schema; closest {closest[0]}: at {where}: {error.message}"


def main(schema_dir, lines_file):
    validators = load_schemas(pathlib.Path(schema_dir))
    path = pathlib.Path(lines_file)
    if not path.exists():
        print(f"{path}: no output lines were collected; the end-to-end tests set none down")
        return 1
    matches = collections.Counter({name: 0 for name in validators})
    problems = collections.defaultdict(list)
    total = 0
    for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        total += 1
        try:
            record = json.loads(text)
            record["args"], record["exit"], record["line"]
        except (ValueError, KeyError, TypeError) as error:
            problems[f"collection record {number} is broken ({error})"].append(text)
            continue
        problem = problem_of(record, validators, matches)
        if problem:
            problems[problem].append(record)
    if total == 0:
        print(f"{path}: holds no output lines")
        return 1
    for name, count in sorted(matches.items()):
        print(f"{count:6d}  {name}")
    failed = sum(len(records) for records in problems.values())
    for problem, records in problems.items():
        print(f"\n{len(records)} line(s): {problem}")
        for record in records[:SHOWN_PER_PROBLEM]:
            if isinstance(record, dict):
                print(f"  tarnwick-storage {' '.join(record['args'])}  (exit {record['exit']})")
                print(f"    {record['line']}")
            else:
                print(f"  {record}")
    print(f"\n{total} line(s) checked, {failed} against the contract")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))

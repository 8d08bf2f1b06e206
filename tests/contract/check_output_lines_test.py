#!/usr/bin/python3
"""The output contract check fails every line it should: run with Debian's python3."""

import contextlib
import io
import json
import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_output_lines  # noqa: E402

SCHEMA_DIR = pathlib.Path(__file__).parents[2] / "docs" / "schema"
START_EVENT = '{"message":"Resolving group \'g\'","percent":null,"type":"start"}'


def run_check(lines, schema_dir=SCHEMA_DIR):
    """The check's exit status and report over records holding these output lines."""
    with tempfile.TemporaryDirectory() as folder:
        collection = pathlib.Path(folder) / "lines.jsonl"
        if lines is not None:
            records = [json.dumps({"args": ["migrate"], "exit": 1, "line": line}) for line in lines]
            collection.write_text("".join(record + "\n" for record in records), encoding="utf-8")
        report = io.StringIO()
        with contextlib.redirect_stdout(report):
            status = check_output_lines.main(str(schema_dir), str(collection))
        return status, report.getvalue()


class CheckOutputLinesTest(unittest.TestCase):
    def test_a_line_of_one_kind_passes(self):
        status, report = run_check([START_EVENT])
        self.assertEqual(status, 0, report)

    def test_broken_lines_fail(self):
        cases = {
            "not JSON": "Usage: tarnwick-storage",
            "not written compact with sorted keys": '{"type":"start","percent":null,"message":"m"}',
            "matches no schema": '{"message":"m","percent":101,"type":"progress"}',
        }
        for problem, line in cases.items():
            status, report = run_check([START_EVENT, line])
            self.assertEqual(status, 1, report)
            self.assertIn(problem, report)
            self.assertIn("2 line(s) checked, 1 against the contract", report)

    def test_a_line_two_schemas_accept_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            loose = {"$schema": "https://json-schema.org/draft/2020-12/schema", "type": "object"}
            for name in ("a.schema.json", "b.schema.json"):
                (pathlib.Path(folder) / name).write_text(json.dumps(loose), encoding="utf-8")
            status, report = run_check([START_EVENT], pathlib.Path(folder))
        self.assertEqual(status, 1, report)
        self.assertIn("matches more than one schema: a.schema.json, b.schema.json", report)

    def test_nothing_collected_fails(self):
        for lines in (None, []):
            status, report = run_check(lines)
            self.assertEqual(status, 1, report)


if __name__ == "__main__":
    unittest.main()

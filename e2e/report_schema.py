#!/usr/bin/python3
"""Validates clipgrant's JSON reports against the schema that the release
carries, release/clipgrant-report.schema.json (JSON Schema 2020-12).

    report_schema.py < REPORTS

REPORTS holds one document a line, as --json writes them. Prints each
error with the number of its document's line; exit code 1 when there is
one.

It needs Debian's python3-jsonschema, so it runs under Debian's own
/usr/bin/python3 (the suite itself may run under another Python), which
test_reporting.py starts it with.
"""

import json
import sys
from pathlib import Path

import jsonschema

SCHEMA = (Path(__file__).resolve().parent.parent / "release" /
          "clipgrant-report.schema.json")


def main():
    schema = json.loads(SCHEMA.read_text())
    validator = jsonschema.Draft202012Validator
    validator.check_schema(schema)
    errors = 0
    for number, line in enumerate(sys.stdin.buffer, 1):
        try:
            document = json.loads(line.decode("utf-8"))
        except ValueError as error:
            print("%d: not JSON in UTF-8: %s" % (number, error))
            errors += 1
            continue
        for error in validator(schema).iter_errors(document):
            place = "/".join(map(str, error.absolute_path))
            print("%d: /%s: %s" % (number, place, error.message))
            errors += 1
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())

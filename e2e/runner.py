"""The command line of a Python test suite that ctest runs in parts: a setup
fixture prepares what the suite's groups share and records where it is in a
state file, each group of tests is a ctest test of its own, and a cleanup
fixture removes what setup made.

    SCRIPT setup --state FILE [OPTIONS]
    SCRIPT cleanup --state FILE
    SCRIPT run GROUP --state FILE [OPTIONS]

The end-to-end suite (suite.py) and the tests of scripts/release
(tests/release/release_test.py) are both run through it.
"""

import argparse
import sys
import unittest
from pathlib import Path

COMMANDS = ("setup", "cleanup", "run")


def main(doc, setup, cleanup, run, options=lambda command, parser: None):
    """Parses the command line and calls setup, cleanup or run with it;
    returns their exit code. options(command, parser) adds a command's own
    options."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for name in COMMANDS:
        command = commands.add_parser(name)
        if name == "run":
            command.add_argument("group")
        command.add_argument("--state", type=Path, required=True)
        options(name, command)
    args = parser.parse_args()
    return dict(zip(COMMANDS, (setup, cleanup, run)))[args.command](args)


def run_tests(tests, **context):
    """Runs a suite of tests, each given the attributes in context (what it
    runs against), with a line for each on standard output; the exit code
    is 0 when all of them pass."""
    for test in _each(tests):
        vars(test).update(context)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(tests)
    return 0 if result.wasSuccessful() else 1


def _each(tests):
    for test in tests:
        if isinstance(test, unittest.TestSuite):
            yield from _each(test)
        else:
            yield test

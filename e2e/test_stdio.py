"""Standard input and output that are not a console: files and pipes."""

import os
import re
import select
import subprocess
import time
from datetime import datetime, timezone

from cases import Case, ClipgrantTest, fleet_case
from machine import (GOOD, GOOD_HOME, OWN, POLICY, dword, home, lay_out,
                     snapshot)
from relay import run_traced, trace_only_the_program
from terminal import wait_until
from texts import BLOCK, NOT_INSTALLED, Summary, added, same_file

STD_OUTPUT_HANDLE = 0xFFFFFFF5  # (DWORD)-11

ONE_GOOD = Case("one good version", {OWN: {"1.4": home(GOOD_HOME)}},
                files={GOOD: POLICY}, lines=[added(GOOD)], patched=[GOOD])

# Output 3 x 76 + 2 + 28 bytes long: two whole 128-byte blocks and a part.
THREE_BROKEN = Case("three broken versions",
                    {OWN: {"1": {}, "2": {}, "3": {}}},
                    lines=[NOT_INSTALLED] * 3)


class StandardInput(ClipgrantTest):

    def test_input_at_its_end(self):
        for name, run in [
            ("/dev/null", dict(stdin=subprocess.DEVNULL)),
            ("an empty pipe", dict(input=b"")),
            ("text without a line end", dict(input=b"no line end")),
        ]:
            with self.subTest(name):
                self.run_case(ONE_GOOD, **run)

    def test_waits_for_a_typed_line(self):
        self.clipgrant.seed(ONE_GOOD.views)
        lay_out(self.clipgrant.prefix, ONE_GOOD.files)
        before = snapshot(self.clipgrant.prefix.case_drive)
        policy = self.clipgrant.prefix.unix_path(GOOD)
        with self.clipgrant.started(stdin=subprocess.PIPE) as program:
            # The patch comes before the prompt.
            self.assertTrue(wait_until(lambda: policy.stat().st_size >
                                       len(POLICY), bool, 30), "no patch")
            program.stdin.write(b"half a line")
            program.stdin.flush()
            time.sleep(1)
            self.assertIsNone(program.poll(), "ended before the line end")
            # Longer than the program reads at once.
            program.stdin.write(b" and the rest" * 20 + b"\r\n")
            program.stdin.flush()
            stdout, stderr = program.communicate(timeout=30)
        self.check_output(subprocess.CompletedProcess(
            [], program.returncode, stdout, stderr), ONE_GOOD)
        self.check_files(self.clipgrant.prefix, before, ONE_GOOD.patched)


class StandardOutput(ClipgrantTest):

    def test_redirected_to_a_file(self):
        failing = Case("a failure", {OWN: {"1": home(GOOD_HOME),
                                           "2": {"JavaHome": dword(7)}}},
                       files={GOOD: POLICY}, lines=[added(GOOD)],
                       patched=[GOOD], failure=True)
        out = self.clipgrant.prefix.root / "stdout.txt"
        err = self.clipgrant.prefix.root / "stderr.txt"
        for case in [ONE_GOOD, THREE_BROKEN, failing]:
            with self.subTest(case.name), \
                    open(out, "wb") as stdout, open(err, "wb") as stderr:
                result = self.run_with_output_to(case, stdout, stderr)
                self.check_output(subprocess.CompletedProcess(
                    [], result.returncode, out.read_bytes(),
                    err.read_bytes()), case)

    def run_with_output_to(self, case, stdout, stderr):
        self.clipgrant.seed(case.views)
        lay_out(self.clipgrant.prefix, case.files)
        before = snapshot(self.clipgrant.prefix.case_drive)
        result = self.clipgrant.run(stdout=stdout, stderr=stderr)
        self.check_files(self.clipgrant.prefix, before, case.patched)
        return result

    def test_written_in_whole_blocks_until_the_end(self):
        expected = THREE_BROKEN.expected_stdout()
        flushed = len(expected) // 128 * 128
        self.assertTrue(0 < flushed < len(expected))
        out = self.clipgrant.prefix.root / "stdout.txt"
        for target in ("pipe", "file"):
            with self.subTest(target):
                self.clipgrant.seed(THREE_BROKEN.views)
                lay_out(self.clipgrant.prefix, {})
                with open(out, "wb") as file, self.clipgrant.started(
                        stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE if target == "pipe" else file
                ) as program:
                    received = PipeReader(program.stdout) \
                        if target == "pipe" else FileReader(out)
                    # While the prompt waits, whole blocks only.
                    wait_until(lambda: len(received.read()) >= flushed,
                               bool, 30)
                    time.sleep(1)
                    self.assert_bytes(received.read(), expected[:flushed],
                                      "output before the line")
                    self.assertIsNone(program.poll())
                    program.stdin.write(b"\n")
                    program.stdin.flush()
                    self.assertEqual(program.wait(timeout=30), 0)
                    self.assert_bytes(received.read(final=True), expected,
                                      "output")
                    self.assert_bytes(program.communicate(timeout=30)[1], b"",
                                      "stderr")


class UnattendedOutput(ClipgrantTest):
    """The unattended modes write every line out at once, to a file or a pipe
    as to a console, so that a run that is killed leaves whole lines."""

    def test_each_line_goes_out_in_one_write_once_it_is_known(self):
        # Seen in the relay trace: one WriteFile per line, of the line's
        # length, each before the next version's policy file is opened.
        # The last line, longer than the program's 128-byte buffer, too.
        java = r"J:\Program Files%s\Java\jre1.8.0_%d"
        versions = [(bits, version, java_home,
                     java_home + r"\lib\security\java.policy")
                    for bits, version, java_home in [
                        (64, "1.8.0_202", java % ("", 202)),
                        (64, "1.8.0_211", java % ("", 211)),
                        (32, "1.8.0_202", java % (" (x86)", 202)),
                        (32, "1.8.0_211", java % (" (x86)", 202))]]
        policies = [policy for *_, policy in versions]
        case = fleet_case(
            "four versions", ["--check"], versions, [POLICY + BLOCK] * 4,
            ["grant present"] * 3 + [same_file(32, "1.8.0_202")],
            Summary(4, present=3))
        self.assertGreater(len(case.lines[-1]) + 2, 128)
        prefix = self.clipgrant.prefix
        trace_only_the_program(self.clipgrant)
        self.clipgrant.seed(case.views)
        lay_out(prefix, case.laid_out())
        out = prefix.root / "stdout.txt"
        for target in ("pipe", "file"):
            with self.subTest(target), open(out, "wb") as file:
                started = datetime.now(timezone.utc)
                result, calls = run_traced(
                    self.clipgrant, case.args,
                    stdout=subprocess.PIPE if target == "pipe" else file)
                ended = datetime.now(timezone.utc)
                stdout = result.stdout if target == "pipe" else \
                    out.read_bytes()
                self.check_mode_output(stdout, case, self.clipgrant.bits,
                                       (started, ended))
                self.assertEqual(result.returncode, 0, "exit code")
                lines = [len(line) for line in
                         stdout.splitlines(keepends=True)]
                expected = lines[:1]
                for policy, line in zip(policies, lines[1:]):
                    expected += [policy, line]
                expected += lines[len(policies) + 1:]
                self.assertEqual(
                    written_and_opened(calls), expected,
                    "writes to standard output and policy files opened")

    def test_output_that_cannot_be_written_ends_the_run(self):
        # To /dev/full the first line's write fails (ERROR_DISK_FULL):
        # exit code 1 and the report on standard error, nothing read or
        # changed.
        self.clipgrant.seed({OWN: {"1.4": home(GOOD_HOME)}})
        lay_out(self.clipgrant.prefix, {GOOD: POLICY})
        before = snapshot(self.clipgrant.prefix.case_drive)
        with open("/dev/full", "wb") as full:
            result = self.clipgrant.run(["--ensure"], stdout=full)
        self.assertEqual(result.returncode, 1, "exit code")
        self.assertRegex(result.stderr, re.compile(
            rb"^Exception EInOutError in module clipgrant\.exe at "
            rb"[0-9A-F]{8}\.\r\nI/O error 112\.\r\n\r\n$"))
        self.check_files(self.clipgrant.prefix, before, [])


    def test_without_standard_output_the_work_is_done(self):
        # As a program started without standard handles (by a service, the
        # Task Scheduler, an installer) is, and one whose standard output or
        # error the shell closed (>&-, 2>&-): Wine gives it a handle that
        # takes no write.
        def closing(*fds):
            def close():
                for fd in fds:
                    os.close(fd)
            return close
        for name, fds in [("standard output closed", (1,)),
                          ("standard error closed", (2,)),
                          ("both closed", (1, 2))]:
            with self.subTest(name):
                self.clipgrant.seed({OWN: {"1.4": home(GOOD_HOME)}})
                lay_out(self.clipgrant.prefix, {GOOD: POLICY})
                before = snapshot(self.clipgrant.prefix.case_drive)
                result = self.clipgrant.run(
                    ["--ensure"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, preexec_fn=closing(*fds))
                self.assertEqual(result.returncode, 0, "exit code")
                self.check_files(self.clipgrant.prefix, before, [GOOD])


def written_and_opened(calls):
    """The size of each WriteFile to standard output and the name of each
    file opened, in the order of the calls."""
    events = []
    stdout = set()
    for call in calls:
        if call.function == "GetStdHandle" and \
                call.number(0) == STD_OUTPUT_HANDLE:
            stdout.add(call.result)
        elif call.function == "WriteFile" and call.number(0) in stdout:
            events.append(call.number(2))
        elif call.function == "CreateFileA":
            events.append(call.text())
    return events


class PipeReader:
    def __init__(self, pipe):
        self.pipe = pipe
        self.data = b""

    def read(self, final=False):
        while select.select([self.pipe], [], [], 0)[0] or final:
            chunk = os.read(self.pipe.fileno(), 4096)
            if not chunk:
                break
            self.data += chunk
        return self.data


class FileReader:
    def __init__(self, path):
        self.path = path

    def read(self, final=False):
        return self.path.read_bytes()

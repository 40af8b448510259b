"""Standard input and output that are not a console: files and pipes."""

import os
import select
import subprocess
import time

from harness import (NOT_INSTALLED, Case, ClipgrantTest, added, dword,
                     home, lay_out, snapshot)
from test_walk import GOOD, GOOD_HOME, POLICY

ONE_GOOD = Case("one good version", {"1.4": home(GOOD_HOME)},
                files={GOOD: POLICY}, lines=[added(GOOD)], patched=[GOOD])

# Output 3 x 76 + 2 + 28 bytes long: two whole 128-byte blocks and a part.
THREE_BROKEN = Case("three broken versions",
                    {"1": {}, "2": {}, "3": {}}, lines=[NOT_INSTALLED] * 3)


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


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
        self.clipgrant.seed(ONE_GOOD.versions)
        lay_out(self.clipgrant.prefix, ONE_GOOD.files)
        before = snapshot(self.clipgrant.prefix.case_drive)
        policy = self.clipgrant.prefix.unix_path(GOOD)
        program = self.clipgrant.start(stdin=subprocess.PIPE)
        try:
            # The patch comes before the prompt.
            self.assertTrue(wait_for(lambda: policy.stat().st_size >
                                     len(POLICY), 30), "no patch")
            program.stdin.write(b"half a line")
            program.stdin.flush()
            time.sleep(1)
            self.assertIsNone(program.poll(), "ended before the line end")
            # Longer than the program reads at once.
            program.stdin.write(b" and the rest" * 20 + b"\r\n")
            program.stdin.flush()
            stdout, stderr = program.communicate(timeout=30)
        finally:
            if program.poll() is None:
                program.kill()
                program.communicate()
        self.check_result(subprocess.CompletedProcess(
            [], program.returncode, stdout, stderr), ONE_GOOD)
        self.check_files(self.clipgrant.prefix, before, ONE_GOOD.patched)


class StandardOutput(ClipgrantTest):

    def test_redirected_to_a_file(self):
        failing = Case("a failure", {"1": home(GOOD_HOME),
                                     "2": {"JavaHome": dword(7)}},
                       files={GOOD: POLICY}, lines=[added(GOOD)],
                       patched=[GOOD], failure=True)
        out = self.clipgrant.prefix.root / "stdout.txt"
        err = self.clipgrant.prefix.root / "stderr.txt"
        for case in [ONE_GOOD, THREE_BROKEN, failing]:
            with self.subTest(case.name), \
                    open(out, "wb") as stdout, open(err, "wb") as stderr:
                result = self.run_with_output_to(case, stdout, stderr)
                self.check_result(subprocess.CompletedProcess(
                    [], result.returncode, out.read_bytes(),
                    err.read_bytes()), case)

    def run_with_output_to(self, case, stdout, stderr):
        self.clipgrant.seed(case.versions)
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
                self.clipgrant.seed(THREE_BROKEN.versions)
                lay_out(self.clipgrant.prefix, {})
                if target == "pipe":
                    program = self.clipgrant.start(stdin=subprocess.PIPE)
                    received = PipeReader(program.stdout)
                else:
                    with open(out, "wb") as stdout:
                        program = self.clipgrant.start(stdin=subprocess.PIPE,
                                                       stdout=stdout)
                    received = FileReader(out)
                try:
                    # While the prompt waits, whole blocks only.
                    wait_for(lambda: len(received.read()) >= flushed, 30)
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
                finally:
                    if program.poll() is None:
                        program.kill()
                    program.communicate()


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

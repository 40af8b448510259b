"""What each Java version costs the program in Windows calls, counted in
Wine's relay trace: the same calls for every version however many there are,
no read of a policy file beyond what a mode needs and no write where nothing
changes. Unlike times, these counts do not depend on the machine; the bench
(scripts/bench) times the same things on a large scale."""

import hashlib
import resource
import subprocess
from dataclasses import dataclass, field
from typing import List, Optional, Sequence

from cases import ClipgrantTest
from machine import OWN, POLICY, home, lay_out, snapshot
from relay import run_traced, trace_only_the_program
from texts import BLOCK, about_policy, text_lines

# Where the --log rows keep their log: not on J:, which count() compares.
COUNTS_LOG = r"C:\clipgrant-counts.log"
# What the modes read of a policy file at once.
PIECE = 1 << 20
GENERIC_WRITE = 0x40000000


@dataclass(frozen=True)
class Mode:
    """A way of running the program on policy files with or without the
    grant, and what each version costs it."""
    name: str
    args: Sequence[str]
    calls_per_version: int
    holds_grant: bool = False
    # Whether it reads the policy file: from its start in PIECEs, up to the
    # grant or to its end.
    reads: bool = False
    # For each policy file: opened for writing, and WriteFile calls.
    write_opens: int = 0
    writes: int = 0
    # Versions whose JavaHome folder is gone, which have no policy file.
    leftover: bool = False
    exit_code: int = 0
    # A row that adds an option to the row named: the calls it adds to a
    # run with one version.
    adds_to: Optional[str] = None
    calls_added: int = 0

    def policy_reads(self, content):
        """ReadFile calls on a policy file of this content."""
        if not self.reads:
            return 0
        grant = content.find(BLOCK)
        if self.holds_grant and grant >= 0:
            return -(-(grant + len(BLOCK)) // PIECE)
        return -(-len(content) // PIECE) + 1  # and one more at the end


# Every mode makes 7 calls into the registry for a version (the next key's
# name, open it, its sizes, its value names, JavaHome in two calls, close
# it), 1 to compare a value's name with JavaHome and 5 to find the policy
# file (the folder, the file, the search's end, its date in local time and
# as a DOS date). An append takes 6 (open, size, seek to the end, write 142
# bytes through the 128-byte buffer, close).
MODES = [
    # And 2 to print its line.
    Mode("no arguments", (), calls_per_version=21, write_opens=1, writes=2),
    # The unattended modes open the file for reading, ask for its identity,
    # read and close it: 4 calls and one more read when it lacks the grant.
    # Their line takes 3 (its colour, the handle, the write).
    Mode("--check, files that hold the grant", ["--check"],
         calls_per_version=20, holds_grant=True, reads=True),
    Mode("--ensure, files that hold the grant", ["--ensure"],
         calls_per_version=20, holds_grant=True, reads=True),
    Mode("--ensure, files without the grant", ["--ensure"],
         calls_per_version=27, reads=True, write_opens=1, writes=2),
    # --log adds a WriteFile of the version's line to the log. Once a run it
    # adds 8 calls: the path's variables, open, size, close, and the first
    # line's, the view's line and the summary's writes (and the version's).
    Mode("--ensure --log FILE, files without the grant",
         ["--ensure", "--log", COUNTS_LOG], calls_per_version=28, reads=True,
         write_opens=1, writes=2, adds_to="--ensure, files without the grant",
         calls_added=8),
    # --json prints no line (2 calls fewer). Its texts here are ASCII,
    # which needs no conversion to UTF-8; a text with any other byte costs
    # 4 calls (reporting's code-page cases run such texts). A run with one
    # version makes 6 fewer: one write of the document in place of four
    # lines'.
    Mode("--ensure --json, files without the grant", ["--ensure", "--json"],
         calls_per_version=25, reads=True, write_opens=1, writes=2,
         adds_to="--ensure, files without the grant", calls_added=-6),
    Mode("--remove, files without a grant", ["--remove"],
         calls_per_version=21, reads=True),
    # Leftover keys: the two security folders and then the folder itself
    # are looked for, each not found and asked why, 6 calls; the line is in
    # the console's own colour, which a run on /dev/null does not know, and
    # takes 2.
    Mode("--ensure, leftover keys", ["--ensure"], calls_per_version=16,
         leftover=True, exit_code=4),
]

# Runs with this many versions are compared with a run with one: a run that
# finds versions makes a few calls once that a run without any does not.
VERSIONS = (10, 100)
SMALL_FILE, BIG_FILE = 1 << 10, 1 << 20


def policy_file(size):
    """A policy file of about size bytes: POLICY, then empty grant entries
    (Java's parser runs out of stack on some 16,000 comment lines in a
    row)."""
    entry = b'grant codeBase "file:/unused/" {\r\n};\r\n'
    return POLICY + entry * ((size - len(POLICY)) // len(entry))


@dataclass
class Calls:
    total: int = 0
    # On the policy files: the size each ReadFile asks for, the WriteFile
    # calls, and the opens for writing.
    read_sizes: List[int] = field(default_factory=list)
    writes: int = 0
    write_opens: int = 0


def count_calls(calls):
    """Calls from a run's calls (relay.read_calls)."""
    counted = Calls(total=len(calls))
    policy_handles = set()  # what CreateFileA returned for a policy file
    for call in calls:
        if call.function == "CreateFileA":
            if call.text().lower().endswith("\\java.policy"):
                policy_handles.add(call.result)
                if call.number(1) & GENERIC_WRITE:
                    counted.write_opens += 1
        elif call.function == "CloseHandle":
            policy_handles.discard(call.number(0))
        elif call.function in ("ReadFile", "WriteFile") and \
                call.number(0) in policy_handles:
            if call.function == "ReadFile":
                counted.read_sizes.append(call.number(2))
            else:
                counted.writes += 1
    return counted


class CallsPerVersion(ClipgrantTest):

    def setUp(self):
        trace_only_the_program(self.clipgrant)

    def count(self, mode, versions, policy_size=SMALL_FILE, clipgrant=None):
        """The calls of one run under the relay trace, which must patch the
        policy file of each of the versions (folders of one name length)
        when the mode appends, and leave them alone else.

        Standard output is /dev/null: on a character device every line goes
        out at once, as on the console. (To a file the run without options
        writes in 128-byte blocks, which do not come out a whole number per
        version.)
        """
        homes = {"1.%03d" % i: r"J:\jre%03d" % i for i in range(versions)}
        policies = [h + r"\lib\security\java.policy" for h in homes.values()]
        content = policy_file(policy_size) + (
            BLOCK if mode.holds_grant else b"")
        clipgrant = clipgrant or self.clipgrant
        prefix = clipgrant.prefix
        clipgrant.seed({OWN: {v: home(h) for v, h in homes.items()}})
        lay_out(prefix, {} if mode.leftover else
                dict.fromkeys(policies, content))
        before = snapshot(prefix.case_drive)
        log = prefix.unix_path(COUNTS_LOG)
        log.unlink(missing_ok=True)
        self.addCleanup(log.unlink, missing_ok=True)
        result, calls = run_traced(clipgrant, mode.args,
                                   stdout=subprocess.DEVNULL)
        self.assertEqual(result.returncode, mode.exit_code, "exit code")
        self.check_files(prefix, before, policies if mode.writes else [])
        counted = count_calls(calls)
        print("%s, %s, %d versions, policy files of %d bytes: %d calls, %d "
              "reads, %d writes and %d opens for writing of a policy file" % (
                  clipgrant.exe.name, mode.name, versions, len(content),
                  counted.total, len(counted.read_sizes), counted.writes,
                  counted.write_opens))
        self.assertEqual(counted.read_sizes,
                         [PIECE] * mode.policy_reads(content) * versions,
                         "reads of the policy files")
        self.assertEqual((counted.writes, counted.write_opens),
                         (mode.writes * versions, mode.write_opens * versions),
                         "writes and opens for writing of the policy files")
        return counted

    def test_every_version_costs_the_same_calls(self):
        for mode in MODES:
            with self.subTest(mode.name):
                one = self.count(mode, 1)
                for versions in VERSIONS:
                    calls = self.count(mode, versions)
                    self.assertEqual(
                        (calls.total - one.total) / (versions - 1),
                        mode.calls_per_version,
                        "calls per version at %d versions" % versions)

    def test_log_and_json_add_the_same_calls_to_every_run(self):
        # Beside what they add per version (MODES).
        named = {mode.name: mode for mode in MODES}
        for mode in MODES:
            if mode.adds_to:
                with self.subTest(mode.name):
                    self.assertEqual(
                        self.count(mode, 1).total -
                        self.count(named[mode.adds_to], 1).total,
                        mode.calls_added, "calls added to a run")

    def test_a_copy_under_another_name_counts_the_same(self):
        # The trace follows the module that the run started, whatever its
        # file is called.
        versions = VERSIONS[0]
        counted = {mode.name: self.count(mode, versions) for mode in MODES}
        renamed = self.clipgrant.named("java-clipboard.exe")
        trace_only_the_program(renamed)
        for mode in MODES:
            with self.subTest(mode.name):
                self.assertEqual(self.count(mode, versions, clipgrant=renamed),
                                 counted[mode.name])

    def test_only_the_reads_grow_with_the_policy_file(self):
        # The run without options reads none, the modes one per PIECE (see
        # Mode.policy_reads(), which count() holds them to).
        for mode in MODES:
            with self.subTest(mode.name):
                small, big = (self.count(mode, 1, size)
                              for size in (SMALL_FILE, BIG_FILE))
                self.assertEqual(big.total - len(big.read_sizes),
                                 small.total - len(small.read_sizes),
                                 "calls besides the reads")

    def test_a_100_mb_policy_file_is_read_once_in_bounded_memory(self):
        # Read in PIECEs to its end and not again (--ensure then appends),
        # by a program whose data may not grow past half the file.
        size = 100 * PIECE
        limit = 48 * PIECE
        policy = r"J:\jre\lib\security\java.policy"
        prefix = self.clipgrant.prefix
        self.clipgrant.seed({OWN: {"1.8.0_202": home(r"J:\jre")}})
        lay_out(prefix, {policy: b""})
        path = prefix.unix_path(policy)
        line = b"// " + b"-" * (PIECE // 1024 - 5) + b"\r\n"
        with open(path, "wb") as file:
            file.write(POLICY)
            for _ in range((size - len(POLICY)) // len(line)):
                file.write(line)
            file.write(b"\r\n" * ((size - file.tell()) // 2))
        digest = self.digest(path, size)
        self.assertEqual(path.stat().st_size, size)
        for args, outcome, exit_code, appended in [
            (["--check"], "grant missing", 3, b""),
            (["--ensure"], "grant added", 0, BLOCK),
        ]:
            with self.subTest(args[0]):
                result, calls = run_traced(
                    self.clipgrant, args, preexec_fn=lambda: resource.setrlimit(
                        resource.RLIMIT_DATA, (limit, limit)))
                self.assertEqual(result.returncode, exit_code, "exit code")
                self.assertIn(text_lines([about_policy(
                    self.clipgrant.bits, "1.8.0_202", policy, outcome)]),
                    result.stdout)
                counted = count_calls(calls)
                self.assertEqual(counted.read_sizes,
                                 [PIECE] * (size // PIECE + 1), "reads")
                self.assertEqual(path.stat().st_size, size + len(appended))
                self.assertEqual(self.digest(path, size), digest)
                with open(path, "rb") as file:
                    file.seek(size)
                    self.assertEqual(file.read(), appended)

    @staticmethod
    def digest(path, size):
        """SHA-256 of the first size bytes of a file."""
        digest = hashlib.sha256()
        with open(path, "rb") as file:
            while file.tell() < size:
                digest.update(file.read(min(PIECE, size - file.tell())))
        return digest.hexdigest()

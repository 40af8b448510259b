"""A case of the end-to-end suite, one run of clipgrant.exe and all it must
leave behind, and ClipgrantTest, the base of every group's tests, which runs
cases and checks them: standard output and error byte for byte, the exit
code, every byte and time stamp on J:, and then what Java makes of each
policy file that the run changed or reported it could not change."""

import contextlib
import unittest
from collections import Counter
from dataclasses import dataclass, field, replace
from datetime import datetime, timedelta, timezone
from typing import Optional, Sequence

from java_policy import (APPLET, CLIPBOARD, CODEBASE, ELSEWHERE,
                         ELSEWHERE_CODEBASE, JAVA_VERSION, READ_PIXELS, Java)
from machine import DIR, File, home, lay_out, snapshot, time_stamps
from program import Clipgrant
from texts import (BLOCK, DENIED, FAILURE_REPORT, FIRST_LINE, Summary,
                   about_policy, codebase_block, screen, text_lines, title)
from wine import Prefix

# The last-write time of the files a case lays out (unless it gives one): a
# file that the program rewrites shows, and one it leaves alone keeps it.
LAID_OUT = datetime(2020, 2, 2, 2, 2, 2)


@dataclass
class Case:
    """One run of the program and everything it must leave behind."""
    name: str
    # The plug-in key's versions in each registry view, {view: versions}
    # (see Clipgrant.seed()): a view left out has no plug-in key, {} is a
    # key without versions.
    views: dict
    # The options; none for the run without options.
    args: Sequence[str] = ()
    files: dict = field(default_factory=dict)
    # Without options the walk's lines; in a mode the lines between the
    # first line and the summary.
    lines: Sequence[str] = ()
    # A mode's summary and exit code.
    summary: Summary = Summary(0)
    exit_code: int = 0
    # The run without options ends through the failure report: standard
    # output stops after the lines, and the exit code is 1.
    failure: bool = False
    # Policy files that end up with the block appended, once per mention,
    # and files with their bytes after the run (None: the file is gone);
    # every other file on J: keeps its bytes and its time stamp.
    patched: Sequence[str] = ()
    changed: dict = field(default_factory=dict)
    env: dict = field(default_factory=dict)
    # The offset from UTC that a mode's first line shows: that of env's TZ.
    utc_offset: str = "+00:00"
    # The mode as the first line shows it, when the arguments spell it
    # otherwise.
    shown: Optional[str] = None

    def laid_out(self):
        """The files, each dated LAID_OUT unless it has a date."""
        files = {}
        for path, item in self.files.items():
            if isinstance(item, bytes):
                item = File(item)
            if isinstance(item, File) and item.modified is None:
                item = replace(item, modified=LAID_OUT)
            files[path] = item
        return files

    def refused(self):
        """Policy files that the run without options reports it could not
        patch."""
        return [match.group(1) for match in map(DENIED.fullmatch, self.lines)
                if match]

    def old_grants(self):
        """{policy file: what it grants an applet before the run}."""
        return {path: item.grants for path, item in self.files.items()
                if isinstance(item, File) and item.grants}

    def expected_exit_code(self):
        return 1 if self.failure else self.exit_code

    def expected_stdout(self):
        """Without options all of standard output; in a mode the first
        line's program and mode, and the lines after the first line."""
        if not self.args:
            if self.failure:
                return text_lines(self.lines)
            return screen(self.lines, restart_notice=bool(self.patched))
        return (self.shown or " ".join(self.args),
                text_lines([*self.lines,
                            self.summary.line(self.exit_code)]))


def fleet_case(name, args, versions, before, outcomes, summary, exit_code=0,
               after=None, files=None, **case):
    """A run of a mode over versions, [(bits, version, JavaHome, policy
    file)] in walk order: each file's bytes before the run and after it (as
    before by default), and the outcome of each version. files adds more to
    lay out."""
    views = {64: {}, 32: {}}
    for bits, version, java_home, _ in versions:
        views[bits][version] = home(java_home)
    policies = [policy for *_, policy in versions]
    after = after or before
    return Case(
        name, views, args,
        files={**(files or {}), **dict(zip(policies, before))},
        lines=[about_policy(bits, version, policy, outcome)
               for (bits, version, _, policy), outcome
               in zip(versions, outcomes)],
        summary=summary, exit_code=exit_code,
        changed={policy: new for policy, old, new
                 in zip(policies, before, after) if new != old},
        **case)


class ClipgrantTest(unittest.TestCase):
    """The base of every group's tests.

    The runner (runner.run_tests) gives each test what it runs against: the
    executable in the suite's prefix, the JVM that reads the policy files
    after each case, when the suite runs as root a prefix of an
    unprivileged user (else None), and a prefix of 32-bit Windows, booted by
    the first test that needs it.
    """
    clipgrant: Clipgrant
    java: Java
    unprivileged: Optional[Prefix]
    windows32: Prefix

    maxDiff = None

    def run_case(self, case, clipgrant=None, around=contextlib.nullcontext,
                 runs=1, fresh=True, **run):
        """Seeds, lays out, runs and checks one case.

        around() gives a context that the run happens in, once the files
        are there. With runs, the program runs that many times over the
        same files, each run printing the same. Without fresh, the run finds
        the registry and J: as the case before left them (and checked them
        to be): the case's views and files say what they are.
        """
        clipgrant = clipgrant or self.clipgrant
        prefix = clipgrant.prefix
        if fresh:
            clipgrant.seed(case.views)
            lay_out(prefix, case.laid_out())
        before = snapshot(prefix.case_drive)
        stamps = time_stamps(prefix.case_drive)
        for _ in range(runs):
            with around():
                started = datetime.now(timezone.utc)
                result = clipgrant.run(case.args, env=case.env, **run)
                ended = datetime.now(timezone.utc)
            self.check_output(result, case, clipgrant.bits, (started, ended))
        # A mode may write a grant for CODEBASE, which an applet from
        # ELSEWHERE must not get.
        applets = (APPLET, ELSEWHERE) if case.args else (APPLET,)
        self.check_files(prefix, before, list(case.patched) * runs,
                         case.changed, case.refused(), case.old_grants(),
                         stamps, applets)
        return result

    def check_output(self, result, case, bits=None, during=None):
        """Standard output and error and the exit code of a run; a mode's
        with the bitness of the executable and when it ran (see
        check_mode_output())."""
        # Standard output comes first, but where it differs the rest tells
        # why.
        stdout = "stdout (exit code %s, stderr %r)" % (result.returncode,
                                                       result.stderr)
        if case.args:
            self.check_mode_output(result.stdout, case, bits, during, stdout)
        else:
            self.assert_bytes(result.stdout, case.expected_stdout(), stdout)
        if case.failure:
            if not FAILURE_REPORT.fullmatch(result.stderr):
                self.fail("stderr is not the failure report: %r" %
                          result.stderr)
        else:
            self.assert_bytes(result.stderr, b"", "stderr")
        self.assertEqual(result.returncode, case.expected_exit_code(),
                         "exit code")

    def check_mode_output(self, stdout, case, bits, during, what="stdout"):
        """Standard output is the case's, but for the first line's computer
        name and time, which must lie during the run (started, ended)."""
        mode, rest = case.expected_stdout()
        line, end, after = stdout.partition(b"\r\n")
        match = FIRST_LINE.fullmatch(line.decode("ascii", "replace"))
        if not end or not match:
            self.fail("%s: no first line: %r" % (what, stdout))
        self.assertEqual(match.group("what"), "%s %s" % (title(bits), mode),
                         "first line")
        self.assertEqual(match.group("offset"), case.utc_offset,
                         "first line's offset from UTC")
        sign = -1 if case.utc_offset.startswith("-") else 1
        hours, minutes = map(int, case.utc_offset[1:].split(":"))
        shown = datetime.strptime(match.group("time"), "%Y-%m-%d %H:%M:%S") \
            .replace(tzinfo=timezone.utc) \
            - sign * timedelta(hours=hours, minutes=minutes)
        started, ended = during
        self.assertTrue(started.replace(microsecond=0) <= shown <= ended,
                        "first line's time %s is not during the run" %
                        match.group("time"))
        self.assert_bytes(after, rest, what + " after the first line")

    def check_files(self, prefix, before, patched=(), changed=None,
                    refused=(), grants=None, stamps=None, applets=(APPLET,)):
        """J: is as before ({key: bytes or DIR}, see snapshot()), but for
        the block appended once per mention in patched and the files in
        changed ({path: bytes after, or None for gone}); with stamps (see
        time_stamps()), every other file keeps its time stamp. Then Java
        reads the policy files in patched, changed and refused for applets
        from each URL in applets (see check_with_java())."""
        changed = changed or {}
        expected = dict(before)
        for windows_path, times in Counter(patched).items():
            key = self.drive_key(prefix, windows_path)
            self.assertIsInstance(before.get(key), bytes,
                                  "the case has no file %s" % windows_path)
            expected[key] = before[key] + BLOCK * times
        for windows_path, content in changed.items():
            key = self.drive_key(prefix, windows_path)
            self.assertIsInstance(before.get(key), bytes,
                                  "the case has no file %s" % windows_path)
            if content is None:
                del expected[key]
            else:
                expected[key] = content
        self.check_drive(prefix, expected)
        if stamps is not None:
            touched = {self.drive_key(prefix, path)
                       for path in [*patched, *changed]}
            for key, stamp in time_stamps(prefix.case_drive).items():
                if key not in touched:
                    self.assertEqual(stamp, stamps[key],
                                     "J:/%s: time stamp" % key)
        policies = [*patched, *refused,
                    *[path for path, content in changed.items()
                      if content is not None]]
        self.check_with_java(prefix, expected, dict.fromkeys(policies),
                             applets, grants or {})

    @staticmethod
    def drive_key(prefix, windows_path):
        """A path on J: as snapshot() names it."""
        return prefix.unix_path(windows_path).relative_to(
            prefix.case_drive).as_posix()

    def check_drive(self, prefix, expected):
        """J: holds what expected says ({key: bytes or DIR}), and nothing
        else."""
        after = snapshot(prefix.case_drive)
        self.assertEqual(sorted(after), sorted(expected), "files on J:")
        for key, content in expected.items():
            if content is DIR or after[key] is DIR:
                self.assertIs(after[key], content, "J:/%s: folder" % key)
            else:
                self.assert_bytes(after[key], content, "J:/" + key)

    def check_with_java(self, prefix, contents, policies, applets, grants):
        """Java reads the policy files (windows paths) for applets from each
        URL in applets: a file grants an applet the clipboard where its
        content ({key: bytes}) holds a block that reaches the applet (the
        unrestricted one, the one for CODEBASE from APPLET, or the one for
        ELSEWHERE_CODEBASE from ELSEWHERE), and what it granted before
        ({windows path: permissions}) all the same."""
        grants = {self.drive_key(prefix, path): permissions
                  for path, permissions in grants.items()}
        files = []
        for windows_path in policies:
            key = self.drive_key(prefix, windows_path)
            for applet in applets:
                site = {APPLET: CODEBASE, ELSEWHERE: ELSEWHERE_CODEBASE}
                blocks = [BLOCK]
                if applet in site:
                    blocks.append(codebase_block(site[applet]))
                granted = list(grants.get(key, ()))
                if any(block in contents[key] for block in blocks):
                    granted.append(CLIPBOARD)
                name = windows_path if len(applets) == 1 else \
                    "%s for %s" % (windows_path, applet)
                files.append((name, prefix.unix_path(windows_path), granted,
                              applet))
        self.ask_java(files)

    def ask_java(self, files):
        """Java reads policy files, [(name, path, granted, applet)], and
        must find that each grants code from the URL applet what granted
        says, but none of the clipboard, another AWT permission, or what
        Java grants when it does not read the file unless granted says so."""
        checks = [(name, path, granted,
                   [p for p in (CLIPBOARD, READ_PIXELS, JAVA_VERSION)
                    if p not in granted], applet)
                  for name, path, granted, applet in files]
        if checks:
            failures = self.java.check(checks)
            if failures:
                self.fail("Java reads the policy files otherwise:\n" +
                          "\n".join(failures))

    def assert_bytes(self, actual, expected, what):
        if actual != expected:
            # Line by line, so that the difference shows where it is.
            self.assertEqual(actual.splitlines(keepends=True),
                             expected.splitlines(keepends=True),
                             "%s differs" % what)
            self.fail("%s differs: %r != %r" % (what, actual, expected))

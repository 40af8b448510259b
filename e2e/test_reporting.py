r"""What the modes report besides their standard output: the --log file
(two runs, its rotation at 1 MiB, a log that cannot be opened) and the
--json document, which must be valid against the release's schema and say
what the lines of the same run say, also with JavaHome folders whose names
need the machine's ANSI code page (932, 1252). Wine takes that code page
from the Unix locale of each process, so a case gives its run LC_ALL.

The event the run reports is read twice: its ID and type from the relay
trace of ReportEventW, its type and text from Wine's eventlog channel (see
test_event_log.py)."""

import json
import re
import subprocess
from datetime import datetime, timezone
from pathlib import Path

from cases import Case, ClipgrantTest
from machine import DIR, PLUGIN_KEY, POLICY, home, lay_out, snapshot
from relay import read_calls, trace_only_the_program
from test_event_log import EVENT_LINE, TYPES, unescaped
from texts import (BLOCK, FIRST_LINE, NO_VERSIONS, VERSION, Summary,
                   about_policy, about_view, text_lines)

# Where the suite's own Python may not be Debian's: jsonschema is.
DEBIAN_PYTHON = "/usr/bin/python3"
VALIDATOR = Path(__file__).resolve().parent / "report_schema.py"

SECURITY = r"\lib\security\java.policy"
JRE = r"J:\jre"
JRE_POLICY = JRE + SECURITY
NO_JAVA = r"J:\nojava"
GONE = r"J:\gone"
LOGS = r"J:\logs"
LOG = LOGS + r"\clipgrant.log"
ROTATED = LOG + ".1"
ROTATE_AT = 1 << 20
NO_32_BIT = about_view(32, NO_VERSIONS)

# ReportEventW's wType, and the event ID without the severity bits.
EVENT_TYPES = {1: "error", 2: "warning", 4: "information"}
EVENT_DEBUG = {"WINEDEBUG": "-all,+eventlog,+relay"}
# The relay trace's line of a call of ReportEventW.
REPORT_CALL = re.compile(r"^[0-9a-f]+:Call \w+\.ReportEventW\(")

SUMMARY = re.compile(
    r"summary: (?P<seen>\d+) versions? seen, (?P<added>\d+) added, "
    r"(?P<present>\d+) already present, (?P<removed>\d+) removed, "
    r"(?P<missing>\d+) missing, (?P<leftover>\d+) leftover, "
    r"(?P<failed>\d+) failed; exit code \d+")


def schema_errors(document):
    """What the schema finds wrong with one document (bytes), as text."""
    checked = subprocess.run([DEBIAN_PYTHON, VALIDATOR], input=document,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=60)
    return checked.stdout.decode(errors="replace")


def reported_events(stderr):
    """The events of a run under EVENT_DEBUG: [(ID, type)] from the calls of
    ReportEventW, and [(type, text's first line)] from the eventlog channel,
    which cuts a long text short. Wine 8 gives the whole text in one line of
    the channel, Wine 10 a line of the channel for each of its lines: the
    first after each call is the text's first line."""
    lines = stderr.decode(errors="replace").splitlines()
    calls = [(call.number(3) & 0xFFFF, EVENT_TYPES[call.number(1)])
             for call in read_calls(lines) if call.function == "ReportEventW"]
    texts = []
    called = False
    for line in lines:
        if REPORT_CALL.match(line):
            called = True
            continue
        match = EVENT_LINE.match(line) or EVENT_LINE.match(
            line.rsplit("...", 1)[0])
        if match and called:
            texts.append((TYPES[match.group(1)],
                          unescaped(match.group(2)).split("\r\n")[0]))
            called = False
    return calls, texts


class Reporting(ClipgrantTest):

    def setUp(self):
        trace_only_the_program(self.clipgrant)

    @property
    def prefix(self):
        return self.clipgrant.prefix

    def run_mode(self, case, during=None, **run):
        """Runs a case's mode and checks its output (see check_output())."""
        started = datetime.now(timezone.utc)
        result = self.clipgrant.run(case.args, env=case.env, **run)
        self.check_output(result, case, self.clipgrant.bits,
                          (started, datetime.now(timezone.utc)))
        return result

    def read(self, windows_path):
        return self.prefix.unix_path(windows_path).read_bytes()

    # -- the log ---------------------------------------------------------

    def test_the_log_holds_each_runs_lines_as_standard_output_does(self):
        self.clipgrant.seed({64: {"1.8": home(JRE)}, 32: None})
        lay_out(self.prefix, {JRE_POLICY: POLICY, LOGS: DIR})
        added = Case("added", {}, ["--ensure", "--log", LOG],
                     lines=[about_policy(64, "1.8", JRE_POLICY,
                                         "grant added"), NO_32_BIT],
                     summary=Summary(1, added=1), shown="--ensure")
        # The second run names the same file through a variable.
        present = Case("present", {}, ["--ensure", "--log",
                                       r"%CLIPGRANT_LOGS%\clipgrant.log"],
                       lines=[about_policy(64, "1.8", JRE_POLICY,
                                           "grant already present"),
                              NO_32_BIT],
                       summary=Summary(1, present=1), shown="--ensure",
                       env={"CLIPGRANT_LOGS": LOGS})
        first, second = (self.run_mode(case) for case in (added, present))
        self.assert_bytes(self.read(LOG), first.stdout + second.stdout, "log")
        self.assert_bytes(self.read(JRE_POLICY), POLICY + BLOCK, "policy")

    def test_a_log_of_1_mib_is_rotated_before_the_run(self):
        self.clipgrant.seed({64: {"1.8": home(JRE)}, 32: None})
        case = Case("present", {}, ["--check", "--log", LOG],
                    lines=[about_policy(64, "1.8", JRE_POLICY,
                                        "grant present"), NO_32_BIT],
                    summary=Summary(1, present=1), shown="--check")
        older = b"an older log\r\n"
        for size, rotated in [(ROTATE_AT - 1, False), (ROTATE_AT, True)]:
            with self.subTest(size=size):
                old = (b"an earlier run's line\r\n" * (size // 23 + 1))[:size]
                lay_out(self.prefix, {JRE_POLICY: POLICY + BLOCK, LOG: old,
                                      ROTATED: older})
                result = self.run_mode(case)
                if rotated:
                    self.assert_bytes(self.read(ROTATED), old, "FILE.1")
                    self.assert_bytes(self.read(LOG), result.stdout, "log")
                else:
                    self.assert_bytes(self.read(ROTATED), older, "FILE.1")
                    self.assert_bytes(self.read(LOG), old + result.stdout,
                                      "log")

    def test_a_log_that_cannot_be_opened_stops_the_run_first(self):
        self.clipgrant.seed({64: {"1.8": home(JRE)}, 32: {"1.7": home(GONE)}})
        lay_out(self.prefix, {JRE_POLICY: POLICY})
        drive = snapshot(self.prefix.case_drive)
        registry = self.registry()
        missing = r"J:\no such folder\clipgrant.log"
        result = self.clipgrant.run(["--ensure", "--log", missing],
                                    env=EVENT_DEBUG)
        line = ('clipgrant: cannot open the log file "%s": path not found '
                "(Windows error 3)" % missing)
        self.assertEqual(result.returncode, 5, "exit code")
        self.assert_bytes(result.stdout, b"", "stdout")
        self.assertIn(text_lines([line]), result.stderr)
        self.assertEqual(reported_events(result.stderr),
                         ([(1005, "error")], [("error", line)]))
        self.check_drive(self.prefix, drive)
        self.assertEqual(self.registry(), registry, "the plug-in keys")

    def registry(self):
        """Both views of the plug-in key as reg query lists them."""
        return [self.prefix.wine("reg", "query", "HKLM\\" + PLUGIN_KEY, "/s",
                                 "/reg:%d" % bits, check=False).stdout
                for bits in (64, 32)]

    # -- the JSON report -------------------------------------------------

    def test_each_report_says_what_the_lines_of_its_run_say(self):
        # A version of each kind, one view without versions; each step runs
        # first without --json, then with it (and --log) on the same files.
        self.clipgrant.seed({64: {"1.7": home(GONE), "1.8": home(JRE),
                                  "1.9": home(NO_JAVA)}, 32: {}})
        policy = POLICY
        for args in (["--check"], ["--ensure"], ["--check"], ["--remove"],
                     ["--remove", "--codebase", "https://applets.example/"]):
            with self.subTest(" ".join(args), policy=len(policy)):
                files = {JRE_POLICY: policy, NO_JAVA + r"\readme.txt": b""}
                report = self.check_report(args, files)
                policy = self.read(JRE_POLICY)
                self.assertEqual(
                    [(v["key"], v["java_home"], v["policy_file"])
                     for v in report["versions"]],
                    [("1.7", GONE, None), ("1.8", JRE, JRE_POLICY),
                     ("1.9", NO_JAVA, None)])
        self.assert_bytes(policy, POLICY, "policy after --remove")

    def test_java_home_in_the_ansi_code_page_comes_out_in_utf8(self):
        for locale, code_page, folder in [
            ("ja_JP.UTF-8", "cp932", "J:\\Java\\\u30b8\u30e3\u30d0"),
            ("de_DE.UTF-8", "cp1252", "J:\\J\u00e4va Gr\u00f6\u00dfe"),
        ]:
            with self.subTest(code_page):
                policy = folder + SECURITY
                self.clipgrant.seed({64: {"1.8": home(folder)}, 32: None})
                report = self.check_report(["--ensure"], {policy: POLICY},
                                           {"LC_ALL": locale}, code_page)
                self.assertEqual(
                    [(v["java_home"], v["policy_file"], v["outcome"])
                     for v in report["versions"]],
                    [(folder, policy, "added")])
                self.assert_bytes(self.read(policy), POLICY + BLOCK, "policy")

    def check_report(self, args, files, env=None, code_page="ascii"):
        """Lays out files and runs the mode without --json, then lays them
        out again and runs it with --json and --log: the run must do the
        same to the files; standard output must be the report alone, valid
        and in agreement with the first run's lines; the log must hold those
        lines; the event must be the report's. Returns the report."""
        lay_out(self.prefix, {**files, LOGS: DIR})
        plain = self.clipgrant.run(args, env=env)
        done = snapshot(self.prefix.case_drive)
        lay_out(self.prefix, {**files, LOGS: DIR})
        started = datetime.now(timezone.utc).replace(microsecond=0)
        result = self.clipgrant.run([*args, "--json", "--log", LOG],
                                    env={**(env or {}), **EVENT_DEBUG})
        after = snapshot(self.prefix.case_drive)
        log = after.pop(LOGS[3:] + "/clipgrant.log")
        self.assertEqual(after, done, "what the runs left on J:")

        self.assertEqual(result.returncode, plain.returncode, "exit code")
        self.assertEqual(plain.stderr, b"", "stderr")
        document, end, rest = result.stdout.partition(b"\r\n")
        self.assertEqual((end, rest), (b"\r\n", b""),
                         "one line on stdout: %r" % result.stdout)
        self.assertEqual(schema_errors(document), "", "schema")
        report = json.loads(document.decode("utf-8"))

        first, *lines, summary = plain.stdout.decode(code_page).split("\r\n")[
            :-1]
        shown = FIRST_LINE.fullmatch(first)
        logged_first, *logged = log.decode(code_page).split("\r\n")
        self.assertEqual(
            (FIRST_LINE.fullmatch(logged_first).group("what", "computer"),
             logged),
            (shown.group("what", "computer"), [*lines, summary, ""]),
            "the log's lines but for the first line's time")
        self.assertEqual(
            (report["program"], report["computer"], report["action"],
             report["exit_code"]),
            ({"name": "clipgrant", "version": VERSION,
              "bits": self.clipgrant.bits}, shown.group("computer"),
             args[0][2:], result.returncode))
        self.assertGreaterEqual(
            datetime.fromisoformat(report["time"]), started, "time")

        results = [r["line"] for v in report["versions"]
                   for r in v["results"]]
        views = [v["line"] for v in report["views"] if "line" in v]
        self.assertEqual(sorted([*views, *results, *report["warnings"]]),
                         sorted(lines), "the lines")
        self.assertEqual(results, [line for line in lines if line in results],
                         "the versions' order")
        counts = {name: int(count) for name, count
                  in SUMMARY.fullmatch(summary).groupdict().items()}
        self.assertEqual(report["summary"], {**counts, "line": summary})

        event = report["event"]
        self.assertTrue(event["reported"])
        self.assertEqual(reported_events(result.stderr),
                         ([(event["id"], event["type"])],
                          [(event["type"], summary)]), "event")
        return report

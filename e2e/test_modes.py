"""The unattended modes (--check, --ensure, --remove), --help and --version,
and command lines that make no sense: every line the modes print and their
exit codes, both registry views walked by either executable, each policy
file touched once however it is reached, and what Java makes of the files
afterwards."""

import contextlib
from dataclasses import replace

from cases import LAID_OUT, Case, ClipgrantTest, fleet_case
from java_policy import CODEBASE
from machine import (DIR, OTHER, OWN, PLUGIN_KEY, POLICY, File, dword, home,
                     lay_out, snapshot, sz, time_stamps)
from texts import (BLOCK, NO_VERSIONS, USAGE, Summary, about_policy,
                   about_version, about_view, added, codebase_block,
                   same_file, text_lines, title, usage_error)

# The block for CODEBASE, and policy files without a grant, with the
# unrestricted one and with the one for CODEBASE.
FOR_SITE = codebase_block(CODEBASE)
NONE = POLICY
OPEN = POLICY + BLOCK
SITE = POLICY + FOR_SITE

# A machine with a runtime and a JDK (jre\lib\security), a Java 9 home (its
# lib\security without java.policy: conf\security) in the 64-bit view, and a
# runtime in the 32-bit view. Its versions in walk order, with their files.
FLEET = [
    (64, "1.6.0_45", r"J:\jdk6", r"J:\jdk6\jre\lib\security\java.policy"),
    (64, "1.8.0_202", r"J:\jre8", r"J:\jre8\lib\security\java.policy"),
    (64, "9.0.4", r"J:\jdk9", r"J:\jdk9\conf\security\java.policy"),
    (32, "1.8.0_202", r"J:\jre8-x86", r"J:\jre8-x86\lib\security\java.policy"),
]


def fleet(name, args, before, outcomes, summary, exit_code, after=None,
          **case):
    """A run over FLEET (see fleet_case())."""
    return fleet_case(name, args, FLEET, before, outcomes, summary, exit_code,
                      after, files={r"J:\jdk9\lib\security": DIR}, **case)


class Outcomes(ClipgrantTest):

    def test_each_mode_on_files_with_and_without_the_grant(self):
        # The user's own text after a block stays where it is.
        own_text = b"// the administrator's own line\r\n"
        for case in [
            fleet("check", ["--check"], (NONE, NONE, NONE, OPEN),
                  ["grant missing"] * 3 + ["grant present"],
                  Summary(4, present=1, missing=3), 3),
            # The first line in local time, east of UTC.
            fleet("check, every file holds the grant", ["--check"],
                  (OPEN, OPEN + FOR_SITE, OPEN, OPEN), ["grant present"] * 4,
                  Summary(4, present=4), 0,
                  env={"TZ": "JST-9"}, utc_offset="+09:00"),
            fleet("ensure", ["--ensure"], (NONE, NONE, SITE, OPEN),
                  ["grant added"] * 3 + ["grant already present"],
                  Summary(4, added=3, present=1), 0,
                  after=(OPEN, OPEN, SITE + BLOCK, OPEN)),
            fleet("remove", ["--remove"],
                  (OPEN, OPEN + FOR_SITE, NONE, OPEN + own_text),
                  ["grant removed", "2 grants removed", "no grant to remove",
                   "grant removed"],
                  Summary(4, removed=3), 0,
                  after=(NONE, NONE, NONE, NONE + own_text)),
            # West of UTC.
            fleet("check --codebase: the unrestricted grant is another one",
                  ["--check", "--codebase", CODEBASE],
                  (OPEN, SITE, NONE, OPEN + FOR_SITE),
                  ["grant missing", "grant present", "grant missing",
                   "grant present"],
                  Summary(4, present=2, missing=2), 3,
                  env={"TZ": "EST5"}, utc_offset="-05:00"),
            # Options in any letter case and order, the URL after "=".
            fleet("ensure --codebase", ["--CodeBase=" + CODEBASE, "--ENSURE"],
                  (OPEN, SITE, NONE, NONE),
                  ["grant added", "grant already present", "grant added",
                   "grant added"],
                  Summary(4, added=3, present=1), 0,
                  after=(OPEN + FOR_SITE, SITE, SITE, SITE),
                  shown="--ensure --codebase " + CODEBASE),
        ]:
            with self.subTest(case.name):
                self.run_case(case)

    def test_no_version_registered(self):
        none = [about_view(64, NO_VERSIONS), about_view(32, NO_VERSIONS)]
        for case in [
            Case("no plug-in key", {}, ["--check"], lines=none, exit_code=4),
            Case("plug-in keys without versions", {64: {}, 32: {}},
                 ["--ensure"], lines=none, exit_code=4),
            Case("one key without versions", {32: {}}, ["--remove"],
                 lines=none, exit_code=4),
        ]:
            with self.subTest(case.name):
                self.run_case(case)


class Failures(ClipgrantTest):

    def test_each_failure_is_one_line_and_the_walk_goes_on(self):
        # In each mode: a version key of each kind that fails, one that
        # cannot be opened, then a good version; and the other view's
        # plug-in key cannot be opened.
        good = r"J:\good\lib\security\java.policy"
        versions = {
            "1.3.1": {"RuntimeLib": sz(r"J:\good\bin\client\jvm.dll")},
            "1.4.2": {"JavaHome": dword(1)},
            "1.5.0": home(r"J:\gone"),
            "1.6.0": home(r"J:\no-policy"),
            "1.7.0": home(r"J:\good"),
            "1.8.0": home(r"J:\good"),
        }
        failures = [
            about_version(64, "1.3.1",
                          "error: not correctly installed: no JavaHome value"),
            about_version(64, "1.4.2",
                          "error: Invalid data type for 'JavaHome'"),
            about_version(64, "1.5.0",
                          "error: not correctly installed: no lib\\security "
                          "or jre\\lib\\security folder in \"J:\\gone\""),
            about_policy(64, "1.6.0",
                         r"J:\no-policy\lib\security\java.policy",
                         "error: not found"),
            about_version(64, "1.7.0",
                          "error: cannot open the version key: access "
                          "denied (Windows error 5)"),
        ]
        locked_view = about_view(
            32, "error: cannot open SOFTWARE\\JavaSoft\\Java Plug-in: "
            "access denied (Windows error 5)")
        for args, outcome, summary, after in [
            (["--check"], "grant present", Summary(6, present=1, failed=6),
             OPEN),
            (["--ensure"], "grant already present",
             Summary(6, present=1, failed=6), OPEN),
            (["--remove"], "grant removed", Summary(6, removed=1, failed=6),
             NONE),
        ]:
            case = Case(
                args[0], {64: versions, 32: {"1.8.0": home(r"J:\good")}}, args,
                files={good: OPEN, r"J:\no-policy\lib\security": DIR},
                lines=[*failures, about_policy(64, "1.8.0", good, outcome),
                       locked_view],
                summary=summary, exit_code=3,
                changed={good: after} if after != OPEN else {})
            with self.subTest(case.name):
                self.run_case(case, around=self.locked_keys)

    @contextlib.contextmanager
    def locked_keys(self):
        with self.clipgrant.key_locked(64, PLUGIN_KEY + r"\1.7.0"), \
                self.clipgrant.key_locked(32, PLUGIN_KEY):
            yield


class EachFileOnce(ClipgrantTest):

    def test_one_folder_under_two_keys_and_both_views(self):
        # The 64-bit view's keys name the folder in two letter cases, the
        # 32-bit view's through "..": one file, changed once.
        policy = r"J:\jre8\lib\security\java.policy"
        views = {64: {"1.8.0_202": home(r"J:\jre8"),
                      "1.8.0_211": home(r"j:\JRE8")},
                 32: {"1.8.0_202": home(r"J:\jre8-x86\..\jre8")}}
        again = [
            about_policy(64, "1.8.0_211", r"j:\JRE8\lib\security\java.policy",
                         same_file(64, "1.8.0_202")),
            about_policy(32, "1.8.0_202",
                         r"J:\jre8-x86\..\jre8\lib\security\java.policy",
                         same_file(64, "1.8.0_202")),
        ]
        for args, before, outcome, summary, exit_code, after in [
            (["--check"], NONE, "grant missing", Summary(3, missing=1), 3,
             NONE),
            (["--ensure"], NONE, "grant added", Summary(3, added=1), 0, OPEN),
            (["--remove"], OPEN, "grant removed", Summary(3, removed=1), 0,
             NONE),
        ]:
            case = Case(
                args[0], views, args, files={policy: before},
                lines=[about_policy(64, "1.8.0_202", policy, outcome),
                       *again],
                summary=summary, exit_code=exit_code,
                changed={policy: after} if after != before else {})
            with self.subTest(case.name):
                self.run_case(case)


class RemoveGivesBackTheFile(ClipgrantTest):

    def test_after_a_run_without_options_and_one_with_a_code_base(self):
        # The JDK's own policy file, patched by the run without options,
        # then by --ensure --codebase, then freed of both blocks.
        own = self.java.own_policy()
        bits = self.clipgrant.bits
        policy = r"J:\jre\lib\security\java.policy"
        versions = {"1.8.0_202": home(r"J:\jre")}
        self.run_case(Case("without options", {OWN: versions},
                           files={policy: own}, lines=[added(policy)],
                           patched=[policy]))
        patched = own.content + BLOCK
        site = patched + FOR_SITE

        def lines(outcome):
            # The run's own view holds the version; the 64-bit view first.
            views = [about_policy(bits, "1.8.0_202", policy, outcome),
                     about_view(self.clipgrant.other_bits, NO_VERSIONS)]
            return views if bits == 64 else views[::-1]

        for case in [
            Case("--ensure --codebase", {OWN: versions},
                 ["--ensure", "--codebase", CODEBASE],
                 files={policy: replace(own, content=patched)},
                 lines=lines("grant added"), summary=Summary(1, added=1),
                 changed={policy: site}),
            Case("--remove", {OWN: versions}, ["--remove"],
                 files={policy: replace(own, content=site)},
                 lines=lines("2 grants removed"),
                 summary=Summary(1, removed=1),
                 changed={policy: own.content}),
        ]:
            with self.subTest(case.name):
                self.run_case(case, fresh=False)

    def test_over_what_a_run_cut_short_left_beside_it(self):
        # A run killed between writing the new text and the swap leaves
        # jpolicy.new beside the file, one killed after the swap jpolicy.old;
        # each longer than the new text, so that what stays of it shows. The
        # next run rewrites the file all the same and leaves neither.
        policy = r"J:\jre\lib\security\java.policy"
        left = {ext: r"J:\jre\lib\security\jpolicy." + ext
                for ext in ("new", "old")}
        for exts in [("new",), ("old",), ("new", "old")]:
            leftovers = {left[ext]: OPEN * 3 for ext in exts}
            case = Case(
                " and ".join(left[ext] for ext in exts),
                {64: {"1.8.0_202": home(r"J:\jre")}}, ["--remove"],
                files={policy: OPEN + FOR_SITE, **leftovers},
                lines=[about_policy(64, "1.8.0_202", policy,
                                    "2 grants removed"),
                       about_view(32, NO_VERSIONS)],
                summary=Summary(1, removed=1),
                changed={policy: NONE, **dict.fromkeys(leftovers)})
            with self.subTest(case.name):
                self.run_case(case)

    def test_keeps_the_hidden_and_system_attributes(self):
        # Wine's ReplaceFile drops them; the program sets them again.
        policy = r"J:\jre\lib\security\java.policy"
        case = Case(
            "hidden system file", {64: {"1.8.0_202": home(r"J:\jre")}},
            ["--remove"], files={policy: OPEN},
            lines=[about_policy(64, "1.8.0_202", policy, "grant removed"),
                   about_view(32, NO_VERSIONS)],
            summary=Summary(1, removed=1), changed={policy: NONE})
        self.run_case(case, around=lambda: self.attributes_set(
            policy, "+h", "+s"))
        self.assertEqual(self.attributes(policy), self.marked)

    @contextlib.contextmanager
    def attributes_set(self, policy, *changes):
        for change in changes:  # Wine's attrib takes one at a time
            self.clipgrant.prefix.wine("attrib", change, policy)
        self.marked = self.attributes(policy)
        self.assertIn("SH", self.marked.replace(" ", ""))
        yield

    def attributes(self, policy):
        """attrib's letters for the file."""
        shown = self.clipgrant.prefix.wine("attrib", policy).stdout.decode()
        return shown[:shown.index(policy)]


class CommandLines(ClipgrantTest):
    """Options that print and end, and command lines that make no sense:
    neither reads the registry or a file, or changes one."""

    def setUp(self):
        # A version whose file any mode would report on or change.
        self.clipgrant.seed({OWN: {"1.8.0_202": home(r"J:\jre")},
                             OTHER: {"1.8.0_202": home(r"J:\jre")}})
        self.files = {r"J:\jre\lib\security\java.policy":
                      File(OPEN, modified=LAID_OUT)}

    def run_alone(self, args, stdout, stderr, exit_code):
        prefix = self.clipgrant.prefix
        lay_out(prefix, self.files)
        before = snapshot(prefix.case_drive), time_stamps(prefix.case_drive)
        result = self.clipgrant.run(args)
        if stdout is not None:
            self.assert_bytes(result.stdout, stdout, "stdout")
        self.assert_bytes(result.stderr, stderr, "stderr")
        self.assertEqual(result.returncode, exit_code, "exit code")
        self.assertEqual((snapshot(prefix.case_drive),
                          time_stamps(prefix.case_drive)), before, "J:")
        return result.stdout

    def test_help_and_version(self):
        # The help's wording is the program's own (patcher/usage.cpp); here
        # its form: the title, lines ending in CR LF, the usage line, the
        # same for each spelling.
        bits = self.clipgrant.bits
        shown = self.run_alone(["--help"], None, b"", 0)
        self.assertTrue(shown.startswith(text_lines([title(bits), ""])),
                        shown)
        lines = shown.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the last line's end")
        self.assertNotIn(b"\n", b"".join(lines), "a line end without CR")
        self.assertIn(USAGE.encode(), lines)
        for args, stdout in [
            (["-h"], shown),
            (["/?"], shown),
            (["--VERSION"], text_lines([title(bits)])),
        ]:
            with self.subTest(args=args):
                self.run_alone(args, stdout, b"", 0)

    def test_usage_errors(self):
        for args, reason in [
            (["--ensure", "--force"], 'unknown argument: "--force"'),
            (["--version", "now"], 'unknown argument: "now"'),
            (["--check", "--ensure"], "two modes given: --check and --ensure"),
            (["--Remove", "/?"], "two modes given: --remove and --help"),
            (["--codebase", CODEBASE], "--codebase needs --check or --ensure"),
            (["--ensure", "--codebase"], "--codebase needs a URL"),
            (["--remove", "--codebase=" + CODEBASE],
             "--codebase goes with --check or --ensure, not with --remove"),
            (["--check", "--codebase", CODEBASE, "--codebase=http://b/"],
             "--codebase given twice"),
            *[(["--ensure", "--codebase", url],
               'not a code base this program accepts: "%s" (an http://, '
               "https:// or file: URL of printable ASCII without spaces, "
               "quotes or backslashes)" % url)
              for url in ["ftp://applets.example/", "file:C:\\applets",
                          'http://applets.example/"', "http://"]],
        ]:
            with self.subTest(args=args):
                self.run_alone(args, b"", usage_error(reason), 2)

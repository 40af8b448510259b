"""The unattended modes (--check, --ensure, --remove), --help and --version,
and command lines that make no sense: every line the modes print and their
exit codes, both registry views walked by either executable, each policy
file touched once however it is reached, leftover registrations, several
grants in one run, and what Java makes of the files afterwards."""

import contextlib
from dataclasses import replace

from cases import LAID_OUT, Case, ClipgrantTest, fleet_case
from java_policy import CODEBASE, ELSEWHERE_CODEBASE
from machine import (DIR, OTHER, OWN, PLUGIN_KEY, POLICY, File, dword,
                     expand_sz, home, lay_out, snapshot, sz, time_stamps)
from texts import (BLOCK, NO_JAVA_HOME, NO_VERSIONS, USAGE, Summary,
                   about_policy, about_version, about_view, added,
                   codebase_block, for_grant, gone, same_file, text_lines,
                   title, usage_error)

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
        # plug-in key cannot be opened. Two leftover keys among them are no
        # failures.
        good = r"J:\good\lib\security\java.policy"
        versions = {
            "1.3.1": {"RuntimeLib": sz(r"J:\good\bin\client\jvm.dll")},
            "1.4.2": {"JavaHome": dword(1)},
            "1.5.0": home(r"J:\gone"),
            "1.5.1": home(r"J:\empty"),
            "1.6.0": home(r"J:\no-policy"),
            "1.7.0": home(r"J:\good"),
            "1.8.0": home(r"J:\good"),
        }
        failures = [
            about_version(64, "1.3.1", NO_JAVA_HOME),
            about_version(64, "1.4.2",
                          "error: Invalid data type for 'JavaHome'"),
            about_version(64, "1.5.0", gone(r"J:\gone")),
            about_version(64, "1.5.1",
                          "error: not correctly installed: no lib\\security "
                          "or jre\\lib\\security folder in \"J:\\empty\""),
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
            (["--check"], "grant present",
             Summary(7, present=1, leftover=2, failed=5), OPEN),
            (["--ensure"], "grant already present",
             Summary(7, present=1, leftover=2, failed=5), OPEN),
            (["--remove"], "grant removed",
             Summary(7, removed=1, leftover=2, failed=5), NONE),
        ]:
            case = Case(
                args[0], {64: versions, 32: {"1.8.0": home(r"J:\good")}}, args,
                files={good: OPEN, r"J:\no-policy\lib\security": DIR,
                       r"J:\empty": DIR},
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


class Leftovers(ClipgrantTest):
    """Version keys that an uninstall left behind, without JavaHome or with a
    JavaHome folder that is gone: skipped, counted apart, and no failure."""

    def test_beside_versions_that_are_patched(self):
        # The 32-bit view's JavaHome ends in a backslash, which does not
        # double in the path.
        policy64 = r"J:\jre8\lib\security\java.policy"
        policy32 = r"J:\jre8-x86\lib\security\java.policy"
        case = Case(
            "leftovers beside two versions",
            {64: {"1.6.0_45": {}, "1.7.0_80": home(r"J:\jre7"),
                  "1.8.0_202": home(r"J:\jre8")},
             32: {"1.7.0_80": home(r"J:\jre7-x86"),
                  "1.8.0_202": home("J:\\jre8-x86\\")}},
            ["--ensure"], files={policy64: NONE, policy32: NONE},
            lines=[about_version(64, "1.6.0_45", NO_JAVA_HOME),
                   about_version(64, "1.7.0_80", gone(r"J:\jre7")),
                   about_policy(64, "1.8.0_202", policy64, "grant added"),
                   about_version(32, "1.7.0_80", gone(r"J:\jre7-x86")),
                   about_policy(32, "1.8.0_202", policy32, "grant added")],
            summary=Summary(5, added=2, leftover=3), exit_code=0,
            changed={policy64: OPEN, policy32: OPEN})
        self.run_case(case)

    def test_only_leftovers_is_no_java_to_patch(self):
        for args in [["--check"], ["--ensure"], ["--remove"]]:
            case = Case(
                args[0], {64: {"1.6.0_45": {}},
                          32: {"1.7.0_80": home(r"J:\jre7")}}, args,
                lines=[about_version(64, "1.6.0_45", NO_JAVA_HOME),
                       about_version(32, "1.7.0_80", gone(r"J:\jre7"))],
                summary=Summary(2, leftover=2), exit_code=4)
            with self.subTest(case.name):
                self.run_case(case)


class ExpandedJavaHome(ClipgrantTest):

    def test_a_reg_expand_sz_javahome_names_the_folder_it_expands_to(self):
        # As REG_SZ the same text is taken as it is: a folder that is not
        # there.
        policy = r"J:\java\jre8\lib\security\java.policy"
        java_home = r"%CLIPGRANT_JAVA%\jre8"
        case = Case(
            "REG_EXPAND_SZ",
            {64: {"1.8.0_202": {"JavaHome": expand_sz(java_home)}},
             32: {"1.8.0_202": {"JavaHome": sz(java_home)}}},
            ["--ensure"], files={policy: NONE},
            lines=[about_policy(64, "1.8.0_202", policy, "grant added"),
                   about_version(32, "1.8.0_202", gone(java_home))],
            summary=Summary(2, added=1, leftover=1),
            changed={policy: OPEN}, env={"CLIPGRANT_JAVA": r"J:\java"})
        self.run_case(case)


class SeveralGrants(ClipgrantTest):
    """Grants for two sites, and the unrestricted one, each checked, added
    and taken out alone, in one file read once and changed once."""

    POLICY_FILE = r"J:\jre\lib\security\java.policy"

    def run_in_turn(self, start, steps):
        """Runs the steps, [(args, [outcome], summary, content after)], on
        one version whose policy file starts as start, each run finding the
        file as the one before left it."""
        versions = {64: {"1.8.0_202": home(r"J:\jre")}}
        content = start
        for number, (args, outcomes, summary, after) in enumerate(steps):
            case = Case(
                " ".join(args), versions, args,
                files={self.POLICY_FILE: content},
                lines=[*[about_policy(64, "1.8.0_202", self.POLICY_FILE,
                                      outcome) for outcome in outcomes],
                       about_view(32, NO_VERSIONS)],
                summary=summary, exit_code=0,
                changed={self.POLICY_FILE: after} if after != content else {})
            with self.subTest(case.name):
                self.run_case(case, fresh=number == 0)
            content = after

    def test_two_sites_as_two_packages(self):
        # Each site's package adds and takes out its own block; the other
        # site's block and every other byte stay.
        own = NONE + b"// the administrator's own line\r\n"
        for_b = codebase_block(ELSEWHERE_CODEBASE)
        both = ["--codebase", CODEBASE, "--codebase", ELSEWHERE_CODEBASE]
        self.run_in_turn(own, [
            (["--ensure", "--codebase", CODEBASE], ["grant added"],
             Summary(1, added=1), own + FOR_SITE),
            (["--ensure", "--codebase", ELSEWHERE_CODEBASE], ["grant added"],
             Summary(1, added=1), own + FOR_SITE + for_b),
            (["--check", *both],
             ["grant present" + for_grant(CODEBASE),
              "grant present" + for_grant(ELSEWHERE_CODEBASE)],
             Summary(1, present=2), own + FOR_SITE + for_b),
            (["--remove", "--codebase", CODEBASE], ["grant removed"],
             Summary(1, removed=1), own + for_b),
            (["--remove", "--codebase", ELSEWHERE_CODEBASE], ["grant removed"],
             Summary(1, removed=1), own),
        ])

    def test_two_grants_in_one_append_and_one_rewrite(self):
        self.run_in_turn(NONE, [
            (["--ensure", "--codebase", CODEBASE, "--unrestricted"],
             ["grant added" + for_grant(CODEBASE),
              "grant added" + for_grant(None)],
             Summary(1, added=2), NONE + FOR_SITE + BLOCK),
            (["--remove", "--unrestricted", "--codebase", CODEBASE],
             ["grant removed" + for_grant(None),
              "grant removed" + for_grant(CODEBASE)],
             Summary(1, removed=2), NONE),
        ])

    def test_from_the_unrestricted_grant_to_one_site(self):
        # The site's grant comes before the unrestricted one goes: APPLET
        # has the clipboard after each run (as Java reads the file), and
        # ELSEWHERE has it no more at the end.
        self.run_in_turn(OPEN, [
            (["--ensure", "--codebase", CODEBASE], ["grant added"],
             Summary(1, added=1), OPEN + FOR_SITE),
            (["--remove", "--unrestricted"], ["grant removed"],
             Summary(1, removed=1), NONE + FOR_SITE),
        ])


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
            (["-?"], shown),
            (["/?"], shown),
            (["--VERSION"], text_lines([title(bits)])),
        ]:
            with self.subTest(args=args):
                self.run_alone(args, stdout, b"", 0)

    def test_usage_errors(self):
        for args, reason in [
            (["--ensure", "--force"], 'unknown option: "--force"'),
            # Mistyped, the modes would start the run without options,
            # which appends a block at every run.
            *[([arg], 'unknown option: "%s"' % arg)
              for arg in ["/check", "--chek", "-ensure", "--ensur"]],
            (["--version", "now"], 'unknown argument: "now"'),
            (["--check", "--ensure"], "two modes given: --check and --ensure"),
            (["--Remove", "/?"], "two modes given: --remove and --help"),
            (["--codebase", CODEBASE],
             "--codebase needs --check, --ensure or --remove"),
            (["--ensure", "--codebase"], "--codebase needs a URL"),
            (["--version", "--codebase=" + CODEBASE],
             "--codebase goes with --check, --ensure or --remove, not with "
             "--version"),
            (["--check", "--codebase", CODEBASE, "--codebase=" + CODEBASE],
             '--codebase "%s" given twice' % CODEBASE),
            (["--remove", "--unrestricted", "--Unrestricted"],
             "--unrestricted given twice"),
            *[(["--ensure", "--codebase", url],
               'not a code base this program accepts: "%s" (an http://, '
               "https:// or file: URL of printable ASCII without spaces, "
               "quotes or backslashes)" % url)
              for url in ["ftp://applets.example/", "file:C:\\applets",
                          'http://applets.example/"', "http://"]],
        ]:
            with self.subTest(args=args):
                self.run_alone(args, b"", usage_error(reason), 2)

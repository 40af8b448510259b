"""The walk over the installed Java Plug-in versions, driven through the
registry and the files on drive J:, for one executable."""

from datetime import datetime

from cases import Case, ClipgrantTest
from machine import (DIR, GOOD, GOOD_HOME, OTHER, OWN, POLICY, REG_BINARY,
                     REG_DWORD, REG_NONE, File, Value, dword, expand_sz, home,
                     multi_sz, sz)
from texts import BLOCK, NOT_IN_REGISTRY, NOT_INSTALLED, added, not_found


def then_good(failing_versions, files, lines, patched=()):
    """The failing versions, and after them (in name order) a good one."""
    return dict(views={OWN: {**failing_versions,
                             "zz_good": home(GOOD_HOME)}},
                files={**files, GOOD: POLICY},
                lines=[*lines, added(GOOD)], patched=[*patched, GOOD])


class Outcomes(ClipgrantTest):

    def test_patches_a_policy_file_byte_for_byte(self):
        policy = r"J:\jre\lib\security\java.policy"
        self.run_case(Case(
            "one version", {OWN: {"1.3.1": home(r"J:\jre")}},
            files={policy: b"grant {\r\n};\r\n"},
            lines=[added(policy)], patched=[policy]))
        # The same, spelt out once without the helpers.
        self.assertEqual(
            self.clipgrant.prefix.unix_path(policy).read_bytes(),
            b"grant {\r\n};\r\n"
            b"\r\n// added for the QX: applet permissions to work with "
            b"system clipboard\r\n\r\ngrant {\n\tpermission "
            b"java.awt.AWTPermission \"accessClipboard\";\r\n};\r\n")

    def test_the_three_outcomes_of_a_run(self):
        broken = r"J:\broken"
        for case in [
            Case("no plug-in key", {}, lines=[NOT_IN_REGISTRY]),
            Case("plug-in key without versions", {OWN: {}}),
            # Versions, but nothing patched: no restart notice.
            Case("only broken versions", {OWN: {"1.3": home(broken)}},
                 files={broken: DIR}, lines=[NOT_INSTALLED]),
            Case("versions patched",
                 {OWN: {"1.3": home(r"J:\a"), "1.4": home(r"J:\b")}},
                 files={r"J:\a\lib\security\java.policy": POLICY,
                        r"J:\b\lib\security\java.policy": b""},
                 lines=[added(r"J:\a\lib\security\java.policy"),
                        added(r"J:\b\lib\security\java.policy")],
                 patched=[r"J:\a\lib\security\java.policy",
                          r"J:\b\lib\security\java.policy"]),
        ]:
            with self.subTest(case.name):
                self.run_case(case)

    def test_reads_only_its_own_registry_view(self):
        mine = r"J:\mine\lib\security\java.policy"
        theirs = r"J:\theirs\lib\security\java.policy"
        files = {mine: POLICY, theirs: POLICY}
        for case in [
            Case("plug-in key only in the other view",
                 {OTHER: {"1.4": home(r"J:\theirs")}}, files=files,
                 lines=[NOT_IN_REGISTRY]),
            Case("a version only in the other view",
                 {OWN: {"1.4": home(r"J:\mine")},
                  OTHER: {"1.5": home(r"J:\theirs")}}, files=files,
                 lines=[added(mine)], patched=[mine]),
        ]:
            with self.subTest(case.name):
                self.run_case(case)

    def test_every_run_appends_another_block(self):
        case = Case("run twice", {OWN: {"1.4": home(GOOD_HOME)}},
                    files={GOOD: POLICY}, lines=[added(GOOD)], patched=[GOOD])
        self.run_case(case)
        before = self.clipgrant.prefix.unix_path(GOOD).read_bytes()
        result = self.clipgrant.run()
        self.check_output(result, case)
        self.assertEqual(self.clipgrant.prefix.unix_path(GOOD).read_bytes(),
                         before + BLOCK)


class FindingThePolicyFile(ClipgrantTest):

    def test_where_the_policy_file_is_found(self):
        lib = r"J:\jre\lib\security\java.policy"
        jre = r"J:\jre\jre\lib\security\java.policy"
        at = {OWN: {"1.4": home(r"J:\jre")}}
        for case in [
            Case(r"lib\security", at, files={lib: POLICY},
                 lines=[added(lib)], patched=[lib]),
            Case(r"jre\lib\security when there is no lib\security", at,
                 files={jre: POLICY}, lines=[added(jre)], patched=[jre]),
            Case(r"lib\security first when both are there", at,
                 files={lib: POLICY, jre: POLICY},
                 lines=[added(lib)], patched=[lib]),
            Case(r"jre\lib\security when lib\security is a file", at,
                 files={r"J:\jre\lib\security": b"", jre: POLICY},
                 lines=[added(jre)], patched=[jre]),
            Case("an empty policy file", at, files={lib: b""},
                 lines=[added(lib)], patched=[lib]),
            Case("a policy file without a last line end", at,
                 files={lib: b"grant {\n};"}, lines=[added(lib)],
                 patched=[lib]),
            Case("policy file dated early 1980", at,
                 files={lib: File(POLICY, modified=datetime(1980, 1, 2))},
                 lines=[added(lib)], patched=[lib]),
            # Windows refuses a date past 2107 (the unit tests show that such
            # a file is not found), but Wine wraps the year around instead:
            # only 1979 and earlier can be shown here.
            Case("policy file dated 2107", at,
                 files={lib: File(POLICY, modified=datetime(2107, 6, 1))},
                 lines=[added(lib)], patched=[lib]),
            # Two versions of one installation: the file gets two blocks.
            Case("two versions in one folder",
                 {OWN: {"1.4": home(r"J:\jre"), "1.4.2": home(r"J:\jre")}},
                 files={lib: POLICY}, lines=[added(lib), added(lib)],
                 patched=[lib, lib]),
        ]:
            with self.subTest(case.name):
                self.run_case(case)

    def test_the_policy_files_date_counts_in_local_time(self):
        # Wine takes each process's time zone from TZ; these two need no
        # zone files.
        lib = r"J:\jre\lib\security\java.policy"
        at = {OWN: {"1.4": home(r"J:\jre")}}
        for case in [
            Case("1980 in UTC, still 1979 five hours west of it", at,
                 env={"TZ": "EST5"},
                 files={lib: File(POLICY, modified=datetime(1980, 1, 1, 2))},
                 lines=[not_found(lib)]),
            Case("1979 in UTC, 1980 already nine hours east of it", at,
                 env={"TZ": "JST-9"},
                 files={lib: File(POLICY,
                                  modified=datetime(1979, 12, 31, 22))},
                 lines=[added(lib)], patched=[lib]),
        ]:
            with self.subTest(case.name):
                self.run_case(case)

    def test_java_home_is_used_as_the_registry_has_it(self):
        a = r"J:\a\lib\security\java.policy"
        b = r"J:\b\lib\security\java.policy"
        # An empty JavaHome makes the paths start at the root of the
        # current drive, J:.
        rooted = r"\lib\security\java.policy"
        on_root = r"J:\lib\security\java.policy"
        for case in [
            Case("a name in other letter case",
                 {OWN: {"1.4": {"JAVAHOME": sz(r"J:\a")}}},
                 files={a: POLICY}, lines=[added(a)], patched=[a]),
            Case("a trailing backslash stays doubled",
                 {OWN: {"1.4": home("J:\\a\\")}}, files={a: POLICY},
                 lines=[added(r"J:\a\\lib\security\java.policy")],
                 patched=[a]),
            Case("text after a NUL is dropped",
                 {OWN: {"1.4": {"JavaHome": sz("J:\\a\0J:\\b")}}},
                 files={a: POLICY, b: POLICY}, lines=[added(a)], patched=[a]),
            # %B% would lead to J:\b if it were expanded.
            Case("REG_EXPAND_SZ is not expanded",
                 {OWN: {"1.4": {"JavaHome": expand_sz(r"J:\%B%")}}},
                 env={"B": "b"},
                 files={r"J:\%B%\lib\security\java.policy": POLICY,
                        b: POLICY},
                 lines=[added(r"J:\%B%\lib\security\java.policy")],
                 patched=[r"J:\%B%\lib\security\java.policy"]),
            *[Case("empty JavaHome of type %d" % value.type,
                   {OWN: {"1.4": {"JavaHome": value}}},
                   files={on_root: POLICY},
                   lines=[added(rooted)], patched=[on_root])
              for value in [Value(1, b""), Value(REG_NONE, b""),
                            Value(REG_DWORD, b""), Value(REG_BINARY, b"")]],
            Case("versions in name order, whatever their letter case",
                 {OWN: {"b": home(r"J:\b"), "A": home(r"J:\a"),
                        "C": home(r"J:\c")}},
                 files={a: POLICY, b: POLICY,
                        r"J:\c\lib\security\java.policy": POLICY},
                 lines=[added(a), added(b),
                        added(r"J:\c\lib\security\java.policy")],
                 patched=[a, b, r"J:\c\lib\security\java.policy"]),
        ]:
            with self.subTest(case.name):
                self.run_case(case)


class Failures(ClipgrantTest):

    def test_each_failure_is_reported_and_the_walk_goes_on(self):
        home_dir = r"J:\jre"
        lib_dir = r"J:\jre\lib\security"
        policy = r"J:\jre\lib\security\java.policy"
        at = {"1.4": home(home_dir)}
        for name, case in [
            ("version key without values", then_good(
                {"1.4": {}}, {}, [NOT_INSTALLED])),
            ("version key without JavaHome", then_good(
                {"1.4": {"RuntimeLib": sz(r"J:\jre\bin\client\jvm.dll")}},
                {policy: POLICY}, [NOT_INSTALLED])),
            ("JavaHome folder missing", then_good(at, {}, [NOT_INSTALLED])),
            (r"neither lib\security nor jre\lib\security", then_good(
                at, {r"J:\jre\lib": DIR, r"J:\jre\jre\lib": DIR,
                     r"J:\jre\security\java.policy": POLICY},
                [NOT_INSTALLED])),
            ("security folder without java.policy", then_good(
                at, {lib_dir: DIR}, [not_found(policy)])),
            # Once lib\security is there, jre\lib\security is not looked at.
            (r"java.policy only in jre\lib\security next to lib\security",
             then_good(at, {lib_dir: DIR,
                            r"J:\jre\jre\lib\security\java.policy": POLICY},
                       [not_found(policy)])),
            ("java.policy is a folder", then_good(
                at, {policy: DIR}, [not_found(policy)])),
            ("java.policy dated 1979", then_good(
                at, {policy: File(POLICY, modified=datetime(1979, 6, 1))},
                [not_found(policy)])),
        ]:
            with self.subTest(name):
                self.run_case(Case(name, **case))

    def test_non_string_java_home_ends_the_run(self):
        first = r"J:\first\lib\security\java.policy"
        files = {first: POLICY, GOOD: POLICY}
        for value in [dword(1), Value(REG_BINARY, b"J:\\good"),
                      multi_sz(GOOD_HOME)]:
            with self.subTest(type=value.type):
                # The line of the version before is still written out; the
                # version after is never reached.
                self.run_case(Case(
                    "JavaHome of type %d" % value.type,
                    {OWN: {"1": home(r"J:\first"), "2": {"JavaHome": value},
                           "3": home(GOOD_HOME)}},
                    files=files, lines=[added(first)], patched=[first],
                    failure=True))
        with self.subTest("as the first version"):
            self.run_case(Case(
                "JavaHome of type 4 first",
                {OWN: {"1": {"JavaHome": dword(0)}, "2": home(GOOD_HOME)}},
                files=files, failure=True))

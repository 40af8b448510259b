"""The 32-bit executable on 32-bit Windows (a prefix of its own, WINEARCH
win32), which has one registry view: IsWow64Process says no, so the
unattended modes walk that one view, which their lines call 32-bit, and the
run without options reads it as it reads its own view elsewhere."""

from cases import Case, ClipgrantTest
from machine import GOOD, GOOD_HOME, OWN, POLICY, home
from texts import (BLOCK, NO_VERSIONS, Summary, about_policy, about_view,
                   added)

JRE6 = r"J:\jre6\lib\security\java.policy"
JRE8 = r"J:\jre8\lib\security\java.policy"
VERSIONS = {"1.6.0_45": home(r"J:\jre6"), "1.8.0_202": home(r"J:\jre8")}


class OneView(ClipgrantTest):

    def setUp(self):
        self.windows32.boot_now()
        self.on_windows32 = self.clipgrant.in_prefix(self.windows32)

    def test_the_modes_walk_the_one_view(self):
        files = {JRE6: POLICY + BLOCK, JRE8: POLICY}
        for case in [
            Case("--check", {32: VERSIONS}, ["--check"], files=files,
                 lines=[about_policy(32, "1.6.0_45", JRE6, "grant present"),
                        about_policy(32, "1.8.0_202", JRE8, "grant missing")],
                 summary=Summary(2, present=1, missing=1), exit_code=3),
            Case("--ensure", {32: VERSIONS}, ["--ensure"], files=files,
                 lines=[about_policy(32, "1.6.0_45", JRE6,
                                     "grant already present"),
                        about_policy(32, "1.8.0_202", JRE8, "grant added")],
                 summary=Summary(2, added=1, present=1),
                 changed={JRE8: POLICY + BLOCK}),
            Case("no plug-in key", {}, ["--check"],
                 lines=[about_view(32, NO_VERSIONS)], exit_code=4),
        ]:
            with self.subTest(case.name):
                self.run_case(case, self.on_windows32)

    def test_the_run_without_options(self):
        self.run_case(Case("one version", {OWN: {"1.4": home(GOOD_HOME)}},
                           files={GOOD: POLICY}, lines=[added(GOOD)],
                           patched=[GOOD]),
                      self.on_windows32)

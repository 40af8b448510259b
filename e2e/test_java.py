"""The policy files that users have, patched by one run and by two, and read
back by the JDK's own policy implementation (ClipgrantTest.check_with_java):
the clipboard is granted to applets, and so is all that was granted before."""

from cases import Case, ClipgrantTest
from java_policy import APPLET_GRANT, USER_HOME
from machine import OWN, File, home
from texts import added


class PolicyFilesUsersHave(ClipgrantTest):

    def test_read_by_java_after_one_run_and_after_two(self):
        # Each kind of policy file, in an installation folder named after it.
        kinds = {
            "jdk-own": self.java.own_policy(),
            "line-break-at-end": File(APPLET_GRANT, grants=[USER_HOME]),
            "no-line-break-at-end": File(APPLET_GRANT.rstrip(),
                                         grants=[USER_HOME]),
            "comment-at-end": File(APPLET_GRANT + b"// the applets' grant",
                                   grants=[USER_HOME]),
            "empty": b"",
        }
        policies = [r"J:\%s\lib\security\java.policy" % kind for kind in kinds]
        # One version for each, in this order.
        case = Case(
            "policy files users have",
            {OWN: {str(i): home("J:\\" + kind)
                   for i, kind in enumerate(kinds)}},
            files=dict(zip(policies, kinds.values())),
            lines=[added(policy) for policy in policies], patched=policies)
        for runs in (1, 2):
            with self.subTest(runs=runs):
                self.run_case(case, runs=runs)

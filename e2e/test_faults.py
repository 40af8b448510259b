"""Faults from outside the program that keep it from changing a policy
file. Each one leaves the file byte for byte as it was, is reported (as
"access permission denied" by the run without options), and the walk goes
on to the next version. And a file that another program has open for
writing, which the modes still read."""

import os
from dataclasses import replace

from cases import Case, ClipgrantTest
from java_policy import APPLET_GRANT, USER_HOME
from machine import GOOD, GOOD_HOME, OWN, POLICY, File, home
from program import file_size_limit
from texts import (BLOCK, NO_VERSIONS, Summary, about_policy, about_view,
                   added, denied)

POLICY_HOME = r"J:\jre"
POLICY_FILE = r"J:\jre\lib\security\java.policy"
# It grants the applet something of its own, which Java must still find.
OLD_POLICY = File(POLICY + APPLET_GRANT, grants=[USER_HOME])


def faulty_then_good(policy_content=OLD_POLICY, patched_first=False,
                     cut_back=False):
    """A version whose policy file the fault hits, then a good version. A
    file that a failed append cut back to its bytes has a new time stamp."""
    first = added(POLICY_FILE) if patched_first else denied(POLICY_FILE)
    return Case(
        "fault", {OWN: {"1.4": home(POLICY_HOME), "1.5": home(GOOD_HOME)}},
        files={POLICY_FILE: policy_content, GOOD: POLICY},
        lines=[first, added(GOOD)],
        patched=[POLICY_FILE, GOOD] if patched_first else [GOOD],
        changed={POLICY_FILE: policy_content.content} if cut_back else {})


class OutsideFaults(ClipgrantTest):

    def unprivileged_clipgrant(self):
        """The program as a user who cannot write read-only files: root
        writes to them all the same, so as root an unprivileged user in a
        prefix of that user's own."""
        if os.geteuid() != 0:
            return self.clipgrant
        self.assertIsNotNone(self.unprivileged,
                             "no prefix of an unprivileged user")
        clipgrant = self.clipgrant.in_prefix(self.unprivileged)
        self.assertTrue(clipgrant.prefix.switches_user)
        return clipgrant

    def test_read_only_policy_file(self):
        case = faulty_then_good(replace(OLD_POLICY, read_only=True))
        self.run_case(case, clipgrant=self.unprivileged_clipgrant())

    def test_policy_file_held_open_by_another_program(self):
        # (access, sharing) of the other program's handle; the program asks
        # for read and write access and lets others only read.
        for access, share, refused in [
            ("r", "none", True),
            ("r", "r", True),
            ("rw", "rw", True),
            # Reading, with writing shared: no conflict, the file is patched.
            ("r", "rw", False),
        ]:
            with self.subTest(access=access, share=share):
                self.run_case(
                    faulty_then_good(patched_first=not refused),
                    around=lambda: self.clipgrant.held_open(
                        POLICY_FILE, access, share))

    def test_write_that_fails_in_the_middle_of_the_append(self):
        # Under a file size limit, a write that crosses it comes back short
        # and the next one fails: whatever part of the block went in before
        # that must be cut off again. The good file stays far below the
        # limit.
        old = replace(OLD_POLICY, content=OLD_POLICY.content * 40)
        size = len(old.content)
        for room in [0, 50, 128, 141]:
            with self.subTest(bytes_that_fit=room):
                self.run_case(faulty_then_good(old, cut_back=True),
                              preexec_fn=file_size_limit(size + room))
        with self.subTest("room for the whole block"):
            self.run_case(faulty_then_good(old, patched_first=True),
                          preexec_fn=file_size_limit(size + 142))

    def test_each_fault_in_the_modes_leaves_the_file_as_it_was(self):
        # The file keeps its bytes and its time stamp, nothing is left
        # beside it (java.policy.clipgrant-new or -old), the line names the
        # step that failed and the Windows error, and the next version is
        # done. The file holds the grant for --remove, which rewrites it,
        # and lacks it for the others.
        in_use = "in use by another program (Windows error 32)"
        denied_access = "access denied (Windows error 5)"
        old = OLD_POLICY.content * 40
        for args, fault, reason in [
            (["--check"], ("held", "r", "none"), "cannot read: " + in_use),
            # Reading is shared, writing is not.
            (["--ensure"], ("held", "r", "r"), "cannot append: " + in_use),
            # Both are, but the append lets others only read, which the
            # other program's write access already goes beyond.
            (["--ensure"], ("held", "rw", "rw"), "cannot append: " + in_use),
            (["--ensure"], ("read-only",), "cannot append: " + denied_access),
            # A write that crosses the limit comes back short: the part of
            # the block written before is cut off again.
            (["--ensure"], ("size limit", len(old) + 50),
             "cannot append: disk full (a write fell short)"),
            (["--remove"], ("held", "r", "none"), "cannot read: " + in_use),
            # The new text is written beside it; the swap is refused.
            (["--remove"], ("held", "r", "r"), "cannot rewrite: " + in_use),
            (["--remove"], ("read-only",), "cannot rewrite: " + denied_access),
            # Writing the new text fails half-way (Wine reports a write past
            # the size limit as error 31).
            (["--remove"], ("size limit", 200),
             "cannot rewrite: Windows error 31"),
        ]:
            mode = args[0]
            good_before, good_outcome, good_after, summary = {
                "--check": (POLICY + BLOCK, "grant present", None,
                            Summary(2, present=1, failed=1)),
                "--ensure": (POLICY, "grant added", POLICY + BLOCK,
                             Summary(2, added=1, failed=1)),
                "--remove": (POLICY + BLOCK, "grant removed", POLICY,
                             Summary(2, removed=1, failed=1)),
            }[mode]
            run = {}
            if fault[0] == "held":
                run["around"] = lambda fault=fault: self.clipgrant.held_open(
                    POLICY_FILE, *fault[1:])
            elif fault[0] == "size limit":
                run["preexec_fn"] = file_size_limit(fault[1])
            elif mode == "--ensure":
                # The append is refused by the file system, which lets root
                # write all the same; --remove refuses the file by its
                # read-only attribute, whoever runs it.
                run["clipgrant"] = self.unprivileged_clipgrant()
            content = old + (BLOCK if mode == "--remove" else b"")
            changed = {GOOD: good_after} if good_after else {}
            if mode == "--ensure" and fault[0] == "size limit":
                # Cut back to its bytes, the file has a new time stamp.
                changed[POLICY_FILE] = content
            case = Case(
                "%s, %s" % (mode, " ".join(map(str, fault))),
                {64: {"1.4": home(POLICY_HOME), "1.5": home(GOOD_HOME)}}, args,
                files={POLICY_FILE: File(content,
                                         read_only=fault[0] == "read-only"),
                       GOOD: good_before},
                lines=[about_policy(64, "1.4", POLICY_FILE, "error: " + reason),
                       about_policy(64, "1.5", GOOD, good_outcome),
                       about_view(32, NO_VERSIONS)],
                summary=summary, exit_code=3, changed=changed)
            with self.subTest(case.name):
                self.run_case(case, **run)

    def test_the_modes_read_a_file_that_another_program_writes(self):
        # Held open for reading and writing, both shared: the modes open it
        # for reading with both shared too, so they read it all the same.
        for args, outcome in [(["--check"], "grant present"),
                              (["--ensure"], "grant already present")]:
            case = Case(
                args[0], {64: {"1.4": home(POLICY_HOME)}}, args,
                files={POLICY_FILE: POLICY + BLOCK},
                lines=[about_policy(64, "1.4", POLICY_FILE, outcome),
                       about_view(32, NO_VERSIONS)],
                summary=Summary(1, present=1))
            with self.subTest(case.name):
                self.run_case(case, around=lambda: self.clipgrant.held_open(
                    POLICY_FILE, "rw", "rw"))

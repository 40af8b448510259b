"""Faults from outside the program that keep it from appending to a policy
file. Each one leaves the file byte for byte as it was, is reported as
"access permission denied", and the walk goes on to the next version."""

import os
from dataclasses import replace

from harness import (APPLET_GRANT, USER_HOME, Case, ClipgrantTest, File,
                     added, denied, file_size_limit, home)
from test_walk import GOOD, GOOD_HOME, POLICY

POLICY_HOME = r"J:\jre"
POLICY_FILE = r"J:\jre\lib\security\java.policy"
# It grants the applet something of its own, which Java must still find.
OLD_POLICY = File(POLICY + APPLET_GRANT, grants=[USER_HOME])


def faulty_then_good(policy_content=OLD_POLICY, patched_first=False):
    """A version whose policy file the fault hits, then a good version."""
    first = added(POLICY_FILE) if patched_first else denied(POLICY_FILE)
    return Case(
        "fault", {"1.4": home(POLICY_HOME), "1.5": home(GOOD_HOME)},
        files={POLICY_FILE: policy_content, GOOD: POLICY},
        lines=[first, added(GOOD)],
        patched=[POLICY_FILE, GOOD] if patched_first else [GOOD])


class OutsideFaults(ClipgrantTest):

    def test_read_only_policy_file(self):
        # root writes to read-only files all the same, so as root the case
        # runs as an unprivileged user in a prefix of that user's own.
        if os.geteuid() == 0:
            self.assertIsNotNone(self.unprivileged,
                                 "no prefix of an unprivileged user")
            clipgrant = self.clipgrant.in_prefix(self.unprivileged)
            self.assertTrue(clipgrant.prefix.switches_user)
        else:
            clipgrant = self.clipgrant
        case = faulty_then_good(replace(OLD_POLICY, read_only=True))
        self.run_case(case, clipgrant=clipgrant)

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
                self.run_case(faulty_then_good(old),
                              preexec_fn=file_size_limit(size + room))
        with self.subTest("room for the whole block"):
            self.run_case(faulty_then_good(old, patched_first=True),
                          preexec_fn=file_size_limit(size + 142))

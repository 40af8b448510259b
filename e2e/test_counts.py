"""What each Java version costs the program in Windows calls, counted in
Wine's relay trace: the same calls for every version however many there are,
and no read of a policy file however big it is. Unlike times, these counts
do not depend on the machine; the bench (scripts/bench) times the same
things on a large scale."""

import re
import subprocess
from dataclasses import dataclass
from typing import Sequence

from harness import ClipgrantTest, home, lay_out, snapshot
from test_walk import POLICY


@dataclass(frozen=True)
class Mode:
    """A way of running the program, and what each version costs it."""
    name: str
    args: Sequence[str]
    calls_per_version: int
    # ReadFile calls on each policy file, whatever its size.
    policy_reads: int = 0


MODES = [
    # 7 calls into the registry (the next key's name, open it, its sizes,
    # its value names, JavaHome in two calls, close it), 1 to compare a
    # value's name with JavaHome, 5 to find the policy file (the folder, the
    # file, the search's end, its date in local time and as a DOS date), 6
    # to append (open, size, seek to the end, write 142 bytes through the
    # 128-byte buffer, close) and 2 to print its line.
    Mode("no arguments", (), calls_per_version=21),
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


# The relay trace: a Call line for each call the program makes (see
# trace_only_the_program()), and a Ret line with the value it returned.
_CALL = re.compile(r"^([0-9a-f]+):Call (\w+)\.(\w+)\((.*)\) ret=")
_RET = re.compile(r"^([0-9a-f]+):Ret  (\w+)\.(\w+)\(\) retval=([0-9a-f]+)")
_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


@dataclass
class Calls:
    total: int = 0
    # ReadFile calls on a handle that CreateFileA returned for a policy file.
    policy_reads: int = 0


def count_calls(trace):
    """Calls from the lines of a relay trace."""
    calls = Calls()
    opening = set()  # threads inside a CreateFileA of a policy file
    policy_handles = set()
    for line in trace:
        call = _CALL.match(line)
        if call:
            thread, _, function, args = call.groups()
            calls.total += 1
            handle = args.split(",")[0]
            if function == "CreateFileA":
                path = _STRING.search(args)
                if path and path.group(1).lower().endswith(
                        "\\\\java.policy"):
                    opening.add(thread)
            elif function.startswith("ReadFile") and \
                    int(handle, 16) in policy_handles:
                calls.policy_reads += 1
            elif function == "CloseHandle":
                policy_handles.discard(int(handle, 16))
            continue
        ret = _RET.match(line)
        if ret and ret.group(3) == "CreateFileA" and ret.group(1) in opening:
            opening.discard(ret.group(1))
            policy_handles.add(int(ret.group(4), 16))
    return calls


class CallsPerVersion(ClipgrantTest):

    def setUp(self):
        self.trace_only_the_program()

    def trace_only_the_program(self):
        """Wine's relay trace then shows the Windows calls clipgrant.exe
        makes, and only those: not the calls the system DLLs make among
        themselves, nor those into the C runtime (msvcrt: malloc, memcpy...,
        where the growth of a container adds a few calls each time the
        number of versions doubles).

        Wine's own RelayExclude would leave out some kernel32 calls, and its
        RelayFromExclude would make it ignore RelayFromInclude. No other
        group turns the relay trace on.
        """
        key = r"HKCU\Software\Wine\Debug"
        prefix = self.clipgrant.prefix
        prefix.wine("reg", "delete", key, "/v", "RelayFromExclude", "/f",
                    check=False)
        for value, data in (("RelayExclude", "msvcrt.*"),
                            ("RelayFromInclude", "clipgrant.exe")):
            prefix.wine("reg", "add", key, "/v", value, "/d", data, "/f")

    def count(self, mode, versions, policy_size=SMALL_FILE):
        """The calls of one run under the relay trace, which must patch the
        policy file of each of the versions (folders of one name length).

        Standard output is /dev/null: on a character device every line goes
        out at once, as on the console. (To a file it goes in 128-byte
        blocks, which do not come out a whole number per version.)
        """
        homes = {"1.%03d" % i: r"J:\jre%03d" % i for i in range(versions)}
        policies = [h + r"\lib\security\java.policy" for h in homes.values()]
        prefix = self.clipgrant.prefix
        self.clipgrant.seed({v: home(h) for v, h in homes.items()})
        lay_out(prefix, dict.fromkeys(policies, policy_file(policy_size)))
        before = snapshot(prefix.case_drive)
        trace_path = prefix.root / "relay.txt"
        # A file: a pipe would hold the whole trace in memory.
        with open(trace_path, "wb") as trace:
            result = self.clipgrant.run(
                mode.args, stdout=subprocess.DEVNULL, stderr=trace,
                env={"WINEDEBUG": "-all,+relay"})
        self.assertEqual(result.returncode, 0, "exit code")
        self.check_files(prefix, before, policies)
        with open(trace_path, errors="replace") as lines:
            calls = count_calls(lines)
        trace_path.unlink()
        print("%s, %d versions, policy files of %d bytes: %d calls, %d "
              "reads of a policy file" % (
                  mode.name, versions, len(policy_file(policy_size)),
                  calls.total, calls.policy_reads))
        return calls

    def test_every_version_costs_the_same_calls(self):
        for mode in MODES:
            one = self.count(mode, 1)
            for versions in VERSIONS:
                with self.subTest(mode.name, versions=versions):
                    calls = self.count(mode, versions)
                    self.assertEqual(
                        (calls.total - one.total) / (versions - 1),
                        mode.calls_per_version, "calls per version")
                    self.assertEqual(calls.policy_reads,
                                     mode.policy_reads * versions,
                                     "reads of the policy files")

    def test_the_size_of_the_policy_file_costs_nothing(self):
        for mode in MODES:
            with self.subTest(mode.name):
                small, big = (self.count(mode, 1, size)
                              for size in (SMALL_FILE, BIG_FILE))
                self.assertEqual(
                    (small.policy_reads, big.policy_reads),
                    (mode.policy_reads, mode.policy_reads),
                    "reads of the small and the big policy file")
                self.assertEqual(big.total, small.total, "calls")

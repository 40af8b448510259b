#!/usr/bin/env python3
"""Run time and Windows calls of both clipgrant.exe builds under Wine.

Boots a throwaway Wine prefix (the end-to-end suite's, from e2e/wine.py) and
times whole runs of each executable (`wine clipgrant.exe </dev/null >FILE`)
on a warm wineserver, in these scenarios:

  - the plug-in key without versions (the session's start-up cost),
  - SMALL and LARGE versions (1,000 and 10,000), each with a policy file of
    its own, and SMALL / 10 versions, only traced (see below),
  - one version whose policy file is 1 KB, and one whose file is 100 MB
    (their paths are of the same length, so that only the size differs).

Each figure is the median of several rounds: in each, every scenario in
turn is seeded and each executable has a warm-up run and a timed one. The
single version's policy file leaves the page cache before each run, so that
reading it would cost what reading it from disk costs.

Unless told otherwise, the prefix (wineserver, services and program) runs
on one CPU: every Windows call that needs the wineserver is a hand-over
between two processes, and across CPUs each one waits for the other CPU to
wake up. On a virtual machine that wait dominates and varies from minute to
minute; on one CPU the hand-over is direct and the figures are steady.

Times depend on the machine and on whatever else it is doing, so the two
things the figures are for rest on counts instead. One more run of each
executable per scenario but LARGE goes under Wine's relay trace, which
lists every call the program makes into KERNEL32, ADVAPI32 and USER32; from
it come the number of calls and the ReadFile calls on a policy file. With
paths of the same length in every scenario, a run with versions makes a
fixed number of calls plus the same number for each version, so:

  - the cost per version is constant: the calls per version over one
    version's run are the same at SMALL / 10 versions as at SMALL;
  - the append does not read the policy file: no ReadFile on it, and as
    many calls for the big file as for the small one.

Exit code 0 when both hold for both executables; 1 when one does not, or a
run did not print or patch what it should.

Progress goes to standard error, the tables to standard output.
"""

import argparse
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "e2e"))
sys.dont_write_bytecode = True  # nothing lands in e2e/

import harness  # noqa: E402
import wine  # noqa: E402

BITS = (32, 64)
ROOT_PREFIX = "clipgrant-bench-"
RUN_TIMEOUT = 600

# The relay trace of a traced run: one Call line per call the program makes
# (the registry settings in Bench.trace_only_the_program() keep Wine's own
# calls out), and a Ret line with the value it returned.
_CALL = re.compile(r"^([0-9a-f]+):Call (\w+)\.(\w+)\((.*)\) ret=")
_RET = re.compile(r"^([0-9a-f]+):Ret  (\w+)\.(\w+)\(\) retval=([0-9a-f]+)")
_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def policy_text(size):
    """A policy file of exactly size bytes (a multiple of 1 KiB)."""
    lines = [
        "// Standard extensions get all permissions by default",
        "",
        'grant codeBase "file:${{java.ext.dirs}}/*" {',
        "\tpermission java.security.AllPermission;",
        "};",
        "",
        "// default permissions granted to all domains",
        "",
        "grant {",
        '\tpermission java.lang.RuntimePermission "stopThread";',
        '\tpermission java.net.SocketPermission "localhost:1024-", "listen";',
        '\tpermission java.util.PropertyPermission "java.version", "read";',
        '\tpermission java.util.PropertyPermission "java.vendor", "read";',
        '\tpermission java.util.PropertyPermission "os.name", "read";',
        '\tpermission java.util.PropertyPermission "file.separator", "read";',
        '\tpermission java.util.PropertyPermission "line.separator", "read";',
        "};",
        "",
    ]
    text = "".join(line + "\r\n" for line in lines)
    filler = 1024 - len(text) - len("// \r\n")
    kib = (text + "// " + "-" * filler + "\r\n").encode("ascii")
    assert len(kib) == 1024 and size % 1024 == 0
    return kib * (size // 1024)


def number(n):
    return "{:,}".format(n)


def progress(text):
    try:
        print(text, file=sys.stderr, flush=True)
    except OSError:
        pass  # nobody reads it any more; the bench goes on, or cleans up


class BenchFailure(Exception):
    pass


# -- scenarios ----------------------------------------------------------------


@dataclass
class Scenario:
    label: str
    # {bits: {version: Windows JavaHome}}, the same number in both views.
    homes: dict
    # {Windows path of a policy file: its size in bytes before the runs}
    policies: dict = field(default_factory=dict)
    # Policy files leave the page cache before each run, so that reading
    # one would cost what reading it from disk costs.
    evict: bool = False
    size_label: str = ""
    timed: bool = True
    # A run of each executable under the relay trace once the timed ones
    # are done (not for the largest number of versions: tens of MB).
    traced: bool = True
    times: dict = field(default_factory=dict)  # {bits: [seconds]}
    calls: dict = field(default_factory=dict)  # {bits: Calls}, traced

    @property
    def versions(self):
        return len(self.homes[BITS[0]])

    def expected_stdout(self, bits):
        homes = self.homes[bits].values()
        return harness.screen([harness.added(policy_path(h))
                                 for h in homes], restart_notice=bool(homes))

    def median(self, bits):
        return statistics.median(self.times[bits])


@dataclass
class Calls:
    """What a relay trace shows of one run."""
    total: int = 0
    # ReadFile calls on a handle that CreateFileA returned for a policy file,
    # and the bytes they asked for.
    policy_reads: int = 0
    policy_bytes: int = 0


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
            first = args.split(",")
            if function == "CreateFileA":
                path = _STRING.search(args)
                if path and path.group(1).lower().endswith(
                        "\\\\java.policy"):
                    opening.add(thread)
            elif function.startswith("ReadFile") and \
                    int(first[0], 16) in policy_handles:
                calls.policy_reads += 1
                calls.policy_bytes += int(first[2], 16)
            elif function == "CloseHandle":
                policy_handles.discard(int(first[0], 16))
            continue
        ret = _RET.match(line)
        if ret and ret.group(3) == "CreateFileA" and ret.group(1) in opening:
            opening.discard(ret.group(1))
            policy_handles.add(int(ret.group(4), 16))
    return calls


def java_homes(folder, count):
    """{bits: {version: JavaHome}}: count versions, one folder each.

    Every scenario's folder name has five letters: the program makes the
    same calls for paths of the same length."""
    assert len(folder) == 5
    return {bits: {"1.8.0_%05d" % i: "C:\\bench\\%s\\win%d\\jre%05d" % (
        folder, bits, i) for i in range(count)} for bits in BITS}


def policy_path(java_home):
    return java_home + "\\lib\\security\\java.policy"


def many_versions(folder, count, timed=True, traced=True):
    homes = java_homes(folder, count)
    return Scenario("%s versions" % number(count), homes, {
        policy_path(h): 1024 for view in homes.values() for h in view.values()},
        timed=timed, traced=traced)


def one_version(folder, size_label, size):
    # Both sizes use paths of the same length, so only the size differs.
    homes = java_homes(folder, 1)
    return Scenario("1 version, %s policy file" % size_label, homes, {
        policy_path(h): size for view in homes.values() for h in view.values()},
        evict=True, size_label=size_label)


# -- the prefix ---------------------------------------------------------------


class Bench:
    def __init__(self, prefix, exes):
        self.prefix = prefix
        # Copies on drive C:, so that a rebuild meanwhile changes nothing.
        self.exes = {}
        self.sizes = {}
        for bits, exe in exes.items():
            copy = prefix.drive_c / "bench" / ("win%d" % bits) / "clipgrant.exe"
            copy.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(exe, copy)
            self.sizes[bits] = copy.stat().st_size
            # (The second program, which holds files open, has no part here.)
            self.exes[bits] = harness.Clipgrant(prefix, bits, copy, copy)
        self.stdout = prefix.root / "stdout.txt"
        self.trace = prefix.root / "relay.txt"
        self.trace_only_the_program()

    def trace_only_the_program(self):
        """Wine's relay trace then shows the Windows calls clipgrant.exe
        makes, and only those: not the calls the system DLLs make among
        themselves, nor those into the C runtime (msvcrt: malloc, memcpy...,
        where the growth of a container adds a few calls each time the
        number of versions doubles).

        Wine's own RelayExclude would leave out some kernel32 calls, and its
        RelayFromExclude would make it ignore RelayFromInclude.
        """
        key = r"HKCU\Software\Wine\Debug"
        self.prefix.wine("reg", "delete", key, "/v", "RelayFromExclude", "/f",
                         check=False)
        for value, data in (("RelayExclude", "msvcrt.*"),
                            ("RelayFromInclude", "clipgrant.exe")):
            self.prefix.wine("reg", "add", key, "/v", value, "/d", data, "/f")

    def lay_out(self, scenario):
        chunks = {}
        for windows_path, size in scenario.policies.items():
            path = self.prefix.unix_path(windows_path)
            path.parent.mkdir(parents=True, exist_ok=True)
            chunk = chunks.setdefault(size, policy_text(min(size, 1 << 20)))
            with open(path, "wb") as file:
                for _ in range(size // len(chunk)):
                    file.write(chunk)

    def seed(self, scenario):
        # One import for both views (the 64-bit executable's seed() writes
        # the 32-bit view through Wow6432Node).
        versions = {bits: {version: harness.home(java_home)
                           for version, java_home in homes.items()}
                    for bits, homes in scenario.homes.items()}
        self.exes[64].seed(versions[64], other_view=versions[32])

    def evict(self, scenario):
        for windows_path in scenario.policies:
            fd = os.open(self.prefix.unix_path(windows_path), os.O_RDONLY)
            try:
                os.fsync(fd)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            finally:
                os.close(fd)

    def run_once(self, scenario, bits):
        """Runs one executable once; returns its wall time in seconds."""
        if scenario.evict:
            self.evict(scenario)
        with open(self.stdout, "wb") as out:
            started = time.perf_counter()
            result = self.exes[bits].run(stdout=out, timeout=RUN_TIMEOUT)
            seconds = time.perf_counter() - started
        stdout = self.stdout.read_bytes()
        expected = scenario.expected_stdout(bits)
        if result.returncode != 0 or result.stderr or stdout != expected:
            raise BenchFailure(
                "%s, win%d: exit code %d, stderr %r, stdout %d bytes "
                "(%d expected), starting %r" % (
                    scenario.label, bits, result.returncode,
                    result.stderr[:300], len(stdout), len(expected),
                    stdout[:200]))
        return seconds

    def trace_once(self, scenario, bits):
        """Runs one executable once under the relay trace; returns Calls.

        Standard output is /dev/null: on a character device every line goes
        out at once, as on the console, and each version's calls are the
        same. (To a file the output goes in 128-byte blocks, which do not
        come out a whole number per version.)
        """
        # The trace goes to a file: a pipe would hold it all in memory.
        with open(self.trace, "wb") as trace:
            result = self.exes[bits].run(
                stdout=subprocess.DEVNULL, stderr=trace,
                env={"WINEDEBUG": "-all,+relay"}, timeout=RUN_TIMEOUT)
        try:
            with open(self.trace, errors="replace") as lines:
                calls = count_calls(lines)
        finally:
            self.trace.unlink()
        if result.returncode != 0 or not calls.total:
            raise BenchFailure("%s, win%d under the relay trace: exit code "
                               "%d, %d calls" % (scenario.label, bits,
                                                 result.returncode,
                                                 calls.total))
        return calls

    def measure(self, scenarios, rounds):
        """Times every scenario once per round, after a warm-up run.

        Taking turns, rather than all runs of one scenario in a row, spreads
        each scenario's runs over the whole session: a slower spell of the
        machine then costs one run of several scenarios, not the median of
        one of them.
        """
        progress("==> Laying out %s Java folders with their policy files..." %
                 number(sum(len(s.policies) for s in scenarios)))
        for scenario in scenarios:
            self.lay_out(scenario)
            scenario.times = {bits: [] for bits in BITS}
        timed = [s for s in scenarios if s.timed]
        for turn in range(rounds):
            progress("==> Round %d of %d: each scenario seeded, then a "
                     "warm-up and a timed run of each executable..." % (
                         turn + 1, rounds))
            for scenario in timed:
                self.seed(scenario)
                for bits in BITS:
                    self.run_once(scenario, bits)
                for bits in BITS:
                    scenario.times[bits].append(self.run_once(scenario, bits))
                progress("    %-32s %s" % (scenario.label + ":", ", ".join(
                    "win%d %.3f s" % (bits, scenario.times[bits][-1])
                    for bits in BITS)))
        progress("==> A run of each executable under Wine's relay trace, "
                 "counting the calls it makes...")
        for scenario in scenarios:
            if not scenario.traced:
                continue
            self.seed(scenario)
            for bits in BITS:
                scenario.calls[bits] = self.trace_once(scenario, bits)
            progress("    %-32s %s" % (scenario.label + ":", ", ".join(
                "win%d %s calls" % (bits, number(scenario.calls[bits].total))
                for bits in BITS)))
        for scenario in scenarios:
            self.check_growth(scenario, 2 * rounds * scenario.timed +
                              scenario.traced)

    def check_growth(self, scenario, runs):
        """Each policy file is its old self plus one block per run."""
        block = harness.BLOCK
        for windows_path, size in scenario.policies.items():
            path = self.prefix.unix_path(windows_path)
            with open(path, "rb") as file:
                file.seek(size)
                tail = file.read()
            if path.stat().st_size != size + runs * len(block) or \
                    tail != block * runs:
                raise BenchFailure(
                    "%s: %s grew by %d bytes, not by %d runs x %d" % (
                        scenario.label, windows_path,
                        path.stat().st_size - size, runs, len(block)))


# -- leftovers of a bench that was killed -------------------------------------


def bench_prefix(root):
    return wine.Prefix(root / "main")


def make_root():
    """The bench's own folder in the temp folder.

    It gets its name only once owner.pid is in it: a bench that starts
    meanwhile must not take it for the folder of one that was stopped.
    """
    starting = Path(tempfile.mkdtemp(prefix="." + ROOT_PREFIX))
    (starting / "owner.pid").write_text(str(os.getpid()))
    root = starting.with_name(starting.name[1:])
    starting.rename(root)
    return root


def remove_leftovers():
    for root in Path(tempfile.gettempdir()).glob(ROOT_PREFIX + "*"):
        try:
            os.kill(int((root / "owner.pid").read_text()), 0)
            continue  # a bench still running
        except PermissionError:
            continue  # another user's, still running
        except (OSError, ValueError):
            pass
        progress("==> Removing %s, left by a bench that was stopped" % root)
        bench_prefix(root).stop()
        wine.remove_tree(root)


# -- report -------------------------------------------------------------------


def read_first(path, prefix):
    try:
        for line in Path(path).read_text().splitlines():
            if line.startswith(prefix):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "?"


def machine(prefix):
    memory = read_first("/proc/meminfo", "MemTotal")
    memory = "%.1f GiB RAM" % (int(memory.split()[0]) / 2**20) \
        if memory != "?" else "RAM ?"
    try:
        debian = "Debian " + Path("/etc/debian_version").read_text().strip()
    except OSError:
        debian = platform.platform()
    wine_version = prefix.run(["wine", "--version"]).stdout.decode().strip()
    return "%s, %d cores, %s; %s, Linux %s; %s" % (
        read_first("/proc/cpuinfo", "model name"), os.cpu_count(), memory,
        debian, platform.release(), wine_version)


def table(header, rows):
    widths = [max(len(str(row[i])) for row in [header, *rows])
              for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(
            str(c).ljust(w) if i == 0 else str(c).rjust(w)
            for i, (c, w) in enumerate(zip(cells, widths))) + " |"
    rule = "|" + "|".join("-" * (w + 1) + (":" if i else "-")
                          for i, w in enumerate(widths)) + "|"
    return "\n".join([line(header), rule, *map(line, rows)])


def per_version(scenario, one, bits):
    """Calls per version beyond one version's run."""
    return (scenario.calls[bits].total - one.calls[bits].total) / (
        scenario.versions - 1)


def plain(value):
    return number(int(value)) if value == int(value) else "%.3f" % value


def report(scenarios, empty, fewer, small, large, kib, big):
    """Prints both tables; returns [(holds, text)] of the statements."""
    header = ["scenario"]
    for bits in BITS:
        header += ["win%d median s" % bits, "win%d / empty" % bits,
                   "win%d calls" % bits, "win%d policy reads" % bits]
    rows = []
    for s in scenarios:
        row = [s.label]
        for bits in BITS:
            row += ["%.3f" % s.median(bits), "%.2f" % (
                s.median(bits) / empty.median(bits))] if s.timed else ["-"] * 2
            row += [number(s.calls[bits].total), number(
                s.calls[bits].policy_reads)] if s.traced else ["-"] * 2
        rows.append(row)
    print("Median wall time of %d runs of each executable, each after a "
          "warm-up run; calls the program makes in one more run, and its "
          "ReadFile calls on policy files:" % len(empty.times[BITS[0]]))
    print()
    print(table(header, rows))
    print()

    derived = {bits: [] for bits in BITS}
    verdicts = []
    for bits in BITS:
        t0 = empty.median(bits)
        d_small = small.median(bits) - t0
        d_large = large.median(bits) - t0
        per_fewer, per_small = (per_version(s, kib, bits)
                                for s in (fewer, small))
        kib_calls, big_calls = kib.calls[bits], big.calls[bits]
        derived[bits] += [
            "%.4f" % (d_small / small.versions * 1000),
            "%.4f" % (d_large / large.versions * 1000),
            "%.2f" % (d_large / d_small) if d_small > 0 else "-",
            "%.2f" % (big.median(bits) / kib.median(bits)),
            plain(per_fewer), plain(per_small),
            number(big_calls.total - kib_calls.total),
            "%d / %d" % (kib_calls.policy_reads, big_calls.policy_reads)]
        verdicts.append((
            per_fewer == per_small,
            "win%d: the cost per version is constant: %s calls per version "
            "at %s versions, %s at %s" % (
                bits, plain(per_fewer), number(fewer.versions),
                plain(per_small), number(small.versions))))
        verdicts.append((
            kib_calls.policy_reads == big_calls.policy_reads == 0 and
            kib_calls.total == big_calls.total,
            "win%d: the append does not read the policy file: ReadFile calls "
            "on it %d (%s, %s bytes) and %d (%s, %s bytes); %s and %s calls "
            "in all" % (
                bits, kib_calls.policy_reads, kib.size_label,
                number(kib_calls.policy_bytes), big_calls.policy_reads,
                big.size_label, number(big_calls.policy_bytes),
                number(kib_calls.total), number(big_calls.total))))

    share = large.versions / small.versions
    names = ["ms per version, %s versions" % number(small.versions),
             "ms per version, %s versions" % number(large.versions),
             "(t %s - t empty) / (t %s - t empty)" % (
                 number(large.versions), number(small.versions)),
             "t %s / t %s" % (big.size_label, kib.size_label),
             "calls per version, %s versions" % number(fewer.versions),
             "calls per version, %s versions" % number(small.versions),
             "calls %s - calls %s" % (big.size_label, kib.size_label),
             "policy reads %s / %s" % (kib.size_label, big.size_label)]
    expected = ["", "", "about %g" % share, "about 1", "",
                "the same as above", "0", "0 / 0"]
    print(table(["derived"] + ["win%d" % b for b in BITS] + ["expected"],
                [[name] + [derived[b][i] for b in BITS] + [expected[i]]
                 for i, name in enumerate(names)]))
    print()
    print("Calls per version: (calls at N versions - calls at 1 version) / "
          "(N - 1). The wall-time ratios are for information; the verdicts "
          "rest on the counts.")
    return verdicts


# -- main ---------------------------------------------------------------------


def parse_args():
    parser = argparse.ArgumentParser(
        prog="scripts/bench", description=__doc__.splitlines()[0],
        epilog="--quick: 300 and 3,000 versions, 10 MB, 5 runs (options "
               "given as well win over it). Defaults otherwise: 1,000 and "
               "10,000 versions, 100 MB, 9 runs. Exit code 0: both "
               "statements hold for both executables; 1: one does not, or a "
               "run did not print or patch what it should.")
    parser.add_argument("--quick", action="store_true",
                        help="a short run, to try the bench out")
    parser.add_argument("--runs", type=int, metavar="N",
                        help="rounds: timed runs per scenario and "
                             "executable, each after a warm-up run")
    parser.add_argument("--versions", type=int, nargs=2,
                        metavar=("SMALL", "LARGE"),
                        help="the two numbers of versions timed; SMALL / 10 "
                             "and SMALL are traced (SMALL at least 20)")
    parser.add_argument("--big-mb", type=int, metavar="MB",
                        help="size of the big policy file in MiB")
    parser.add_argument("--all-cpus", action="store_true",
                        help="let the prefix run on every CPU instead of one")
    parser.add_argument("--exe32", type=Path, metavar="EXE",
                        default=REPO / "build/win32/clipgrant.exe",
                        help="the 32-bit executable (default: the win32 "
                             "preset's)")
    parser.add_argument("--exe64", type=Path, metavar="EXE",
                        default=REPO / "build/win64/clipgrant.exe",
                        help="the 64-bit executable (default: the win64 "
                             "preset's)")
    args = parser.parse_args()
    quick = dict(runs=5, versions=[300, 3000], big_mb=10)
    full = dict(runs=9, versions=[1000, 10000], big_mb=100)
    for name, value in (quick if args.quick else full).items():
        if getattr(args, name) is None:
            setattr(args, name, value)
    # SMALL / 10 versions are traced too, and compared with one version.
    if args.runs < 1 or args.big_mb < 1 or not \
            20 <= args.versions[0] < args.versions[1]:
        parser.error("need --runs >= 1, --big-mb >= 1 and "
                     "20 <= SMALL < LARGE versions")
    return args


def stop_on_signal(signum, frame):
    raise KeyboardInterrupt


def main():
    args = parse_args()
    exes = {32: args.exe32, 64: args.exe64}
    for bits, exe in exes.items():
        if not exe.is_file():
            print("%s is missing: build the win%d preset first" % (exe, bits),
                  file=sys.stderr)
            return 1
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)

    started = time.monotonic()
    remove_leftovers()
    cpus = sorted(os.sched_getaffinity(0))
    if not args.all_cpus:
        # Everything started from here on inherits it.
        cpus = cpus[-1:]
        os.sched_setaffinity(0, cpus)
    load_before = Path("/proc/loadavg").read_text().split()[0]
    root = make_root()
    prefix = bench_prefix(root)
    try:
        progress("==> Booting a throwaway Wine prefix in %s..." % root)
        prefix.finish_boot(prefix.boot())
        bench = Bench(prefix, exes)
        empty = Scenario("plug-in key empty", java_homes("empty", 0))
        fewer = many_versions("fewer", args.versions[0] // 10, timed=False)
        small = many_versions("small", args.versions[0])
        large = many_versions("large", args.versions[1], traced=False)
        kib = one_version("kbyte", "1 KB", 1024)
        big = one_version("mbyte", "%d MB" % args.big_mb, args.big_mb << 20)
        scenarios = [empty, fewer, small, large, kib, big]
        bench.measure(scenarios, args.runs)
        description = machine(prefix)
        sizes = bench.sizes
    except BenchFailure as failure:
        print("bench: a run did not do what it should: %s" % failure,
              file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("bench: stopped", file=sys.stderr)
        return 130
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        progress("==> Stopping the wineserver and removing %s..." % root)
        prefix.stop()
        wine.remove_tree(root)
        signal.signal(signal.SIGINT, signal.default_int_handler)

    print()
    verdicts = report(scenarios, empty, fewer, small, large, kib, big)
    print()
    for bits, exe in exes.items():
        print("win%d executable: %s, %d bytes" % (bits, exe, sizes[bits]))
    print("machine: %s" % description)
    print("CPUs the prefix ran on: %s" % ",".join(map(str, cpus)))
    print("load average (1 min) before: %s, after: %s; bench took %.0f s" % (
        load_before, Path("/proc/loadavg").read_text().split()[0],
        time.monotonic() - started))
    print()
    for holds, text in verdicts:
        print("%s: %s" % ("holds" if holds else "FAILED", text))
    return 0 if all(holds for holds, _ in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())

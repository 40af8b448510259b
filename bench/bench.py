#!/usr/bin/env python3
"""Run time of both clipgrant.exe builds under Wine, by registry and file size.

Boots a throwaway Wine prefix (the end-to-end suite's, from e2e/wine.py) and
times whole runs of each executable (`wine clipgrant.exe </dev/null >FILE`)
on a warm wineserver, in these scenarios:

  - the plug-in key without versions (the session's start-up cost),
  - SMALL and LARGE versions (1,000 and 10,000), each with a policy file of
    its own,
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

It then checks the two things the figures are for: the cost per version
does not grow with the number of versions, and the size of a policy file
does not matter, since the program appends without reading. Exit code 1:
either fails by a clear margin, or a run did not print or patch what it
should; 3: the runs vary too much to tell either way.

Progress goes to standard error, the tables to standard output.
"""

import argparse
import os
import platform
import shutil
import signal
import statistics
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "e2e"))
sys.dont_write_bytecode = True  # nothing lands in e2e/

import clipgrant  # noqa: E402
import wine  # noqa: E402

BITS = (32, 64)
ROOT_PREFIX = "clipgrant-bench-"
RUN_TIMEOUT = 600

# Beyond these the figures contradict what they are meant to show: the
# increment of the larger run is allowed 30 % more than its share, the big
# policy file 50 % more time than the small one.
SCALE_MARGIN = 1.3
SIZE_LIMIT = 1.5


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
    times: dict = field(default_factory=dict)  # {bits: [seconds]}

    @property
    def versions(self):
        return len(self.homes[BITS[0]])

    def expected_stdout(self, bits):
        homes = self.homes[bits].values()
        return clipgrant.screen([clipgrant.added(policy_path(h))
                                 for h in homes], restart_notice=bool(homes))

    def median(self, bits):
        return statistics.median(self.times[bits])

    def quartiles(self, bits):
        """Lower and upper quartile: how far the median could be off."""
        times = self.times[bits]
        if len(times) < 2:
            return times[0], times[0]
        q1, _, q3 = statistics.quantiles(times, n=4)
        # With few runs they are guessed beyond the runs; no further.
        return max(q1, min(times)), min(q3, max(times))


def java_homes(folder, count):
    """{bits: {version: JavaHome}}: count versions, one folder each."""
    return {bits: {"1.8.0_%05d" % i: "C:\\bench\\%s\\win%d\\jre%05d" % (
        folder, bits, i) for i in range(count)} for bits in BITS}


def policy_path(java_home):
    return java_home + "\\lib\\security\\java.policy"


def many_versions(count):
    homes = java_homes("n%d" % count, count)
    return Scenario("%s versions" % number(count), homes, {
        policy_path(h): 1024 for view in homes.values() for h in view.values()})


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
            self.exes[bits] = clipgrant.Clipgrant(prefix, bits, copy, copy)
        self.stdout = prefix.root / "stdout.txt"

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
        versions = {bits: {version: clipgrant.home(java_home)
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
        for turn in range(rounds):
            progress("==> Round %d of %d: each scenario seeded, then a "
                     "warm-up and a timed run of each executable..." % (
                         turn + 1, rounds))
            for scenario in scenarios:
                self.seed(scenario)
                for bits in BITS:
                    self.run_once(scenario, bits)
                for bits in BITS:
                    scenario.times[bits].append(self.run_once(scenario, bits))
                progress("    %-32s %s" % (scenario.label + ":", ", ".join(
                    "win%d %.3f s" % (bits, scenario.times[bits][-1])
                    for bits in BITS)))
        for scenario in scenarios:
            self.check_growth(scenario, 2 * rounds)

    def check_growth(self, scenario, runs):
        """Each policy file is its old self plus one block per run."""
        block = clipgrant.BLOCK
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


def judge(what, value, low, high, limit):
    """One statement for one executable: (verdict, text).

    It fails only when even the most favourable reading of the runs (their
    quartiles) is beyond the limit, and holds only when the least favourable
    one is within it.
    """
    if value is None:
        return "INCONCLUSIVE", what + ": the difference is too small to see"
    text = "%s: %.2f (%.2f to %.2f over the runs' quartiles), at most %g" % (
        what, value, low, high, limit)
    if low > limit:
        return "FAILED", text
    if high > limit:
        return "INCONCLUSIVE", text + "; the runs vary too much to tell"
    return "holds", text


def report(scenarios, empty, small, large, kib, big):
    """Prints both tables; returns [(verdict, text)] of the statements."""
    header = ["scenario"]
    for bits in BITS:
        header += ["win%d median s" % bits, "win%d / empty" % bits]
    rows = []
    for s in scenarios:
        row = [s.label]
        for bits in BITS:
            row += ["%.3f" % s.median(bits),
                    "%.2f" % (s.median(bits) / empty.median(bits))]
        rows.append(row)
    print("Median wall time of %d runs of each executable, each after a "
          "warm-up run:" % len(empty.times[BITS[0]]))
    print()
    print(table(header, rows))
    print()

    share = large.versions / small.versions
    scale_limit = share * SCALE_MARGIN
    derived = {bits: [] for bits in BITS}
    verdicts = []
    for bits in BITS:
        t0 = empty.median(bits)
        d_small = small.median(bits) - t0
        d_large = large.median(bits) - t0
        derived[bits] += ["%.4f" % (d_small / small.versions * 1000),
                          "%.4f" % (d_large / large.versions * 1000)]

        (e1, e3), (s1, s3), (l1, l3) = (
            x.quartiles(bits) for x in (empty, small, large))
        scale = d_large / d_small if d_small > 0 else None
        verdicts.append(judge(
            "win%d: (t %s - t empty) / (t %s - t empty)" % (
                bits, number(large.versions), number(small.versions)),
            scale, (l1 - e3) / (s3 - e1) if s3 > e1 else 0,
            (l3 - e1) / (s1 - e3) if s1 > e3 else float("inf"), scale_limit))

        (k1, k3), (b1, b3) = kib.quartiles(bits), big.quartiles(bits)
        size = big.median(bits) / kib.median(bits)
        verdicts.append(judge(
            "win%d: t %s / t %s" % (bits, big.size_label, kib.size_label),
            size, b1 / k3, b3 / k1, SIZE_LIMIT))
        derived[bits] += ["-" if scale is None else "%.2f" % scale,
                          "%.2f" % size]

    names = ["ms per version, %s versions" % number(small.versions),
             "ms per version, %s versions" % number(large.versions),
             "(t %s - t empty) / (t %s - t empty)" % (
                 number(large.versions), number(small.versions)),
             "t %s / t %s" % (big.size_label, kib.size_label)]
    expected = ["", "", "about %g, at most %g" % (share, scale_limit),
                "about 1, at most %g" % SIZE_LIMIT]
    print(table(["derived"] + ["win%d" % b for b in BITS] + ["expected"],
                [[name] + [derived[b][i] for b in BITS] + [expected[i]]
                 for i, name in enumerate(names)]))
    return verdicts


# -- main ---------------------------------------------------------------------


def parse_args():
    parser = argparse.ArgumentParser(
        prog="scripts/bench", description=__doc__.splitlines()[0],
        epilog="--quick: 300 and 3,000 versions, 10 MB, 5 runs (options "
               "given as well win over it). Defaults otherwise: 1,000 and "
               "10,000 versions, 100 MB, 9 runs.")
    parser.add_argument("--quick", action="store_true",
                        help="a short run, to try the bench out")
    parser.add_argument("--runs", type=int, metavar="N",
                        help="rounds: timed runs per scenario and "
                             "executable, each after a warm-up run")
    parser.add_argument("--versions", type=int, nargs=2,
                        metavar=("SMALL", "LARGE"),
                        help="the two numbers of versions")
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
    if args.runs < 1 or args.big_mb < 1 or not \
            0 < args.versions[0] < args.versions[1]:
        parser.error("need --runs >= 1, --big-mb >= 1 and "
                     "0 < SMALL < LARGE versions")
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
    root = Path(tempfile.mkdtemp(prefix=ROOT_PREFIX))
    (root / "owner.pid").write_text(str(os.getpid()))
    prefix = bench_prefix(root)
    try:
        progress("==> Booting a throwaway Wine prefix in %s..." % root)
        prefix.finish_boot(prefix.boot())
        bench = Bench(prefix, exes)
        empty = Scenario("plug-in key empty", java_homes("none", 0))
        small = many_versions(args.versions[0])
        large = many_versions(args.versions[1])
        kib = one_version("kib", "1 KB", 1024)
        big = one_version("big", "%d MB" % args.big_mb, args.big_mb << 20)
        scenarios = [empty, small, large, kib, big]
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
    verdicts = report(scenarios, empty, small, large, kib, big)
    print()
    for bits, exe in exes.items():
        print("win%d executable: %s, %d bytes" % (bits, exe, sizes[bits]))
    print("machine: %s" % description)
    print("CPUs the prefix ran on: %s" % ",".join(map(str, cpus)))
    print("load average (1 min) before: %s, after: %s; bench took %.0f s" % (
        load_before, Path("/proc/loadavg").read_text().split()[0],
        time.monotonic() - started))
    print()
    for verdict, text in verdicts:
        print("%s: %s" % (verdict, text))
    found = {verdict for verdict, _ in verdicts}
    if "FAILED" in found:
        return 1
    if "INCONCLUSIVE" in found:
        print("Too noisy to tell: try more --runs, and without --all-cpus.")
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())

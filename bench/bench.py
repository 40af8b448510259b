#!/usr/bin/env python3
"""Wall time of both clipgrant.exe builds under Wine, timed by hyperfine.

hyperfine times whole runs of each executable, `wine clipgrant.exe
</dev/null >>FILE`, in a throwaway Wine prefix (e2e/wine.py) on a warm
wineserver and, unless told otherwise, on one CPU: the plug-in key without
versions, SMALL and LARGE versions, and one version whose policy file is
1 KB or BIG MB, dropped from the page cache before each run. Every run must
exit with 0, print exactly what it should and add a block to each policy
file; exit code 1 when one did not. docs/performance.md says why, and
holds the figures; e2e/test_counts.py counts the Windows calls behind them.
"""

import argparse
import json
import os
import platform
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "e2e"))
sys.dont_write_bytecode = True  # nothing lands in e2e/

import texts  # noqa: E402
import wine  # noqa: E402
# bench.py has a machine() of its own.
from machine import (POLICY, home as version_key, reg_file,  # noqa: E402
                     seed_commands)

BITS = (32, 64)
ROOT_PREFIX = "clipgrant-bench-"
KB = 1024
# Where the bench lays out its scenarios, on the prefix's drive C:.
FOLDER = "C:\\bench"


def reg_path(name):
    """The .reg file that seeds the registry for the scenario of that name."""
    return "%s\\%s.reg" % (FOLDER, name)


@dataclass(frozen=True)
class Scenario:
    name: str  # hyperfine's name for it, and its folder under C:\bench
    versions: int
    policy_size: int = KB

    def homes(self, bits):
        """{version: JavaHome} in the view of the executable of bits."""
        return {"1.8.0_%05d" % i: "%s\\%s\\win%d\\jre%05d" % (
            FOLDER, self.name, bits, i) for i in range(self.versions)}

    def policies(self, bits):
        return [home + "\\lib\\security\\java.policy"
                for home in self.homes(bits).values()]

    def expected_stdout(self, bits):
        return texts.screen([texts.added(p) for p in self.policies(bits)],
                            restart_notice=self.versions > 0)


def policy_text(size):
    """A policy file of size bytes (a multiple of 1 KiB): a grant, then
    comment lines."""
    kib = POLICY + b"// " + b"-" * (KB - len(POLICY) - 5) \
        + b"\r\n"
    assert len(kib) == KB and size % KB == 0
    return kib * (size // KB)


def progress(text):
    try:
        print(text, file=sys.stderr, flush=True)
    except OSError:
        pass  # nobody reads it any more; the bench goes on, or cleans up


class BenchFailure(Exception):
    pass


class Bench:
    def __init__(self, prefix, exes, runs):
        self.prefix = prefix
        self.runs = runs
        self.results = prefix.root / "results"
        self.results.mkdir()
        # Copies on drive C:, so that a rebuild meanwhile changes nothing.
        self.exes = {bits: prefix.drive_c / "bench" / ("win%d" % bits) /
                     "clipgrant.exe" for bits in exes}
        for bits, exe in exes.items():
            self.exes[bits].parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(exe, self.exes[bits])

    def lay_out(self, scenario):
        """Writes the scenario's policy files, and the .reg file that seeds
        both registry views with its versions."""
        text = policy_text(min(scenario.policy_size, KB * KB))
        for bits in BITS:
            for windows_path in scenario.policies(bits):
                path = self.prefix.unix_path(windows_path)
                path.parent.mkdir(parents=True, exist_ok=True)
                with open(path, "wb") as file:
                    for _ in range(scenario.policy_size // len(text)):
                        file.write(text)
        reg = self.prefix.unix_path(reg_path(scenario.name))
        reg.write_bytes(reg_file({
            bits: {version: version_key(java_home) for version, java_home
                   in scenario.homes(bits).items()} for bits in BITS}))

    def output(self, name, bits, stream):
        """Where the runs of a scenario append standard output or error."""
        return self.results / ("%s-win%d.%s" % (name, bits, stream))

    def time(self, series, scenarios, bits, evict):
        """hyperfine's runs of one executable in each scenario; returns
        {scenario name: median seconds} and the table it exported."""
        deletes, import_seed = seed_commands(reg_path("{scenario}"))
        seed = "; ".join(shlex.join(["wine", *argv]) + " >/dev/null 2>&1"
                         for argv in [*deletes, import_seed])
        run = "wine %s </dev/null >>%s 2>>%s" % (
            shlex.quote(str(self.exes[bits])),
            self.output("{scenario}", bits, "out"),
            self.output("{scenario}", bits, "err"))
        exports = self.results / ("%s-win%d" % (series, bits))
        command = ["hyperfine", "--warmup", "1", "--runs", str(self.runs),
                   "--time-unit", "millisecond",
                   "-L", "scenario", ",".join(s.name for s in scenarios),
                   "--setup", seed, "-n", "win%d {scenario}" % bits,
                   "--export-json", "%s.json" % exports,
                   "--export-markdown", "%s.md" % exports]
        if evict:
            # Written out first, then dropped from the page cache.
            policy = self.prefix.unix_path(
                Scenario("{scenario}", 1).policies(bits)[0])
            command += ["--prepare", "dd of=%s oflag=nocache conv=notrunc,"
                        "fdatasync count=0 status=none" % policy]
        progress("==> hyperfine: win%d, %s..." % (bits, series))
        if subprocess.run([*command, run], stdout=sys.stderr,
                          env=self.prefix.env()).returncode != 0:
            raise BenchFailure("hyperfine stopped (see above)")
        self.check(scenarios, bits)
        results = json.loads(Path("%s.json" % exports).read_text())["results"]
        return ({r["parameters"]["scenario"]: r["median"] for r in results},
                Path("%s.md" % exports).read_text())

    def check(self, scenarios, bits):
        """Every run printed what it should, and added a block to each file."""
        runs = 1 + self.runs
        for scenario in scenarios:
            what = "%s, win%d, %d runs" % (scenario.name, bits, runs)
            if self.output(scenario.name, bits, "out").read_bytes() != \
                    scenario.expected_stdout(bits) * runs:
                raise BenchFailure(what + ": not the output expected")
            stderr = self.output(scenario.name, bits, "err").read_bytes()
            if stderr:
                raise BenchFailure("%s: standard error %r" % (what, stderr))
            for windows_path in scenario.policies(bits):
                with open(self.prefix.unix_path(windows_path), "rb") as file:
                    file.seek(scenario.policy_size)
                    if file.read() != texts.BLOCK * runs:
                        raise BenchFailure("%s: %s did not grow by a block "
                                           "per run" % (what, windows_path))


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


def machine(prefix):
    model = [line.split(":", 1)[1].strip() for line in Path(
        "/proc/cpuinfo").read_text().splitlines() if line.startswith(
            "model name")][:1] or ["?"]
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    debian = Path("/etc/debian_version")
    return "%s, %d cores, %.1f GiB RAM; %s, Linux %s; %s; %s" % (
        model[0], os.cpu_count(), memory / 2**30,
        "Debian " + debian.read_text().strip() if debian.exists()
        else platform.platform(), platform.release(),
        prefix.run(["wine", "--version"]).stdout.decode().strip(),
        subprocess.run(["hyperfine", "--version"], capture_output=True,
                       text=True).stdout.strip())


def derived(medians, empty, small, large, kib, big):
    """What follows from hyperfine's medians ({bits: {scenario: seconds}}),
    which one slow run does not move as it moves a mean."""
    def beyond_empty(m, scenario):
        return m[scenario.name] - m[empty.name]
    rows = [["ms per version, %s versions" % format(s.versions, ","),
             *("%.4f" % (beyond_empty(m, s) / s.versions * 1000)
               for m in medians.values()), ""] for s in (small, large)]
    rows.append(["(t %s - t empty) / (t %s - t empty)" % (
        format(large.versions, ","), format(small.versions, ",")),
        *("%.2f" % (beyond_empty(m, large) / beyond_empty(m, small))
          for m in medians.values()),
        "about %g" % (large.versions / small.versions)])
    rows.append(["t %s / t %s" % (big.name, kib.name),
                 *("%.2f" % (m[big.name] / m[kib.name])
                   for m in medians.values()), "about 1"])
    lines = ["| from the medians | win32 | win64 | expected |",
             "|:---|---:|---:|---:|"]
    return "\n".join(lines + ["| %s |" % " | ".join(row) for row in rows])


# -- main ---------------------------------------------------------------------


def parse_args():
    parser = argparse.ArgumentParser(
        prog="scripts/bench", description=__doc__.splitlines()[0],
        epilog="--quick: 300 and 3,000 versions, 10 MB, 5 runs (options "
               "given as well win over it). Defaults otherwise: 1,000 and "
               "10,000 versions, 100 MB, 9 runs. Exit code 0: every run did "
               "what it should; 1: one did not.")
    parser.add_argument("--quick", action="store_true",
                        help="a short run, to try the bench out")
    parser.add_argument("--runs", type=int, metavar="N",
                        help="timed runs per scenario and executable, after "
                             "a warm-up run")
    parser.add_argument("--versions", type=int, nargs=2,
                        metavar=("SMALL", "LARGE"),
                        help="the two numbers of versions timed")
    parser.add_argument("--big-mb", type=int, metavar="MB",
                        help="size of the big policy file in MiB")
    parser.add_argument("--all-cpus", action="store_true",
                        help="let the prefix run on every CPU instead of one")
    for bits in BITS:
        parser.add_argument("--exe%d" % bits, type=Path, metavar="EXE",
                            default=REPO / ("build/win%d/clipgrant.exe" % bits),
                            help="the %d-bit executable (default: the win%d "
                                 "preset's)" % (bits, bits))
    args = parser.parse_args()
    quick = dict(runs=5, versions=[300, 3000], big_mb=10)
    full = dict(runs=9, versions=[1000, 10000], big_mb=100)
    for name, value in (quick if args.quick else full).items():
        if getattr(args, name) is None:
            setattr(args, name, value)
    if args.runs < 1 or args.big_mb < 1 or not \
            1 <= args.versions[0] < args.versions[1]:
        parser.error("need --runs >= 1, --big-mb >= 1 and "
                     "1 <= SMALL < LARGE versions")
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
        # Everything started from here on inherits it, hyperfine too.
        cpus = cpus[-1:]
        os.sched_setaffinity(0, cpus)
    load_before = Path("/proc/loadavg").read_text().split()[0]
    root = make_root()
    prefix = bench_prefix(root)
    empty = Scenario("key-empty", 0)
    small, large = (Scenario("%d-versions" % n, n) for n in args.versions)
    kib = Scenario("1-KB-file", 1)
    big = Scenario("%d-MB-file" % args.big_mb, 1, args.big_mb * KB * KB)
    series = [("versions", [empty, small, large], False),
              ("policy file", [kib, big], True)]
    medians = {bits: {} for bits in BITS}
    tables = []
    try:
        progress("==> Booting a throwaway Wine prefix in %s..." % root)
        prefix.finish_boot(prefix.boot())
        bench = Bench(prefix, exes, args.runs)
        progress("==> Laying out the Java folders and their policy files...")
        for _, scenarios, _ in series:
            for scenario in scenarios:
                bench.lay_out(scenario)
        for name, scenarios, evict in series:
            for bits in BITS:
                times, table = bench.time(name, scenarios, bits, evict)
                medians[bits].update(times)
                tables.append((name, bits, table))
        description = machine(prefix)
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

    for name, bits, table in tables:
        print("win%d, %s: wall time of %d runs, each scenario after a warm-up "
              "run\n\n%s" % (bits, name, args.runs, table))
    print(derived(medians, empty, small, large, kib, big))
    print()
    for bits, exe in exes.items():
        print("win%d executable: %s, %d bytes" % (bits, exe,
                                                  exe.stat().st_size))
    print("machine: %s" % description)
    print("CPUs the prefix ran on: %s" % ",".join(map(str, cpus)))
    print("load average (1 min) before: %s, after: %s; bench took %.0f s" % (
        load_before, Path("/proc/loadavg").read_text().split()[0],
        time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())

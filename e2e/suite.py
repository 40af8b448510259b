#!/usr/bin/env python3
"""Entry point of the end-to-end suite; ctest calls it (see CMakeLists.txt).

  suite.py setup --state FILE
      Makes a throwaway folder in the temp folder and boots a Wine prefix in
      it, and when run as root a second one that belongs to an unprivileged
      user (for the read-only case: root writes read-only files anyway),
      each with a persistent wineserver. Meanwhile it compiles the checker
      that reads policy files with Java (PolicyCheck.java) into the folder.
      FILE records where they are, and where a prefix of 32-bit Windows
      goes, which the first group that needs it boots.
  suite.py cleanup --state FILE
      Stops those wineservers and removes the folder.
  suite.py run GROUP --state FILE --bits 32|64 --exe EXE --hold-open EXE
          --lock-key EXE
      Runs the cases of test_GROUP.py against one executable (and the
      helpers in e2e/win32 of its bitness).

CLIPGRANT_E2E_USER names the unprivileged user (default: nobody).
"""

import glob
import importlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True

import runner  # noqa: E402
import wine  # noqa: E402
from java_policy import Java  # noqa: E402
from program import Clipgrant  # noqa: E402


def find_jdk():
    """The bin folder of the JDK that reads the policy files."""
    # Debian's OpenJDK that scripts/test installs (17 on Debian 12, 21 on
    # Debian 13), before any javac on PATH: JDK 24 and later have no policy
    # implementation any more.
    debian = sorted(glob.glob("/usr/lib/jvm/java-17-openjdk-*/bin/javac") +
                    glob.glob("/usr/lib/jvm/java-21-openjdk-*/bin/javac"))
    for javac in [*debian, shutil.which("javac")]:
        if javac:
            return Path(javac).resolve().parent
    raise RuntimeError("no JDK to read the policy files with: install "
                       "openjdk-17-jdk-headless on Debian 12, "
                       "openjdk-21-jdk-headless on Debian 13 (scripts/test "
                       "does)")


def compile_checker(classes):
    """Starts javac on PolicyCheck.java; finish_checker() waits for it."""
    jdk = find_jdk()
    compiling = subprocess.Popen(
        [jdk / "javac", "-Xlint:all", "-Werror", "-d", classes,
         HERE / "PolicyCheck.java"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return jdk, compiling


def finish_checker(jdk, compiling, classes):
    """{java, classes, home} of the compiled checker, for Java."""
    output = compiling.communicate(timeout=wine.TIMEOUT)[0]
    if compiling.returncode != 0:
        raise RuntimeError("javac PolicyCheck.java failed:\n" + output)
    java = jdk / "java"
    home = subprocess.run([java, "-cp", classes, "PolicyCheck", "--java-home"],
                          check=True, stdout=subprocess.PIPE, text=True,
                          timeout=wine.TIMEOUT).stdout.strip()
    print("compiled PolicyCheck for %s" % home)
    return {"java": str(java), "classes": str(classes), "home": home}


def load_prefixes(state):
    """The folder and the prefixes that setup booted: the suite's own first,
    then the unprivileged user's, if any."""
    recorded = json.loads(Path(state).read_text())
    prefixes = []
    for entry in recorded["prefixes"]:
        user = wine.lookup_user(entry["user"]) if entry["user"] else None
        prefixes.append(wine.Prefix(entry["root"], user))
    return recorded["root"], prefixes


def load_windows32(state):
    """The prefix of 32-bit Windows, booted or not."""
    root = json.loads(Path(state).read_text())["windows32"]
    return wine.Prefix(root, bits=32)


def load_checker(state):
    """The Java policy checker that setup compiled; None if there is
    none."""
    java = json.loads(Path(state).read_text()).get("java")
    return Java(**java) if java else None


def cleanup(args):
    state = args.state
    if not state.exists():
        return 0
    root, prefixes = load_prefixes(state)
    for prefix in [*prefixes, load_windows32(state)]:
        prefix.stop()
    wine.remove_tree(root)
    state.unlink()
    print("stopped the wineservers and removed %s" % root)
    return 0


def setup(args):
    cleanup(args)  # what a run that was cut short left behind
    started = time.monotonic()
    root = Path(tempfile.mkdtemp(prefix="clipgrant-e2e-"))
    # The unprivileged user's prefix is inside; it must be able to get there.
    root.chmod(0o711)
    prefixes = [wine.Prefix(root / "main")]
    if os.geteuid() == 0:
        user = wine.lookup_user(os.environ.get("CLIPGRANT_E2E_USER", "nobody"))
        prefixes.append(wine.Prefix(root / user.pw_name, user))
    args.state.parent.mkdir(parents=True, exist_ok=True)
    state = {
        "root": str(root),
        "prefixes": [{"root": str(p.root),
                      "user": p.user.pw_name if p.user else None}
                     for p in prefixes],
        # Booted only for the groups that need it: its boot would lengthen
        # every run of the suite.
        "windows32": str(root / "windows32"),
    }
    args.state.write_text(json.dumps(state, indent=2))
    # The boots take a while each; they run side by side, and javac too.
    classes = root / "policy-check"
    jdk, compiling = compile_checker(classes)
    boots = [(prefix, prefix.boot()) for prefix in prefixes]
    for prefix, boot in boots:
        prefix.finish_boot(boot)
        print("booted %s%s" % (prefix.path, " for user %s" % prefix.user.pw_name
                               if prefix.user else ""))
    state["java"] = finish_checker(jdk, compiling, classes)
    args.state.write_text(json.dumps(state, indent=2))
    print("ready in %.1f s" % (time.monotonic() - started))
    return 0


def run(args):
    for path in (args.exe, args.hold_open, args.lock_key):
        if not Path(path).is_file():
            print("%s is missing: build the win%d preset first "
                  "(cmake --preset win%d && cmake --build --preset win%d)"
                  % (path, args.bits, args.bits, args.bits))
            return 1
    if not args.state.exists():
        print("no Wine prefix: the e2e.wine.start test boots it")
        return 1
    _, prefixes = load_prefixes(args.state)
    java = load_checker(args.state)
    if java is None:
        print("no PolicyCheck: the e2e.wine.start test compiles it")
        return 1
    program = Clipgrant(prefixes[0], args.bits, Path(args.exe).resolve(),
                        Path(args.hold_open).resolve(),
                        Path(args.lock_key).resolve())
    module = importlib.import_module("test_" + args.group)
    tests = unittest.defaultTestLoader.loadTestsFromModule(module)
    print("win%d: %s" % (args.bits, program.exe))
    try:
        return runner.run_tests(
            tests, clipgrant=program, java=java,
            unprivileged=prefixes[1] if len(prefixes) > 1 else None,
            windows32=load_windows32(args.state))
    finally:
        java.close()


def options(command, parser):
    if command == "run":
        parser.add_argument("--bits", type=int, choices=(32, 64),
                            required=True)
        parser.add_argument("--exe", required=True)
        parser.add_argument("--hold-open", required=True)
        parser.add_argument("--lock-key", required=True)


if __name__ == "__main__":
    sys.exit(runner.main(__doc__, setup, cleanup, run, options))

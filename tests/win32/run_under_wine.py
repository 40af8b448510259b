#!/usr/bin/env python3
"""Runs a Windows test program under Wine; ctest calls it (see
e2e/CMakeLists.txt).

  run_under_wine.py --state FILE --bits 32|64 EXE [ARGUMENT...]

The program runs under the Wine loader of its bitness, as the end-to-end
suite starts every program (see e2e/wine.py), in the suite's prefix, which the
e2e.wine.start test boots and FILE records, and in a terminal of its own, so
that it has a console. Its standard output is printed once it has ended, and
its exit code is the script's.
"""

import argparse
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
sys.dont_write_bytecode = True

import suite  # noqa: E402
import terminal  # noqa: E402
import wine  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", type=Path, required=True)
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("exe", type=Path)
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if not args.exe.is_file():
        print("%s is missing: build the win32 and win64 presets first "
              "(cmake --preset win64 && cmake --build --preset win64)"
              % args.exe)
        return 1
    if not args.state.exists():
        print("no Wine prefix: the e2e.wine.start test boots it")
        return 1
    _, prefixes = suite.load_prefixes(args.state)
    prefix = prefixes[0]
    screen = terminal.Terminal(prefix)
    with tempfile.TemporaryDirectory(dir=prefix.tmp) as folder:
        output = Path(folder, "stdout")
        try:
            screen.start([prefix.loader(args.bits), args.exe.resolve(),
                          *args.arguments],
                         stdout=output)
            code = screen.wait_for_exit(wine.TIMEOUT)
            if code is None:
                print("%s still runs after %d s; its terminal shows:\n%s"
                      % (args.exe, wine.TIMEOUT, screen.screen()))
        finally:
            screen.close()
        if output.exists():
            sys.stdout.write(output.read_text(errors="replace")
                             .replace("\r\n", "\n"))
    return 1 if code is None else code


if __name__ == "__main__":
    sys.exit(main())

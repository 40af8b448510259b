#!/usr/bin/env python3
"""check_links_test.py CHECKER: runs the link checker on small trees of
Markdown files, one whose links all hold and one per way a link breaks,
and expects it to pass the first and name the broken link in each other."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = None

GUIDE = """# Guide

## Unattended modes: `--check`, `--ensure`, `--remove`

## Setup

## Setup

## C++17, MSVC & MinGW: what's *allowed*?

<a id="kept-name"></a>

```
## Not a heading
[not a link](missing.md)
```

Text with `[a span](missing.md)` in it.
"""

# Every link here holds.
INDEX = """# Index

[guide](guide.md), [folder](docs/), [image
spread over two lines (with brackets)](docs/picture.png),
[modes](guide.md#unattended-modes---check---ensure---remove),
[second setup](guide.md#setup-1), [first](guide.md#setup),
[punctuation](guide.md#c17-msvc--mingw-whats-allowed),
[html](guide.md#kept-name), [here](#index), [web](https://example.com/x.md),
[spaced](<docs/a%20file.md>), [titled](guide.md "The guide").

[ref]: docs/a%20file.md
"""


class Checker(unittest.TestCase):
    def check(self, index):
        with tempfile.TemporaryDirectory() as root:
            (Path(root) / "docs").mkdir()
            (Path(root) / "docs" / "picture.png").write_bytes(b"")
            (Path(root) / "docs" / "a file.md").write_text("# A file\n")
            (Path(root) / "guide.md").write_text(GUIDE)
            (Path(root) / "index.md").write_text(index)
            # A broken link in a build folder is none of the checker's.
            (Path(root) / "build").mkdir()
            (Path(root) / "build" / "x.md").write_text("[x](nowhere.md)\n")
            return subprocess.run([sys.executable, CHECKER, root],
                                  capture_output=True, text=True)

    def test_links_that_hold_pass(self):
        result = self.check(INDEX)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "", ""))

    def test_each_broken_link_is_named_with_its_line(self):
        cases = [
            ("a missing file", "[x](gone.md)",
             "gone.md: no such file or folder"),
            ("a missing folder", "[x](docs/gone/)",
             "docs/gone/: no such file or folder"),
            ("a missing anchor", "[x](guide.md#set-up)",
             "guide.md#set-up: no heading with the anchor #set-up"),
            ("an anchor in upper case", "[x](guide.md#Setup)",
             "guide.md#Setup: no heading with the anchor #Setup"),
            ("a third heading that is not there", "[x](guide.md#setup-2)",
             "no heading with the anchor #setup-2"),
            ("a heading inside code", "[x](guide.md#not-a-heading)",
             "no heading with the anchor #not-a-heading"),
            ("a missing anchor in the same file", "[x](#nowhere)",
             "#nowhere: no heading with the anchor #nowhere"),
            ("an anchor into a file that is not Markdown",
             "[x](docs/picture.png#top)", "that is not Markdown"),
            ("a reference definition", "[r]: docs/gone.md",
             "docs/gone.md: no such file or folder"),
            ("outside the repository", "[x](../index.md)",
             "outside the repository"),
        ]
        for name, link, why in cases:
            with self.subTest(name):
                result = self.check(INDEX + "\n" + link + "\n")
                self.assertEqual(result.returncode, 1, result.stdout)
                line = INDEX.count("\n") + 2
                self.assertEqual(len(result.stdout.splitlines()), 1,
                                 result.stdout)
                self.assertTrue(result.stdout.startswith(
                    "index.md:%d: " % line), result.stdout)
                self.assertIn(why, result.stdout)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()

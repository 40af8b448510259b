#!/usr/bin/env python3
"""check_links.py ROOT: checks the relative links of every Markdown file
under ROOT (build/, dist/ and hidden folders left out).

A link must lead to a file or folder that exists; one with #anchor must
name a Markdown file that has a heading with that anchor, as GitHub makes
them: the heading's text in lower case, each space a "-", punctuation
dropped, a heading that repeats an earlier one's anchor numbered -1, -2...
(headings written with "#" only). Links with a scheme (https:, mailto:)
are not followed, and nothing inside code is a link or a heading.

Prints one line for each broken link, FILE:LINE: TARGET: why, and exits
with 1 when there is any.
"""

import re
import sys
from pathlib import Path
from urllib.parse import unquote

SKIPPED_FOLDERS = {"build", "dist", "node_modules"}

_FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
_CODE_SPAN = re.compile(r"(`+)(?:.|\n)*?(?<!`)\1(?!`)")
# The target of an inline link or image, [text](target "title"); the text
# may span lines and hold brackets of its own, so only "](" is looked for.
_INLINE = re.compile(r'\]\(\s*(<[^>\n]*>|[^\s)]+)(?:\s+"[^"\n]*")?\s*\)')
_REFERENCE = re.compile(r"^ {0,3}\[[^\]\n]+\]:[ \t]*(<[^>\n]*>|\S+)", re.M)
_HEADING = re.compile(r"^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
_HTML_ANCHOR = re.compile(r"""<a\s[^>]*\b(?:id|name)=["']([^"']+)["']""")
_LINK_IN_HEADING = re.compile(r"!?\[([^\]]*)\]\([^)]*\)")
_SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def without_code(text):
    """The text with fenced blocks and code spans blanked out, line breaks
    kept, so that offsets still give line numbers."""
    lines = text.split("\n")
    fence = None
    for i, line in enumerate(lines):
        opened = _FENCE.match(line)
        if fence is None and opened:
            fence = opened.group(1)
            lines[i] = ""
        elif fence is not None:
            closing = opened and opened.group(1)[0] == fence[0] and \
                len(opened.group(1)) >= len(fence) and \
                not line.strip().strip(fence[0])
            if closing:
                fence = None
            lines[i] = ""
    return _CODE_SPAN.sub(
        lambda m: "".join(c if c == "\n" else " " for c in m.group(0)),
        "\n".join(lines))


def slug(heading):
    text = _LINK_IN_HEADING.sub(r"\1", heading).lower()
    kept = "".join(c for c in text if c.isalnum() or c in " -_")
    return kept.replace(" ", "-")


def anchors(path):
    """Every anchor of a Markdown file: its headings' and its HTML ones."""
    text = path.read_text(encoding="utf-8")
    plain = without_code(text)
    found = set(_HTML_ANCHOR.findall(plain))
    seen = {}
    # The blanked copy tells which lines are headings; the anchor comes from
    # the line as written, code spans and all.
    for line, written in zip(plain.split("\n"), text.split("\n")):
        if not _HEADING.match(line):
            continue
        base = slug(_HEADING.match(written).group(1))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def broken_links(md, root, anchor_cache):
    text = without_code(md.read_text(encoding="utf-8"))
    targets = [(m.start(1), m.group(1)) for m in _INLINE.finditer(text)]
    targets += [(m.start(1), m.group(1)) for m in _REFERENCE.finditer(text)]
    for offset, target in sorted(targets):
        line = text.count("\n", 0, offset) + 1
        target = target[1:-1] if target.startswith("<") else target
        if _SCHEME.match(target):
            continue
        path_part, _, anchor = target.partition("#")
        path_part = unquote(path_part)
        if not path_part:
            dest = md
        elif path_part.startswith("/"):
            dest = root / path_part.lstrip("/")
        else:
            dest = md.parent / path_part
        why = None
        resolved = dest.resolve()
        if root.resolve() not in [resolved, *resolved.parents]:
            why = "outside the repository"
        elif not resolved.exists():
            why = "no such file or folder"
        elif anchor:
            if resolved.suffix != ".md" or not resolved.is_file():
                why = "an anchor into a file that is not Markdown"
            else:
                if resolved not in anchor_cache:
                    anchor_cache[resolved] = anchors(resolved)
                if unquote(anchor) not in anchor_cache[resolved]:
                    why = "no heading with the anchor #%s" % anchor
        if why:
            yield "%s:%d: %s: %s" % (md.relative_to(root), line, target, why)


def markdown_files(root):
    for path in sorted(root.rglob("*.md")):
        parts = path.relative_to(root).parts[:-1]
        if any(p in SKIPPED_FOLDERS or p.startswith(".") for p in parts):
            continue
        yield path


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__.strip())
    root = Path(argv[0])
    anchor_cache = {}
    problems = [problem for md in markdown_files(root)
                for problem in broken_links(md, root, anchor_cache)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

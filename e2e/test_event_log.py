"""The event that every --check, --ensure and --remove reports to the
Application log. Wine keeps no event log, but shows the text ReportEventW
is given in its eventlog debug channel, a line at a time, in the class of
the event's type: trace for information, warn for a warning, err for an
error. The message table and Event Viewer's lookup through it cannot be
seen here."""

import re

from cases import ClipgrantTest
from machine import OTHER, OWN, POLICY, home, lay_out
from texts import BLOCK, Summary, about_policy, about_version

# "0024:err:eventlog:ReportEventW L"text\r\n"": the thread's number and the
# function's name may or may not stand there, depending on Wine's version.
EVENT_LINE = re.compile(
    r'^(?:[0-9a-f]+:)?(trace|warn|err):eventlog:(?:ReportEventW )?L?"(.*)"$')
ESCAPE = re.compile(r'\\(x\{?[0-9a-fA-F]+\}?|.)')
TYPES = {"trace": "information", "warn": "warning", "err": "error"}

JRE = r"J:\jre"
JRE_POLICY = JRE + r"\lib\security\java.policy"
# A folder without Java in it: a failure, where a folder that is gone is a
# leftover registration.
NO_JAVA = r"J:\nojava"


def unescaped(text):
    def one(match):
        code = match.group(1)
        if code.startswith("x"):
            return chr(int(code.strip("x{}"), 16))
        return {"r": "\r", "n": "\n", "t": "\t"}.get(code, code)
    return ESCAPE.sub(one, text)


def events(stderr):
    """The events in Wine's debug output, [(type, text)]: each starts with
    its summary line."""
    found = []
    for line in stderr.decode(errors="replace").splitlines():
        match = EVENT_LINE.match(line)
        if not match:
            continue
        kind, text = TYPES[match.group(1)], unescaped(match.group(2))
        if text.startswith("summary: "):
            found.append([kind, text])
        else:
            assert found and found[-1][0] == kind, line
            found[-1][1] += text
    return [tuple(event) for event in found]


class Events(ClipgrantTest):

    def test_one_event_of_each_outcome_with_its_type_and_lines(self):
        bits = self.clipgrant.bits
        missing = about_policy(bits, "1.8", JRE_POLICY, "grant missing")
        failed = about_version(
            bits, "1.9", "error: not correctly installed: no lib\\security "
            "or jre\\lib\\security folder in \"%s\"" % NO_JAVA)
        for name, args, versions, policy, event in [
            ("all present", ["--check"], {"1.8": home(JRE)}, POLICY + BLOCK,
             ("information", [Summary(1, present=1).line(0)])),
            ("added", ["--ensure"], {"1.8": home(JRE)}, POLICY,
             ("information", [Summary(1, added=1).line(0)])),
            ("missing", ["--check"], {"1.8": home(JRE)}, POLICY,
             ("warning", [Summary(1, missing=1).line(3), missing])),
            ("a failure", ["--ensure"],
             {"1.8": home(JRE), "1.9": home(NO_JAVA)}, POLICY + BLOCK,
             ("error", [Summary(2, present=1, failed=1).line(3), failed])),
            ("no Java", ["--remove"], None, POLICY,
             ("warning", [Summary(0).line(4)])),
        ]:
            with self.subTest(name):
                self.clipgrant.seed({OWN: versions, OTHER: None})
                lay_out(self.clipgrant.prefix,
                        {JRE_POLICY: policy, NO_JAVA + r"\readme.txt": b""})
                result = self.clipgrant.run(
                    args, env={"WINEDEBUG": "-all,+eventlog"})
                kind, lines = event
                self.assertEqual(events(result.stderr),
                                 [(kind, "\r\n".join(lines))])
                self.assertTrue(result.stdout.decode().endswith(
                    lines[0] + "\r\n"), "the summary is the last line")

    def test_no_event_without_options(self):
        self.clipgrant.seed({OWN: None, OTHER: None})
        for args in [["--help"], ["--check", "--remove"]]:
            with self.subTest(args[-1]):
                result = self.clipgrant.run(
                    args, env={"WINEDEBUG": "-all,+eventlog"})
                self.assertEqual(events(result.stderr), [])

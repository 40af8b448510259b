"""What clipgrant.exe prints and appends, as the cases expect it: the run
without options' lines, screen and failure report, the block it appends,
and the unattended modes' first line, version lines and summary."""

import re
from dataclasses import dataclass
from pathlib import Path

# -- the run without options --------------------------------------------------

BLOCK = (b"\r\n// added for the QX: applet permissions to work with system "
         b"clipboard\r\n"
         b"\r\n"
         b"grant {\n\tpermission java.awt.AWTPermission \"accessClipboard\";"
         b"\r\n};\r\n")
assert len(BLOCK) == 142

NOT_IN_REGISTRY = ("Java Plug-in section does not found in registry.\r\n"
                   "Please, install JRE 1.3 or higher.")
NOT_INSTALLED = ("> Error: JRE is not correctly installed. "
                 "Please, install JRE 1.3 or higher.")
RESTART_NOTICE = "Changes will take effect after you restart your browser."
PROMPT = "Press <Enter> to continue..."

# The place of the failure varies from build to build.
FAILURE_REPORT = re.compile(
    rb"Exception ERegistryException in module clipgrant\.exe at [0-9A-F]{8}"
    rb"\.\r\nInvalid data type for 'JavaHome'\.\r\n\r\n")


def added(policy):
    return "> %s - Applet permissions successfully added." % policy


def not_found(policy):
    return "> Error: %s is not found." % policy


def denied(policy):
    return "> Error: %s access permission denied." % policy


DENIED = re.compile(r"> Error: (.*) access permission denied\.")


def text_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def screen(lines, restart_notice):
    """All of standard output of a run that reaches the prompt."""
    lines = [*lines, ""]
    if restart_notice:
        lines += [RESTART_NOTICE, ""]
    return text_lines(lines) + PROMPT.encode("ascii")


# -- the unattended modes -----------------------------------------------------


def _project_version():
    """The version in the project() line of CMakeLists.txt, where it is
    written once."""
    cmake = Path(__file__).resolve().parent.parent / "CMakeLists.txt"
    return re.search(r"^project\(clipgrant VERSION ([0-9.]+)",
                     cmake.read_text(), re.MULTILINE).group(1)


VERSION = _project_version()


def title(bits):
    return "clipgrant %s (%d-bit)" % (VERSION, bits)


USAGE = ("Usage: clipgrant [--check | --ensure | --remove] [--codebase URL]... "
         "[--unrestricted] [--log FILE] [--no-java-ok] | --help | --version")


def usage_error(reason):
    """Standard error after a command line that makes no sense."""
    return text_lines(["clipgrant: " + reason, USAGE])


def codebase_block(url):
    """The block for a grant limited to code from url."""
    return BLOCK.replace(b"grant {", b'grant codeBase "%s" {' % url.encode())


NO_VERSIONS = "no Java Plug-in version registered"


def about_view(bits, text):
    return "[%d-bit] %s" % (bits, text)


def about_version(bits, version, text):
    return "[%d-bit] %s: %s" % (bits, version, text)


def about_policy(bits, version, policy, text):
    return "[%d-bit] %s: %s: %s" % (bits, version, policy, text)


def same_file(bits, version):
    return "same file as [%d-bit] %s, left alone" % (bits, version)


# A version key that an uninstall left behind.
LEFTOVER = "leftover registration, skipped: "
NO_JAVA_HOME = LEFTOVER + "no JavaHome value"


def gone(folder):
    """A version key whose JavaHome folder does not exist."""
    return LEFTOVER + '"%s" does not exist' % folder


def for_grant(codebase):
    """What a line ends in where several grants are in play; None for the
    unrestricted one."""
    return " for all code" if codebase is None else " for " + codebase


@dataclass(frozen=True)
class Summary:
    seen: int
    added: int = 0
    present: int = 0
    removed: int = 0
    missing: int = 0
    leftover: int = 0
    failed: int = 0

    def line(self, exit_code):
        return ("summary: %d %s seen, %d added, %d already present, %d "
                "removed, %d missing, %d leftover, %d failed; exit code %d" % (
                    self.seen, "version" if self.seen == 1 else "versions",
                    self.added, self.present, self.removed, self.missing,
                    self.leftover, self.failed, exit_code))


# What the first line says besides the program and its mode: the computer,
# and the local date and time with the offset from UTC.
FIRST_LINE = re.compile(
    r"(?P<what>clipgrant .*) on (?P<computer>[^ ]+) at "
    r"(?P<time>\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC(?P<offset>[+-]\d\d:\d\d)")

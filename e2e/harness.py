r"""The end-to-end tests' harness: clipgrant.exe as seen from outside (what it
prints and writes), how a case seeds the registry and lays out Java
installations, and a TestCase base that runs one executable and compares
every byte it leaves behind.

Every case's files live on drive J: (the prefix's C:\e2e), which is emptied
before each case and compared as a whole after it: a file that the program
changes or creates anywhere on it is seen. Java then reads every policy file
that the program patched or failed to patch, and must find the clipboard
granted to applets (or not) and all that was granted before.
"""

import contextlib
import os
import re
import resource
import signal
import subprocess
import tempfile
import unittest
from collections import Counter
from dataclasses import dataclass, field, replace
from datetime import datetime, timedelta, timezone
from pathlib import Path
from typing import Optional, Sequence

from wine import Prefix

# -- what the program prints and appends --------------------------------------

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


_DENIED = re.compile(r"> Error: (.*) access permission denied\.")


def text_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def screen(lines, restart_notice):
    """All of standard output of a run that reaches the prompt."""
    lines = [*lines, ""]
    if restart_notice:
        lines += [RESTART_NOTICE, ""]
    return text_lines(lines) + PROMPT.encode("ascii")


# -- what the unattended modes print ------------------------------------------


def _project_version():
    """The version in the project() line of CMakeLists.txt, where it is
    written once."""
    cmake = Path(__file__).resolve().parent.parent / "CMakeLists.txt"
    return re.search(r"^project\(clipgrant VERSION ([0-9.]+)",
                     cmake.read_text(), re.MULTILINE).group(1)


VERSION = _project_version()


def title(bits):
    return "clipgrant %s (%d-bit)" % (VERSION, bits)


USAGE = ("Usage: clipgrant [--check | --ensure] [--codebase URL] | --remove | "
         "--help | --version")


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


@dataclass(frozen=True)
class Summary:
    seen: int
    added: int = 0
    present: int = 0
    removed: int = 0
    missing: int = 0
    failed: int = 0

    def line(self, exit_code):
        return ("summary: %d versions seen, %d added, %d already present, %d "
                "removed, %d missing, %d failed; exit code %d" % (
                    self.seen, self.added, self.present, self.removed,
                    self.missing, self.failed, exit_code))


# What the first line says besides the program and its mode: the computer,
# and the local date and time with the offset from UTC.
_FIRST_LINE = re.compile(
    r"(?P<what>clipgrant .*) on (?P<computer>[^ ]+) at "
    r"(?P<time>\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC(?P<offset>[+-]\d\d:\d\d)")


# -- registry data ------------------------------------------------------------

REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD = 0, 1, 2, 3, 4
REG_MULTI_SZ, REG_QWORD = 7, 11


@dataclass(frozen=True)
class Value:
    type: int
    data: bytes


def _utf16(text):
    return text.encode("utf-16-le")


def sz(text):
    return Value(REG_SZ, _utf16(text + "\0"))


def expand_sz(text):
    return Value(REG_EXPAND_SZ, _utf16(text + "\0"))


def multi_sz(*texts):
    return Value(REG_MULTI_SZ, _utf16("".join(t + "\0" for t in texts) + "\0"))


def dword(number):
    return Value(REG_DWORD, number.to_bytes(4, "little"))


def home(path):
    """A version key whose JavaHome is the folder given."""
    return {"JavaHome": sz(path)}


PLUGIN_KEY = r"SOFTWARE\JavaSoft\Java Plug-in"
# Both views as the 64-bit view names them, so one import seeds both: it
# shows the 32-bit view's SOFTWARE as SOFTWARE\Wow6432Node.
_VIEW_KEYS = {
    64: "HKEY_LOCAL_MACHINE\\" + PLUGIN_KEY,
    32: "HKEY_LOCAL_MACHINE\\" + PLUGIN_KEY.replace(
        "SOFTWARE\\", "SOFTWARE\\Wow6432Node\\", 1),
}


def reg_file(views):
    """A .reg file (UTF-16, as regedit writes them) for {bits: versions}.

    versions maps each version key's name to its values ({name: Value});
    None leaves the plug-in key out of that view. All data is written as
    hex(TYPE) so that any type and any bytes, embedded NULs too, go in as
    they are.
    """
    lines = ["Windows Registry Editor Version 5.00", ""]
    for bits, versions in sorted(views.items()):
        if versions is None:
            continue
        lines += ["[%s]" % _VIEW_KEYS[bits], ""]
        for version, values in versions.items():
            lines.append("[%s\\%s]" % (_VIEW_KEYS[bits], version))
            for name, value in values.items():
                lines.append('"%s"=hex(%x):%s' % (
                    name, value.type, ",".join("%02x" % b for b in value.data)))
            lines.append("")
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le")


def seed_commands(windows_reg_path):
    """The Wine commands that put a .reg file's plug-in keys in place of the
    ones in both views: (the deletes, which fail where there is no key, and
    the import).

    reg import skips [-KEY] lines, so the old keys go with reg delete.
    """
    deletes = [["reg", "delete", "HKLM\\" + PLUGIN_KEY, "/f", "/reg:%d" % bits]
               for bits in (32, 64)]
    return deletes, ["reg", "import", windows_reg_path, "/reg:64"]


# -- files on drive J: --------------------------------------------------------

# What a Java installation's policy file looks like before the program.
POLICY = (b'grant codeBase "file:${{java.ext.dirs}}/*" {\r\n'
          b"\tpermission java.security.AllPermission;\r\n"
          b"};\r\n")

# A version that is fine: a case puts one after a failing version to show
# that the walk goes on.
GOOD_HOME = r"J:\good"
GOOD = r"J:\good\lib\security\java.policy"


class Dir:
    """An empty folder in a case's layout."""


DIR = Dir()


@dataclass(frozen=True)
class File:
    content: bytes
    modified: Optional[datetime] = None  # last-write time, in UTC
    read_only: bool = False
    # What the content grants an applet from APPLET, as Permissions; a
    # file given as bytes grants it nothing.
    grants: Sequence[tuple] = ()


def lay_out(prefix, files):
    """Empties J: and creates files ({windows path: bytes | File | DIR})."""
    prefix.wipe_case_drive()
    for windows_path, item in files.items():
        path = prefix.unix_path(windows_path)
        if item is DIR:
            path.mkdir(parents=True, exist_ok=True)
            continue
        if isinstance(item, bytes):
            item = File(item)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(item.content)
        if item.modified is not None:
            stamp = item.modified.replace(tzinfo=timezone.utc).timestamp()
            os.utime(path, (stamp, stamp))
        if item.read_only:
            path.chmod(0o444)
    prefix.give(prefix.case_drive)


def time_stamps(root):
    """{relative path: last-write time in ns} of every file under root."""
    return {path.relative_to(root).as_posix(): path.stat().st_mtime_ns
            for path in Path(root).rglob("*") if path.is_file()}


def snapshot(root):
    """{relative path: bytes, or DIR for a folder} of everything under root."""
    tree = {}
    for path in sorted(Path(root).rglob("*")):
        key = path.relative_to(root).as_posix()
        tree[key] = DIR if path.is_dir() else path.read_bytes()
    return tree


# -- what Java makes of a policy file -----------------------------------------

# Where an applet's classes come from.
APPLET = "http://applets.example/app/"
# A code base that holds APPLET, for a grant limited to one site, and an
# applet from another site, which such a grant must not reach.
CODEBASE = "http://applets.example/app/-"
ELSEWHERE = "http://elsewhere.example/app/"

# Permissions, as a grant entry names them: (type, name, actions), name and
# actions where the type has them.
CLIPBOARD = ("java.awt.AWTPermission", "accessClipboard")
# An AWT permission that nobody grants.
READ_PIXELS = ("java.awt.AWTPermission", "readDisplayPixels")
# The JDK's own policy file grants it to all code, and so does Java when it
# cannot read or parse a policy file: it then falls back to those grants.
JAVA_VERSION = ("java.util.PropertyPermission", "java.version", "read")
# One more permission that the JDK's own policy file grants to all code.
OS_NAME = ("java.util.PropertyPermission", "os.name", "read")

# A grant of one more permission to the applet, for policy files that must
# go on granting what they did.
USER_HOME = ("java.util.PropertyPermission", "user.home", "read")
APPLET_GRANT = (b'grant codeBase "%s" {\r\n'
                b'\tpermission java.util.PropertyPermission "user.home", '
                b'"read";\r\n'
                b'};\r\n') % APPLET.encode()


class Java:
    """The JDK's own policy implementation, asked through PolicyCheck.java.

    One JVM answers all checks of a group; it starts at the first one.
    """

    def __init__(self, java, classes, home):
        self.java = java
        self.classes = classes
        # java.home: the JDK's own policy file is conf/security/java.policy.
        self.home = Path(home)
        self._checker = None
        self._errors = None

    def own_policy(self):
        """The JDK's own policy file, as it is installed."""
        return File((self.home / "conf" / "security" /
                     "java.policy").read_bytes(),
                    grants=[JAVA_VERSION, OS_NAME])

    def check(self, files):
        """Failures, one line each, for [(name, path, grants, denies,
        applet)]: what the file must grant and deny to code from the URL
        applet."""
        if self._checker is None:
            self._errors = tempfile.TemporaryFile()
            self._checker = subprocess.Popen(
                [self.java, "-cp", self.classes, "PolicyCheck"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=self._errors, text=True, encoding="utf-8")
        lines = []
        for name, path, grants, denies, applet in files:
            lines.append("file\t%s\t%s\t%s" % (name, path, applet))
            lines += ["grants\t" + "\t".join(p) for p in grants]
            lines += ["denies\t" + "\t".join(p) for p in denies]
        failures = []
        try:
            self._checker.stdin.write("".join(line + "\n" for line in lines)
                                      + "\n")
            self._checker.stdin.flush()
            # An empty line ends the answer; the end of the output, the JVM.
            for line in iter(self._checker.stdout.readline, ""):
                if line == "\n":
                    return failures
                failures.append(line.rstrip("\n"))
        except BrokenPipeError:
            pass
        self._errors.seek(0)
        raise AssertionError("PolicyCheck ended: " +
                             self._errors.read().decode(errors="replace"))

    def close(self):
        if self._checker is not None:
            self._checker.stdin.close()
            self._checker.wait(timeout=30)
            self._checker.stdout.close()
            self._errors.close()


# -- running the executable ---------------------------------------------------


def file_size_limit(size):
    """preexec_fn: the process may not grow any file past size bytes.

    SIGXFSZ is ignored, so a write that crosses the limit fails (or comes
    back short) instead of killing the process.
    """
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


class Clipgrant:
    """One clipgrant.exe in one prefix; its bitness chooses the registry view
    of the run without options. Beside it, the helpers of its bitness
    (e2e/win32)."""

    def __init__(self, prefix: Prefix, bits, exe, hold_open, lock_key=None):
        self.prefix = prefix
        self.bits = bits
        self.exe = Path(exe)
        self.hold_open = Path(hold_open)
        self.lock_key = Path(lock_key) if lock_key else None

    @property
    def other_bits(self):
        return 32 if self.bits == 64 else 64

    def seed(self, versions, other_view=None):
        """Replaces the plug-in key in both views.

        versions goes into this executable's view, other_view into the
        other one; see reg_file().
        """
        deletes, import_seed = seed_commands("C:\\e2e-seed.reg")
        for delete in deletes:
            self.prefix.wine(*delete, check=False)
        views = {self.bits: versions, self.other_bits: other_view}
        if all(v is None for v in views.values()):
            return
        seed = self.prefix.drive_c / "e2e-seed.reg"
        seed.write_bytes(reg_file(views))
        self.prefix.give(seed)
        self.prefix.wine(*import_seed)

    def seed_views(self, views):
        """Replaces the plug-in key in both views with {bits: versions}; a
        view left out has none."""
        self.seed(views.get(self.bits), views.get(self.other_bits))

    def in_prefix(self, prefix):
        """The same executables in another prefix.

        A prefix of another user gets copies on its drive C:, since that
        user may not be able to read the build folder.
        """
        exes = [self.exe, self.hold_open, self.lock_key]
        if prefix.switches_user:
            folder = prefix.drive_c / ("win%d" % self.bits)
            folder.mkdir(exist_ok=True)
            for exe in filter(None, exes):
                (folder / exe.name).write_bytes(exe.read_bytes())
            prefix.give(folder)
            exes = [exe and folder / exe.name for exe in exes]
        return Clipgrant(prefix, self.bits, *exes)

    def run(self, args=(), **kwargs):
        """Runs the program (current folder J:\\) with the command-line
        arguments given and returns its result."""
        return self.prefix.run(["wine", self.exe, *args], **kwargs)

    def start(self, args=(), **kwargs):
        return self.prefix.popen(["wine", self.exe, *args], **kwargs)

    def held_open(self, windows_path, access, share):
        """Keeps a file open in a second Windows process (see hold_open.cpp)."""
        return self._holding(self.hold_open, access, share, windows_path)

    def key_locked(self, bits, key):
        """Keeps a registry key in one view locked against reading (see
        lock_key.cpp)."""
        return self._holding(self.lock_key, str(bits), key)

    @contextlib.contextmanager
    def _holding(self, helper, *args):
        """Runs a helper that holds something until its input ends."""
        holder = self.prefix.popen(["wine", helper, *args],
                                   stdin=subprocess.PIPE)
        try:
            answer = holder.stdout.readline()
            if answer.strip() != b"held":
                raise AssertionError("%s %s failed: %r %r" % (
                    helper.name, " ".join(args), answer,
                    holder.stderr.read()))
            yield
        finally:
            holder.stdin.close()
            holder.wait(timeout=30)
            holder.stdout.close()
            holder.stderr.close()


# -- test cases ---------------------------------------------------------------


@dataclass
class Case:
    """One run of the program and everything it must leave behind."""
    name: str
    # The plug-in key's versions in the executable's own view ({} for a key
    # without versions, None for no key at all) and in the other view.
    versions: Optional[dict]
    files: dict = field(default_factory=dict)
    # The walk's lines; with failure set, stdout stops after them and the
    # run ends through the failure report.
    lines: Sequence[str] = ()
    # Policy files that end up with the block appended, once per mention;
    # every other file on J: must stay as it was.
    patched: Sequence[str] = ()
    other_view: Optional[dict] = None
    env: dict = field(default_factory=dict)
    failure: bool = False

    def refused(self):
        """Policy files that the walk reports it could not patch."""
        return [match.group(1) for match in map(_DENIED.fullmatch, self.lines)
                if match]

    def old_grants(self):
        """{policy file: what it grants an applet before the run}."""
        return {path: item.grants for path, item in self.files.items()
                if isinstance(item, File) and item.grants}

    def expected_stdout(self):
        if self.failure:
            return text_lines(self.lines)
        return screen(self.lines, restart_notice=bool(self.patched))


# The last-write time of the files a mode's case lays out (unless it gives
# one): a file that the program rewrites shows, and one it leaves alone
# keeps it.
LAID_OUT = datetime(2020, 2, 2, 2, 2, 2)


@dataclass
class ModeCase:
    """One run of an unattended mode and everything it must leave behind."""
    name: str
    args: Sequence[str]
    # The plug-in key's versions in each registry view, {bits: versions}
    # (see reg_file()); a view left out has no plug-in key.
    views: dict
    files: dict = field(default_factory=dict)
    # The lines between the first line and the summary.
    lines: Sequence[str] = ()
    summary: Summary = Summary(0)
    exit_code: int = 0
    # The files that the run changes, with their bytes after it; every
    # other file on J: keeps its bytes and its time stamp.
    changed: dict = field(default_factory=dict)
    env: dict = field(default_factory=dict)
    # The offset from UTC that the first line shows: that of env's TZ.
    utc_offset: str = "+00:00"
    # The mode as the first line shows it, when the arguments spell it
    # otherwise.
    shown: Optional[str] = None

    def laid_out(self):
        """The files, each dated LAID_OUT unless it has a date."""
        files = {}
        for path, item in self.files.items():
            if isinstance(item, bytes):
                item = File(item)
            if isinstance(item, File) and item.modified is None:
                item = replace(item, modified=LAID_OUT)
            files[path] = item
        return files

    def expected_stdout(self, bits):
        """The first line's program and mode, and the lines after it."""
        first = "%s %s" % (title(bits), self.shown or " ".join(self.args))
        rest = text_lines([*self.lines, self.summary.line(self.exit_code)])
        return first, rest


def fleet_case(name, args, versions, before, outcomes, summary, exit_code=0,
               after=None, files=None, **case):
    """A run of a mode over versions, [(bits, version, JavaHome, policy
    file)] in walk order: each file's bytes before the run and after it (as
    before by default), and the outcome of each version. files adds more to
    lay out."""
    views = {64: {}, 32: {}}
    for bits, version, java_home, _ in versions:
        views[bits][version] = home(java_home)
    policies = [policy for *_, policy in versions]
    after = after or before
    return ModeCase(
        name, args, views,
        files={**(files or {}), **dict(zip(policies, before))},
        lines=[about_policy(bits, version, policy, outcome)
               for (bits, version, _, policy), outcome
               in zip(versions, outcomes)],
        summary=summary, exit_code=exit_code,
        changed={policy: new for policy, old, new
                 in zip(policies, before, after) if new != old},
        **case)


class ClipgrantTest(unittest.TestCase):
    """The base of every group's cases.

    The runner (runner.run_tests) gives each test what it runs against: the
    executable in the suite's prefix, the JVM that reads the policy files
    after each case and, when the suite runs as root, a prefix of an
    unprivileged user (else None).
    """
    clipgrant: Clipgrant
    java: Java
    unprivileged: Optional[Prefix]

    maxDiff = None

    def run_case(self, case, clipgrant=None, around=contextlib.nullcontext,
                 runs=1, **run):
        """Seeds, lays out, runs and checks one case.

        around() gives a context that the run happens in, once the files
        are there. With runs, the program runs that many times over the
        same files, each run printing the same.
        """
        clipgrant = clipgrant or self.clipgrant
        clipgrant.seed(case.versions, case.other_view)
        lay_out(clipgrant.prefix, case.files)
        before = snapshot(clipgrant.prefix.case_drive)
        for _ in range(runs):
            with around():
                result = clipgrant.run(env=case.env, **run)
            self.check_result(result, case)
        self.check_files(clipgrant.prefix, before, list(case.patched) * runs,
                         case.refused(), case.old_grants())
        return result

    def run_mode_case(self, case, clipgrant=None,
                      around=contextlib.nullcontext, fresh=True, **run):
        """Seeds, lays out, runs and checks one run of an unattended mode.

        around() gives a context that the run happens in, once the files
        are there. Without fresh, the run finds the registry and J: as the
        case before left them (and checked them to be): case.files says
        what they are.
        """
        clipgrant = clipgrant or self.clipgrant
        prefix = clipgrant.prefix
        if fresh:
            clipgrant.seed_views(case.views)
            lay_out(prefix, case.laid_out())
        before = snapshot(prefix.case_drive)
        stamps = time_stamps(prefix.case_drive)
        with around():
            started = datetime.now(timezone.utc)
            result = clipgrant.run(case.args, env=case.env, **run)
            ended = datetime.now(timezone.utc)
        self.check_mode_output(result.stdout, case, clipgrant.bits,
                               (started, ended))
        self.assert_bytes(result.stderr, b"", "stderr")
        self.assertEqual(result.returncode, case.exit_code, "exit code")
        expected = dict(before)
        for path, content in case.changed.items():
            key = self.drive_key(prefix, path)
            self.assertIsInstance(before.get(key), bytes,
                                  "the case has no file %s" % path)
            expected[key] = content
        self.check_drive(prefix, expected)
        changed = {self.drive_key(prefix, path) for path in case.changed}
        for key, stamp in time_stamps(prefix.case_drive).items():
            if key not in changed:
                self.assertEqual(stamp, stamps[key],
                                 "J:/%s: time stamp" % key)
        self.check_modes_with_java(prefix, case)
        return result

    def check_mode_output(self, stdout, case, bits, during):
        """Standard output is the case's, but for the first line's computer
        name and time, which must lie during the run (started, ended)."""
        first, rest = case.expected_stdout(bits)
        line, end, after = stdout.partition(b"\r\n")
        match = _FIRST_LINE.fullmatch(line.decode("ascii", "replace"))
        if not end or not match:
            self.fail("no first line: %r" % stdout)
        self.assertEqual(match.group("what"), first, "first line")
        self.assertEqual(match.group("offset"), case.utc_offset,
                         "first line's offset from UTC")
        sign = -1 if case.utc_offset.startswith("-") else 1
        hours, minutes = map(int, case.utc_offset[1:].split(":"))
        shown = datetime.strptime(match.group("time"), "%Y-%m-%d %H:%M:%S") \
            .replace(tzinfo=timezone.utc) \
            - sign * timedelta(hours=hours, minutes=minutes)
        started, ended = during
        self.assertTrue(started.replace(microsecond=0) <= shown <= ended,
                        "first line's time %s is not during the run" %
                        match.group("time"))
        self.assert_bytes(after, rest, "stdout after the first line")

    def check_modes_with_java(self, prefix, case):
        """Java reads each policy file that a mode changed, for an applet
        from APPLET and for one from ELSEWHERE: the unrestricted block
        grants both the clipboard, the block for CODEBASE only the first,
        and both get what the file's old content granted them."""
        grants = {path: item.grants for path, item in case.files.items()
                  if isinstance(item, File)}
        files = []
        for path, content in case.changed.items():
            for applet, blocks in ((APPLET, (BLOCK, codebase_block(CODEBASE))),
                                   (ELSEWHERE, (BLOCK,))):
                granted = list(grants.get(path, ()))
                if any(block in content for block in blocks):
                    granted.append(CLIPBOARD)
                files.append(("%s for %s" % (path, applet),
                              prefix.unix_path(path), granted, applet))
        self.ask_java(files)

    def check_result(self, result, case):
        self.assert_bytes(result.stdout, case.expected_stdout(), "stdout")
        if case.failure:
            if not FAILURE_REPORT.fullmatch(result.stderr):
                self.fail("stderr is not the failure report: %r" %
                          result.stderr)
        else:
            self.assert_bytes(result.stderr, b"", "stderr")
        # 1 after the failure report, else 0.
        self.assertEqual(result.returncode, 1 if case.failure else 0,
                         "exit code")

    def check_files(self, prefix, before, patched, refused=(), grants=None):
        """J: is as before, but for the block once per mention in patched;
        then Java reads the policy files in patched and in refused, which
        grant an applet what grants ({path: permissions}) says before."""
        expected = dict(before)
        for windows_path, times in Counter(patched).items():
            key = self.drive_key(prefix, windows_path)
            self.assertIsInstance(before.get(key), bytes,
                                  "the case has no file %s" % windows_path)
            expected[key] = before[key] + BLOCK * times
        self.check_drive(prefix, expected)
        self.check_with_java(prefix, patched, refused, grants or {})

    @staticmethod
    def drive_key(prefix, windows_path):
        """A path on J: as snapshot() names it."""
        return prefix.unix_path(windows_path).relative_to(
            prefix.case_drive).as_posix()

    def check_drive(self, prefix, expected):
        """J: holds what expected says ({key: bytes or DIR}), and nothing
        else."""
        after = snapshot(prefix.case_drive)
        self.assertEqual(sorted(after), sorted(expected), "files on J:")
        for key, content in expected.items():
            if content is DIR or after[key] is DIR:
                self.assertIs(after[key], content, "J:/%s: folder" % key)
            else:
                self.assert_bytes(after[key], content, "J:/" + key)

    def check_with_java(self, prefix, patched, refused, grants):
        """Each policy file that the program patched grants an applet the
        clipboard, each one it could not patch does not, and both grant
        what they granted before, but no other AWT permission, nor what
        Java grants when it does not read the file."""
        grants = {prefix.unix_path(path): permissions
                  for path, permissions in grants.items()}
        files = []
        for windows_path in dict.fromkeys([*patched, *refused]):
            path = prefix.unix_path(windows_path)
            granted = list(grants.get(path, ()))
            if windows_path in patched:
                granted.append(CLIPBOARD)
            files.append((windows_path, path, granted, APPLET))
        self.ask_java(files)

    def ask_java(self, files):
        """Java reads policy files, [(name, path, granted, applet)], and
        must find that each grants code from the URL applet what granted
        says, but none of the clipboard, another AWT permission, or what
        Java grants when it does not read the file unless granted says so."""
        checks = [(name, path, granted,
                   [p for p in (CLIPBOARD, READ_PIXELS, JAVA_VERSION)
                    if p not in granted], applet)
                  for name, path, granted, applet in files]
        if checks:
            failures = self.java.check(checks)
            if failures:
                self.fail("Java reads the policy files otherwise:\n" +
                          "\n".join(failures))

    def assert_bytes(self, actual, expected, what):
        if actual != expected:
            # Line by line, so that the difference shows where it is.
            self.assertEqual(actual.splitlines(keepends=True),
                             expected.splitlines(keepends=True),
                             "%s differs" % what)
            self.fail("%s differs: %r != %r" % (what, actual, expected))

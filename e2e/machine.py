r"""The machine that a case lays out in a Wine prefix: the Java Plug-in's
registry key in each view, and the Java installations and their policy files
on drive J: (the prefix's C:\e2e).

J: is emptied before each case and compared as a whole after it, so a file
that the program changes or creates anywhere on it is seen.
"""

import os
from dataclasses import dataclass
from datetime import datetime, timezone
from pathlib import Path, PureWindowsPath
from typing import Optional, Sequence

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

# The registry views a case names, besides 32 and 64: the one the executable
# under test reads without options, and the other one.
OWN, OTHER = "own", "other"


def _view_key(bits, windows_bits):
    """The plug-in key of a view as the machine's own view names it: on 64-bit
    Windows the 32-bit view's SOFTWARE is SOFTWARE\\Wow6432Node, so that one
    import seeds both; 32-bit Windows has its one view."""
    if bits > windows_bits:
        raise ValueError("no %d-bit view on %d-bit Windows" %
                         (bits, windows_bits))
    key = PLUGIN_KEY
    if bits != windows_bits:
        key = key.replace("SOFTWARE\\", "SOFTWARE\\Wow6432Node\\", 1)
    return "HKEY_LOCAL_MACHINE\\" + key


def reg_file(views, windows_bits=64):
    """A .reg file (UTF-16, as regedit writes them) for {bits: versions} on
    Windows of that bitness.

    versions maps each version key's name to its values ({name: Value});
    None leaves the plug-in key out of that view. All data is written as
    hex(TYPE) so that any type and any bytes, embedded NULs too, go in as
    they are.
    """
    lines = ["Windows Registry Editor Version 5.00", ""]
    for bits, versions in sorted(views.items()):
        if versions is None:
            continue
        key = _view_key(bits, windows_bits)
        lines += ["[%s]" % key, ""]
        for version, values in versions.items():
            lines.append("[%s\\%s]" % (key, version))
            for name, value in values.items():
                lines.append('"%s"=hex(%x):%s' % (
                    name, value.type, ",".join("%02x" % b for b in value.data)))
            lines.append("")
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le")


def seed_commands(windows_reg_path, windows_bits=64):
    """The Wine commands that put a .reg file's plug-in keys in place of the
    ones in every view: (the deletes, which fail where there is no key, and
    the import).

    reg import skips [-KEY] lines, so the old keys go with reg delete.
    """
    delete = ["reg", "delete", "HKLM\\" + PLUGIN_KEY, "/f"]
    if windows_bits == 32:
        return [delete], ["reg", "import", windows_reg_path]
    return ([delete + ["/reg:%d" % bits] for bits in (32, 64)],
            ["reg", "import", windows_reg_path, "/reg:64"])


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
    # What the content grants an applet from java_policy.APPLET, as
    # permissions; a file given as bytes grants it nothing.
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


def windows_file(prefix, windows_path):
    """The Linux path of a path on C: or J:, each part found as Windows
    finds it, whatever its letter case (Wine made C:\\windows\\logs)."""
    path = PureWindowsPath(windows_path)
    found = prefix.unix_path(path.anchor)
    for part in path.parts[1:]:
        matches = [p for p in found.iterdir()
                   if p.name.lower() == part.lower()] if found.is_dir() else []
        found = matches[0] if matches else found / part
    return found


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

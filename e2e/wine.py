r"""Throwaway Wine prefixes, each with a persistent wineserver of its own.

A prefix lives in a folder of its own:

    ROOT/prefix   the WINEPREFIX
    ROOT/tmp      the suite's own temporary files (tmux's sockets)
    ROOT/home     HOME, so that nothing lands in the real home folder

Wine processes get no TMPDIR: Debian's Wine 10 aborts at start whenever it is
set (its wineserver folder code frees the variable's own string). Debian's
Wine then makes its server folder in /tmp, wine-XXXXXX, and writes its name
in the prefix's file "wineserver"; stop() removes it.

The folder C:\e2e of the prefix is also drive J:, where the cases lay out
their Java installations: a drive of their own, so that a path that starts
at the root of the current drive stays in it too.

The prefix may belong to another user (root runs the read-only case as an
unprivileged one); every Wine command then runs as that user.

A prefix is 64-bit Windows (WINEARCH=win64), with a registry view for each
bitness, or 32-bit Windows (win32), with one. Each Windows program starts
under the Wine loader of its own bitness (Debian's /usr/bin/wine is always
the 32-bit one): a 64-bit program started by the 32-bit loader is not the
first process but a child of start.exe /exec, which creates it with
CreateProcess; when that creation fails, start.exe prints "Application could
not be started, or no application associated with the specified file.
ShellExecuteEx failed" and the program never runs. Started by its own
loader, nothing stands between the suite and the program: no start.exe,
whose failure would look like the program's, and a kill reaches the program
itself.
"""

import contextlib
import os
import pwd
import re
import shutil
import subprocess
from pathlib import Path, PureWindowsPath

# Generous: a stuck Wine process fails its case instead of hanging the suite.
TIMEOUT = 120

# Variables of the caller's environment that would reach its desktop or its
# own Wine setup, or change the locale the cases expect.
_DROPPED = ("DISPLAY", "WAYLAND_DISPLAY", "WINELOADER", "WINESERVER",
            "WINEDLLPATH", "WINEARCH", "LC_ALL", "LANG", "LANGUAGE", "TMPDIR")

CASE_DRIVE = "J:"

# Wine's loader for each bitness, where Debian's packages put them (wine32 and
# wine64; /usr/bin/wine runs the first).
LOADERS = {32: "/usr/lib/wine/wine", 64: "/usr/lib/wine/wine64"}


class WineError(RuntimeError):
    pass


class Prefix:
    def __init__(self, root, user=None, bits=64):
        self.root = Path(root)
        # A pwd entry, or None for the user running the suite.
        self.user = user
        # The bitness of the Windows it is.
        self.bits = bits
        self.path = self.root / "prefix"
        self.tmp = self.root / "tmp"
        self.home = self.root / "home"
        self.case_drive = self.path / "drive_c" / "e2e"

    @property
    def drive_c(self):
        return self.path / "drive_c"

    @property
    def switches_user(self):
        return self.user is not None and self.user.pw_uid != os.geteuid()

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items() if k not in _DROPPED}
        env.update(
            WINEPREFIX=str(self.path),
            WINEARCH="win%d" % self.bits,
            WINEDEBUG="-all",
            # No Mono or Gecko installer at boot, no menu entries or file
            # associations written into HOME.
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
            HOME=str(self.home),
            LC_ALL="C.UTF-8",
            TZ="UTC",
        )
        if self.user is not None:
            env.update(USER=self.user.pw_name, LOGNAME=self.user.pw_name)
        env.update(extra or {})
        return env

    def _as_owner(self, kwargs):
        if self.switches_user:
            kwargs.update(user=self.user.pw_uid, group=self.user.pw_gid,
                          extra_groups=[])
        return kwargs

    def popen(self, argv, *, env=None, cwd=None, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
        return subprocess.Popen(
            [str(a) for a in argv], env=self.env(env),
            cwd=str(cwd or self.case_drive), **self._as_owner(kwargs))

    @contextlib.contextmanager
    def started(self, argv, **kwargs):
        """popen(), for the block: a process still running when it ends is
        killed, and whatever way it ends the process is waited for and its
        pipes are closed."""
        with self.popen(argv, **kwargs) as process:
            try:
                yield process
            finally:
                if process.poll() is None:
                    process.kill()

    def run(self, argv, *, input=None, env=None, cwd=None, timeout=TIMEOUT,
            **kwargs):
        """Runs a command in this prefix and returns its CompletedProcess."""
        if input is None:
            kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
        return subprocess.run(
            [str(a) for a in argv], input=input, env=self.env(env),
            cwd=str(cwd or self.case_drive), timeout=timeout,
            **self._as_owner(kwargs))

    def loader(self, bits):
        """The command that starts a Windows program of that bitness."""
        if bits > self.bits:
            raise ValueError("no %d-bit programs on %d-bit Windows" %
                             (bits, self.bits))
        return LOADERS[bits]

    def wine(self, *args, check=True, **kwargs):
        result = self.run(["wine", *args], **kwargs)
        if check and result.returncode != 0:
            raise WineError("wine %s: exit code %d\n%s" % (
                " ".join(map(str, args)), result.returncode,
                result.stderr.decode(errors="replace")))
        return result

    # -- files ---------------------------------------------------------------

    def unix_path(self, windows_path):
        """The Linux path of a path on drive C: or on the case drive J:."""
        path = PureWindowsPath(windows_path)
        roots = {"C:": self.drive_c, CASE_DRIVE: self.case_drive}
        drive = path.drive.upper()
        if drive not in roots or not path.root:
            raise ValueError("not an absolute path on C: or J:: %s" % path)
        return roots[drive].joinpath(*path.parts[1:])

    def give(self, path):
        """Hands a file or a folder tree that root made over to the owner."""
        if not self.switches_user:
            return
        path = Path(path)
        for item in [path, *path.rglob("*")] if path.is_dir() else [path]:
            os.lchown(item, self.user.pw_uid, self.user.pw_gid)

    def wipe_case_drive(self):
        """Empties drive J: (as root if need be, whatever modes files have)."""
        for item in self.case_drive.iterdir():
            if item.is_dir() and not item.is_symlink():
                _make_writable(item)
                shutil.rmtree(item)
            else:
                item.unlink()

    # -- lifetime ------------------------------------------------------------

    @property
    def booted(self):
        return self.case_drive.is_dir()

    def boot_now(self):
        """Boots the prefix unless it has been booted already."""
        if not self.booted:
            self.finish_boot(self.boot())

    def boot(self):
        """Starts the boot; returns the running wineboot for finish_boot()."""
        for folder in (self.root, self.tmp, self.home):
            folder.mkdir(parents=True, exist_ok=True)
        self.path.mkdir(exist_ok=True)
        self.give(self.root)
        # The server comes first and stays: every process of the suite then
        # talks to it, so limits set on a case's process (ulimit -f) never
        # reach the server or the services the boot starts.
        server = self.run(["wineserver", "-p"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, cwd=self.root)
        if server.returncode != 0:
            raise WineError("wineserver -p failed in %s" % self.path)
        # The services that the boot leaves running inherit these streams, so
        # a file rather than a pipe that nobody would ever close. Wine's own
        # error lines go there too: they are all there is to tell why a boot
        # failed.
        with open(self.root / "boot.log", "wb") as log:
            return self.popen(["wineboot", "-i"], stdout=log,
                              stderr=subprocess.STDOUT, cwd=self.root,
                              env={"WINEDEBUG": "err+all,fixme-all"})

    def finish_boot(self, boot):
        """Waits for boot(); a failed first boot is tried once more.

        A new prefix's first boot has been seen to fail at random (kernel32.dll
        not loadable, after an update that ran only part of its steps) on a
        machine where the boots before and after it worked: the second try
        starts again from an empty prefix, and a Wine that cannot boot at all
        still fails here, with both logs.
        """
        if boot.wait(timeout=TIMEOUT * 2) != 0:
            first = self._boot_log()
            print("wineboot -i failed, booting once more in a new prefix:\n"
                  + first)
            self.stop()
            remove_tree(self.root)
            if self.boot().wait(timeout=TIMEOUT * 2) != 0:
                raise WineError("wineboot -i failed twice:\n%s\n-- again:\n%s"
                                % (first, self._boot_log()))
        self.case_drive.mkdir()
        self.give(self.case_drive)
        link = self.path / "dosdevices" / CASE_DRIVE.lower()
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(self.case_drive)
        self.give(link)

    def _boot_log(self):
        return (self.root / "boot.log").read_text(errors="replace")

    def stop(self):
        """Stops the wineserver and with it every process of the prefix, and
        removes the server folder that Debian's Wine made for it."""
        if self.path.is_dir():
            self.run(["wineserver", "-k"], stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, cwd=self.root)
            named = self.path / "wineserver"
            if named.is_file():
                name = named.read_text().strip()
                if re.fullmatch(r"wine-\w{6}", name):
                    remove_tree(Path("/tmp", name))


def _make_writable(folder):
    # Removing an entry needs write access to the folder that holds it.
    for item in [folder, *folder.rglob("*")]:
        if item.is_dir() and not item.is_symlink():
            item.chmod(item.stat().st_mode | 0o700)


def remove_tree(root):
    root = Path(root)
    if root.is_dir():
        _make_writable(root)
        shutil.rmtree(root)


def lookup_user(name):
    try:
        return pwd.getpwnam(name)
    except KeyError:
        raise WineError(
            "no user %r to run the read-only case as; set "
            "CLIPGRANT_E2E_USER to an unprivileged user" % name) from None

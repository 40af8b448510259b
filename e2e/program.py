"""The executable under test in a Wine prefix, with the helper programs of
its bitness beside it (e2e/win32): how a case seeds the registry for it,
runs it, and holds a file or a registry key while it runs."""

import contextlib
import resource
import signal
import subprocess
from pathlib import Path

from machine import OTHER, OWN, reg_file, seed_commands
from wine import Prefix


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

    def seed(self, views):
        """Replaces the plug-in key in every view with {view: versions}; a
        view is 32, 64, machine.OWN (this executable's) or machine.OTHER,
        and one left out has no plug-in key (see machine.reg_file())."""
        named = {OWN: self.bits, OTHER: self.other_bits}
        views = {named.get(view, view): versions
                 for view, versions in views.items()}
        windows_bits = self.prefix.bits
        deletes, import_seed = seed_commands("C:\\e2e-seed.reg", windows_bits)
        for delete in deletes:
            self.prefix.wine(*delete, check=False)
        if all(v is None for v in views.values()):
            return
        seed = self.prefix.drive_c / "e2e-seed.reg"
        seed.write_bytes(reg_file(views, windows_bits))
        self.prefix.give(seed)
        self.prefix.wine(*import_seed)

    def in_prefix(self, prefix):
        """The same executables in another prefix.

        A prefix of another user gets copies on its drive C:, since that
        user may not be able to read the build folder.
        """
        exes = [self.exe, self.hold_open, self.lock_key]
        if prefix.switches_user:
            exes = [exe and self._copy(exe, prefix, exe.name) for exe in exes]
        return Clipgrant(prefix, self.bits, *exes)

    def named(self, name):
        """A copy of the executable under another file name."""
        return Clipgrant(self.prefix, self.bits,
                         self._copy(self.exe, self.prefix, name),
                         self.hold_open, self.lock_key)

    def _copy(self, exe, prefix, name):
        folder = prefix.drive_c / ("win%d" % self.bits)
        folder.mkdir(exist_ok=True)
        (folder / name).write_bytes(exe.read_bytes())
        prefix.give(folder)
        return folder / name

    def argv(self, args=()):
        """The command line that starts the program with these arguments."""
        return [self.prefix.loader(self.bits), self.exe, *args]

    def run(self, args=(), **kwargs):
        """Runs the program (current folder J:\\) with the command-line
        arguments given and returns its result."""
        return self.prefix.run(self.argv(args), **kwargs)

    def started(self, args=(), **kwargs):
        """The program started, for a block (see wine.Prefix.started())."""
        return self.prefix.started(self.argv(args), **kwargs)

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
        with self.prefix.started([self.prefix.loader(self.bits), helper, *args],
                                 stdin=subprocess.PIPE) as holder:
            answer = holder.stdout.readline()
            if answer.strip() != b"held":
                raise AssertionError("%s %s failed: %r %r" % (
                    helper.name, " ".join(args), answer,
                    holder.stderr.read()))
            try:
                yield
            finally:
                # Let go whatever happened: lock_key gives the key its old
                # access back, which a kill would not.
                holder.stdin.close()
                holder.wait(timeout=30)

"""A terminal for Wine's console: a detached tmux session of the suite's own.

Wine gives a program started in a terminal a console that draws on that
terminal, and renders console colours as SGR escape sequences; capture-pane
-e hands them back, and Screen reads them into the colour of every cell.
"""

import itertools
import re
import shlex
import subprocess
import time
from dataclasses import dataclass

SESSION = "clipgrant"
_TERMINALS = itertools.count()
_EXITED = "clipgrant-e2e exited "
# Generous: Wine starts slowly on a busy machine. A case that waits this long
# fails with what the screen showed.
WAIT = 120
_SGR = re.compile(r"\x1b\[([0-9;]*)m")


@dataclass(frozen=True)
class Cell:
    char: str
    fg: str  # the SGR number of the foreground colour, "" for the default
    bg: str


class Screen:
    def __init__(self, captured):
        self.rows = []
        # The colours carry over from one row to the next: Wine 8 leaves a
        # row's colour in force, Wine 10 ends each coloured row with SGR 39
        # (default foreground) and sets the colour again on the next.
        fg = bg = ""
        for line in captured.rstrip("\n").split("\n"):
            row = []
            position = 0
            for match in _SGR.finditer(line):
                row += [Cell(c, fg, bg) for c in line[position:match.start()]]
                position = match.end()
                for code in (match.group(1) or "0").split(";"):
                    number = int(code or 0)
                    if number == 0:
                        fg = bg = ""
                    elif 30 <= number <= 37 or 90 <= number <= 97:
                        fg = str(number)
                    elif number == 39:
                        fg = ""
                    elif 40 <= number <= 47 or 100 <= number <= 107:
                        bg = str(number)
                    elif number == 49:
                        bg = ""
            row += [Cell(c, fg, bg) for c in line[position:]]
            self.rows.append(row)

    def text(self, row):
        return "".join(cell.char for cell in self.rows[row]).rstrip()

    def texts(self):
        """The text of every row, without trailing blanks or blank rows."""
        texts = [self.text(row) for row in range(len(self.rows))]
        while texts and not texts[-1]:
            texts.pop()
        return texts

    def __str__(self):
        return "\n".join(self.texts())


def wait_until(read, condition, seconds):
    """The first value of read() that meets condition, or the last one read
    once seconds have passed."""
    deadline = time.monotonic() + seconds
    while True:
        value = read()
        if condition(value) or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


class Terminal:
    """One tmux session running a shell command; the tmux server's socket is
    in the prefix's own temp folder, a new one for each terminal, so that a
    server still on its way out cannot take the next terminal's commands."""

    def __init__(self, prefix, width=100, height=30):
        self.prefix = prefix
        self.socket = prefix.tmp / ("tmux-%d.sock" % next(_TERMINALS))
        self.width = width
        self.height = height

    def tmux(self, *args):
        result = self.prefix.run(
            ["tmux", "-S", self.socket, "-f", "/dev/null", *args],
            env={"TERM": "xterm-256color"}, timeout=30)
        if result.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (
                " ".join(map(str, args)), result.stderr.decode()))
        return result.stdout.decode()

    def _show(self, fmt):
        """What tmux's format fmt says of the session's pane."""
        return self.tmux("display-message", "-p", "-t", SESSION, fmt)

    def old_lines(self):
        """The lines start() fills the screen with, twice its height."""
        return ["old line %d" % i for i in range(1, self.height * 2 + 1)]

    def start(self, argv, stdout=None):
        """Fills the screen with old lines, then runs argv; the session stays
        when it ends. With stdout, argv's standard output goes to that file;
        its input and standard error stay the terminal.

        The exit code comes back through the terminal itself, as the pane's
        title, written by the shell once argv has ended: tmux reads it after
        everything argv drew, so when the title is there the screen is
        complete. (A file written by the shell could be seen half-written, or
        before tmux has read the last of the output.)
        """
        run = shlex.join(map(str, argv))
        if stdout is not None:
            run += " >" + shlex.quote(str(stdout))
        title = "printf '\\033]2;%s%%d\\033\\\\' $?" % _EXITED
        command = "printf '%%s\\n' %s; %s; %s; exec sleep infinity" % (
            shlex.join(self.old_lines()), run, title)
        # As separate arguments tmux runs it directly, whatever the user's
        # shell.
        self.tmux("new-session", "-d", "-s", SESSION, "-x", str(self.width),
                  "-y", str(self.height), "sh", "-c", command)

    def exit_code(self):
        """argv's exit code once it has ended and the screen shows all it
        drew; None while it runs."""
        title = self._show("#{pane_title}").rstrip("\n")
        return int(title[len(_EXITED):]) if title.startswith(_EXITED) \
            else None

    def wait_for_exit(self, seconds=WAIT):
        """argv's exit code; None if it still runs after that long."""
        return wait_until(self.exit_code, lambda code: code is not None,
                          seconds)

    def screen(self):
        # -N keeps trailing blanks, so that their colour shows too.
        return Screen(self.tmux("capture-pane", "-p", "-e", "-N",
                                "-t", SESSION))

    def wait_for_screen(self, condition, seconds=WAIT):
        """The first screen that meets condition; the last one if none."""
        return wait_until(self.screen, condition, seconds)

    def pane_size(self):
        width, height = self._show("#{pane_width} #{pane_height}").split()
        return int(width), int(height)

    def cursor(self):
        x, y = self._show("#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def reads_keys_itself(self):
        """Whether Wine's console has taken the pane's terminal out of
        canonical mode. Until then the terminal does its own line editing:
        it echoes what is typed and turns Enter into a line feed, which a
        console read does not take as the end of the line, so keys sent
        earlier leave the program waiting for ever."""
        tty = self._show("#{pane_tty}").strip()
        mode = subprocess.run(["stty", "-F", tty], capture_output=True,
                              text=True, check=True).stdout
        return "-icanon" in mode.split()

    def wait_until_it_reads_keys(self, seconds=WAIT):
        """True once Wine's console reads the keys itself (a console read
        has begun); False if it still has not after that long."""
        return wait_until(self.reads_keys_itself, bool, seconds)

    def send_keys(self, *keys):
        self.tmux("send-keys", "-t", SESSION, *keys)

    def close(self):
        self.prefix.run(["tmux", "-S", self.socket, "kill-server"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

"""A terminal for Wine's console: a detached tmux session of the suite's own.

Wine gives a program started in a terminal a console that draws on that
terminal, and renders console colours as SGR escape sequences; capture-pane
-e hands them back, and Screen reads them into the colour of every cell.
"""

import re
import shlex
import subprocess
import time
from dataclasses import dataclass

SESSION = "clipgrant"
_SGR = re.compile(r"\x1b\[([0-9;]*)m")


@dataclass(frozen=True)
class Cell:
    char: str
    fg: str  # the SGR number of the foreground colour, "" for the default
    bg: str


class Screen:
    def __init__(self, captured):
        self.rows = []
        fg = bg = ""  # the colours carry over from one row to the next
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


class Terminal:
    """One tmux session running a shell command; the tmux server's socket is
    in the prefix's own temp folder."""

    def __init__(self, prefix, width=100, height=30):
        self.prefix = prefix
        self.socket = prefix.tmp / "tmux.sock"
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

    def start(self, argv, exit_code_file):
        """Fills the screen with old lines, then runs argv; its exit code
        goes to exit_code_file, and the session stays."""
        command = ('for i in $(seq %d); do echo "old line $i"; done; '
                   "%s; echo $? > %s; exec sleep 600" % (
                       self.height * 2, shlex.join(map(str, argv)),
                       shlex.quote(str(exit_code_file))))
        # As separate arguments tmux runs it directly, whatever the user's
        # shell.
        self.tmux("new-session", "-d", "-s", SESSION, "-x", str(self.width),
                  "-y", str(self.height), "sh", "-c", command)

    def screen(self):
        # -N keeps trailing blanks, so that their colour shows too.
        return Screen(self.tmux("capture-pane", "-p", "-e", "-N",
                                "-t", SESSION))

    def wait_for_screen(self, condition, seconds=30):
        """The first screen that meets condition; the last one if none."""
        deadline = time.monotonic() + seconds
        while True:
            screen = self.screen()
            if condition(screen) or time.monotonic() > deadline:
                return screen
            time.sleep(0.1)

    def pane_size(self):
        width, height = self.tmux("display-message", "-p", "-t", SESSION,
                                  "#{pane_width} #{pane_height}").split()
        return int(width), int(height)

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "-t", SESSION,
                         "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def send_keys(self, *keys):
        self.tmux("send-keys", "-t", SESSION, *keys)

    def close(self):
        self.prefix.run(["tmux", "-S", self.socket, "kill-server"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

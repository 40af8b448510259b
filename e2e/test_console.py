"""The program on a console: Wine's console in a tmux pane."""

import re

from harness import (NOT_INSTALLED, PROMPT, RESTART_NOTICE, ClipgrantTest,
                     added, dword, home, lay_out, snapshot)
from terminal import Terminal
from test_walk import GOOD, GOOD_HOME, POLICY

# How Wine's console shows the text attributes the program uses.
BRIGHT_GREEN, BRIGHT_RED, YELLOW, BRIGHT_WHITE = "92", "91", "93", "97"
BLUE = "44"  # background of the attribute 0x1E that "color 1E" sets


class Console(ClipgrantTest):

    def setUp(self):
        self.terminal = Terminal(self.clipgrant.prefix)
        self.addCleanup(self.terminal.close)

    def start(self, versions, files, argv=None):
        self.clipgrant.seed(versions)
        lay_out(self.clipgrant.prefix, files)
        self.before = snapshot(self.clipgrant.prefix.case_drive)
        self.terminal.start(argv or ["wine", self.clipgrant.exe])

    def wait_for_prompt(self):
        screen = self.terminal.wait_for_screen(lambda s: PROMPT in str(s))
        self.assertIn(PROMPT, str(screen))
        return screen

    def answer_prompt(self):
        """Checks that the program waits, then types an answer."""
        self.assertIsNone(self.terminal.exit_code(),
                          "ended without waiting for Enter")
        self.terminal.send_keys("y", "e", "s", "Enter")

    def exit_code(self):
        """Once it has ended, and the screen holds all it drew."""
        code = self.terminal.wait_for_exit()
        self.assertIsNotNone(code, "still running; the screen:\n%s" %
                             self.terminal.screen())
        return code

    def assert_rows(self, screen, expected):
        """The screen holds exactly these rows, from the top, each in its
        colour: [(text, foreground)]; nothing else is left on it."""
        self.assertEqual(screen.texts(), [text for text, _ in expected],
                         "the screen:\n%s" % screen)
        for row, (text, fg) in enumerate(expected):
            colours = {cell.fg for cell in screen.rows[row][:len(text)]
                       if cell.char != " "}
            self.assertEqual(colours, {fg} if text else set(),
                             "colour of %r" % text)

    def test_colours_and_prompt(self):
        broken = r"J:\broken"
        self.start({"1.4": home(GOOD_HOME), "1.5": home(broken)},
                   {GOOD: POLICY, broken + "\\lib": b""})
        screen = self.wait_for_prompt()
        # The old lines are gone: the screen was cleared and the text starts
        # at the top.
        self.assert_rows(screen, [
            (added(GOOD), BRIGHT_GREEN),
            (NOT_INSTALLED, BRIGHT_RED),
            ("", None),
            (RESTART_NOTICE, YELLOW),
            ("", None),
            (PROMPT, BRIGHT_WHITE),
        ])
        self.assertEqual(self.terminal.cursor(), (len(PROMPT), 5),
                         "no line end after the prompt")
        self.answer_prompt()
        self.assertEqual(self.exit_code(), 0)
        self.check_files(self.clipgrant.prefix, self.before, [GOOD])

    def test_no_plug_in_key(self):
        self.start(None, {})
        screen = self.wait_for_prompt()
        self.answer_prompt()
        self.assert_rows(screen, [
            ("Java Plug-in section does not found in registry.", BRIGHT_RED),
            ("Please, install JRE 1.3 or higher.", BRIGHT_RED),
            ("", None),
            (PROMPT, BRIGHT_WHITE),
        ])
        self.assertEqual(self.exit_code(), 0)

    def test_clears_in_the_attribute_in_force(self):
        # cmd's "color 1E" makes yellow on blue the console's attribute;
        # every cell the program does not write keeps it after the clear.
        exe = "Z:" + str(self.clipgrant.exe).replace("/", "\\")
        self.start({}, {}, ["wine", "cmd", "/c", "color 1E & " + exe])
        screen = self.wait_for_prompt()
        self.answer_prompt()
        self.assertEqual(screen.texts(), ["", PROMPT])
        # tmux leaves out blanks in the default colours: every row must be
        # there in full.
        width, height = self.terminal.pane_size()
        self.assertEqual([len(row) for row in screen.rows], [width] * height)
        for y, row in enumerate(screen.rows):
            written = len(PROMPT) if y == 1 else 0
            self.assertEqual({cell.bg for cell in row[written:]}, {BLUE},
                             "background of row %d" % y)
        self.assertEqual(self.exit_code(), 0)

    def test_failure_report_on_the_console(self):
        self.start({"1": {"JavaHome": dword(1)}, "2": home(GOOD_HOME)},
                   {GOOD: POLICY})
        self.assertEqual(self.exit_code(), 1)  # no Enter needed
        texts = self.terminal.screen().texts()
        self.assertEqual(len(texts), 2, "the screen:\n%s" % "\n".join(texts))
        self.assertRegex(texts[0], r"^Exception ERegistryException in module "
                         r"clipgrant\.exe at [0-9A-F]{8}\.$")
        self.assertEqual(texts[1], "Invalid data type for 'JavaHome'.")
        self.check_files(self.clipgrant.prefix, self.before, [])

    def test_the_clear_is_the_programs_own(self):
        # Wine's console on its own leaves the terminal's old lines alone, so
        # the cleared screens above come from the program.
        self.start(None, {}, ["wine", self.clipgrant.hold_open])
        self.assertEqual(self.exit_code(), 2)  # its usage message
        texts = self.terminal.screen().texts()
        self.assertTrue(any(re.fullmatch(r"old line \d+", t) for t in texts),
                        "\n".join(texts))

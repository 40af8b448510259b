"""The program on a console: Wine's console in a tmux pane."""

from cases import Case, ClipgrantTest
from machine import (GOOD, GOOD_HOME, OWN, POLICY, dword, home, lay_out,
                     snapshot)
from terminal import WAIT, Terminal, wait_until
from texts import (BLOCK, NO_JAVA_HOME, NO_VERSIONS, NOT_INSTALLED, PROMPT,
                   RESTART_NOTICE, Summary, about_policy, about_version,
                   about_view, added, same_file, title)

# How Wine's console shows the text attributes the program uses.
BRIGHT_GREEN, BRIGHT_RED, YELLOW, BRIGHT_WHITE = "92", "91", "93", "97"
BLUE = "44"  # background of the attribute 0x1E that "color 1E" sets
BLACK = "40"  # background of the program's colours once "color" has run


class Console(ClipgrantTest):

    def setUp(self):
        # As wide as a console on Windows today: the modes' summary line
        # holds more than 100 characters.
        self.terminal = Terminal(self.clipgrant.prefix, width=120)
        self.addCleanup(self.terminal.close)

    def start(self, views, files, argv=None, stdout=None):
        """Seeds the registry with views (see Clipgrant.seed()), lays out
        files and runs argv (the program by default) in the terminal."""
        self.clipgrant.seed(views)
        lay_out(self.clipgrant.prefix, files)
        self.before = snapshot(self.clipgrant.prefix.case_drive)
        self.terminal.start(argv or self.clipgrant.argv(), stdout)

    def wait_for_prompt(self):
        screen = self.terminal.wait_for_screen(lambda s: PROMPT in str(s))
        self.assertIn(PROMPT, str(screen))
        return screen

    def answer_prompt(self):
        """Checks that the program waits, then types an answer."""
        self.assertIsNone(self.terminal.exit_code(),
                          "ended without waiting for Enter")
        self.assertTrue(self.terminal.wait_until_it_reads_keys(),
                        "no console read began; the screen:\n%s"
                        % self.terminal.screen())
        self.terminal.send_keys("y", "e", "s", "Enter")

    def in_cmd(self, command):
        """argv for cmd /c command, cmd of the program's bitness, where the
        program's path is on Wine's drive Z:, the root of the Linux file
        system."""
        program = "Z:" + str(self.clipgrant.exe).replace("/", "\\")
        return [self.clipgrant.prefix.loader(self.clipgrant.bits), "cmd", "/c",
                command.format(program=program)]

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
        self.start({OWN: {"1.4": home(GOOD_HOME), "1.5": home(broken)}},
                   {GOOD: POLICY, broken + "\\lib": b""})
        screen = self.wait_for_prompt()
        # The old lines are gone: the screen was cleared and the text starts
        # at the top. (Wine's console on its own leaves them alone: see
        # test_output_to_a_file_leaves_the_console_alone.)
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
        self.start({}, {})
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
        self.start({OWN: {}}, {}, self.in_cmd("color 1E & {program}"))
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
        self.start({OWN: {"1": {"JavaHome": dword(1)},
                          "2": home(GOOD_HOME)}}, {GOOD: POLICY})
        self.assertEqual(self.exit_code(), 1)  # no Enter needed
        texts = self.terminal.screen().texts()
        self.assertEqual(len(texts), 2, "the screen:\n%s" % "\n".join(texts))
        self.assertRegex(texts[0], r"^Exception ERegistryException in module "
                         r"clipgrant\.exe at [0-9A-F]{8}\.$")
        self.assertEqual(texts[1], "Invalid data type for 'JavaHome'.")
        self.check_files(self.clipgrant.prefix, self.before, [])

    def test_output_to_a_file_leaves_the_console_alone(self):
        # clipgrant > log.txt, with input and standard error still the
        # console: the console unit works on standard output only, so it
        # neither clears the screen nor colours it. The terminal's old lines
        # stay as they were, which also shows that the cleared screens above
        # are the program's doing, not Wine's.
        broken = r"J:\broken"
        case = Case("output to a file",
                    {OWN: {"1.4": home(GOOD_HOME), "1.5": home(broken)}},
                    files={GOOD: POLICY, broken + "\\lib": b""},
                    lines=[added(GOOD), NOT_INSTALLED], patched=[GOOD])
        log = self.clipgrant.prefix.root / "console-stdout.txt"
        self.start(case.views, case.files, stdout=log)
        policy = self.clipgrant.prefix.unix_path(GOOD)
        self.assertTrue(wait_until(lambda: policy.stat().st_size >
                                   len(POLICY), bool, WAIT), "no patch")
        self.answer_prompt()
        self.assertEqual(self.exit_code(), 0)
        screen = self.terminal.screen()
        # All that was added is the answer typed at the prompt, on the last
        # row; its line end scrolled the screen up a line.
        self.assertEqual(screen.texts(),
                         self.terminal.old_lines()[2 - self.terminal.height:]
                         + ["yes"], "the screen:\n%s" % screen)
        self.assertEqual({(cell.fg, cell.bg) for row in screen.rows
                          for cell in row}, {("", "")}, "colours")
        self.assert_bytes(log.read_bytes(), case.expected_stdout(), "the log")
        self.check_files(self.clipgrant.prefix, self.before, case.patched)

    def test_unattended_mode_colours_its_lines_and_clears_nothing(self):
        # In the console's own attribute, yellow on blue, with a line of
        # cmd's before the program and one after it: each version's line in
        # its colour on black (green: in the wanted state, yellow: grant
        # missing, red: an error), the rest, a leftover key's line among it,
        # in the console's own attribute, which is also what the line after
        # the program gets; the line before stays.
        present = r"J:\a\lib\security\java.policy"
        missing = r"J:\b\lib\security\java.policy"
        self.start(
            {64: {"1.3": {}, "1.4": home(r"J:\a"), "1.5": home(r"J:\b"),
                  "1.6": {"JavaHome": dword(6)}, "1.7": home(r"j:\A")}},
            {present: POLICY + BLOCK, missing: POLICY},
            self.in_cmd("color 1E & echo before & {program} --check & "
                        "echo after"))
        self.exit_code()
        screen = self.terminal.screen()
        own = (YELLOW, BLUE)
        rows = [
            ("before", own),
            (title(self.clipgrant.bits) + " --check on ", own),
            (about_version(64, "1.3", NO_JAVA_HOME), own),
            (about_policy(64, "1.4", present, "grant present"),
             (BRIGHT_GREEN, BLACK)),
            (about_policy(64, "1.5", missing, "grant missing"),
             (YELLOW, BLACK)),
            (about_version(64, "1.6", "error: Invalid data type for "
                           "'JavaHome'"), (BRIGHT_RED, BLACK)),
            (about_policy(64, "1.7", r"j:\A\lib\security\java.policy",
                          same_file(64, "1.4")), own),
            (about_view(32, NO_VERSIONS), own),
            (Summary(5, present=1, missing=1, leftover=1, failed=1).line(3),
             own),
            ("after", own),
        ]
        texts = screen.texts()
        self.assertEqual(len(texts), len(rows), "the screen:\n%s" % screen)
        for row, (text, colours) in enumerate(rows):
            # The first line's computer and time: see the modes group.
            shown = texts[row][:len(text)] if row == 1 else texts[row]
            self.assertEqual(shown, text, "row %d" % row)
            self.assertEqual({(cell.fg, cell.bg) for cell in
                              screen.rows[row][:len(texts[row])]},
                             {colours}, "colours of %r" % text)
        self.check_files(self.clipgrant.prefix, self.before, [])

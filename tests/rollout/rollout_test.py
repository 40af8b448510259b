#!/usr/bin/python3
"""The rollout examples of docs/rollout as the tools of a fleet run them;
ctest calls this (see tests/CMakeLists.txt).

  rollout_test.py --e2e-state FILE --exe32 EXE --exe64 EXE

In the end-to-end suite's Wine prefix (FILE says where it is), Wine's cmd
runs the install, uninstall and startup scripts as the files are: a 64-bit
cmd with the 64-bit clipgrant.exe, and a 32-bit cmd with the 32-bit one, as
an agent that is a 32-bit process runs them. Then the Ansible playbooks'
commands run, and Ansible's own templating evaluates the expressions by
which the playbooks read the report: a change, and the versions that lack
the grant.

Debian's /usr/bin/python3, which has Ansible with its yaml.
"""

import argparse
import re
import shutil
import sys
import unittest
from dataclasses import dataclass
from pathlib import Path, PureWindowsPath
from typing import Optional

import yaml
from ansible.parsing.dataloader import DataLoader
from ansible.template import Templar

try:
    # ansible-core 2.19 (Debian 13) renders only texts marked as templates,
    # as it marks those of the playbooks it loads.
    from ansible.template import trust_as_template
except ImportError:
    # Before it (Debian 12's 2.14), every text is one.
    def trust_as_template(text):
        return text

ROLLOUT = Path(__file__).resolve().parents[2] / "docs" / "rollout"
sys.path.insert(0, str(ROLLOUT.parents[1] / "e2e"))
sys.dont_write_bytecode = True

import machine  # noqa: E402
import program  # noqa: E402
import texts  # noqa: E402
import suite  # noqa: E402

PACKAGE = r"J:\package"
INSTALLED = r"C:\Program Files\clipgrant"
EVENT_SOURCE = (r"HKLM\SYSTEM\CurrentControlSet\Services\EventLog"
                r"\Application\clipgrant")
LOG = r"C:\windows\Logs\clipgrant\clipgrant.log"
JRE = r"J:\jre"
POLICY = JRE + r"\lib\security\java.policy"
VERSION = "1.8.0_202"
SITE = "https://apps.example.com/-"

class Machine:
    """The prefix, and an agent of each bitness: {bits: (cmd.exe, the
    clipgrant.exe of that bitness)}."""
    prefix = None
    agents = {}


def forget_installs(prefix):
    """Removes what the scripts leave outside drive J:."""
    for path in (INSTALLED, r"C:\Program Files (x86)\clipgrant",
                 str(PureWindowsPath(LOG).parent)):
        shutil.rmtree(machine.windows_file(prefix, path), ignore_errors=True)


def log_lines(prefix):
    path = machine.windows_file(prefix, LOG)
    return path.read_bytes().decode("ascii").split("\r\n")[:-1] \
        if path.exists() else []


def run_lines(bits, args, lines, summary, exit_code):
    """Patterns of one run of the program in the log."""
    first = re.escape("%s %s on " % (texts.title(bits), " ".join(args)))
    return [first + r"\S+ at .*",
            *map(re.escape, lines), re.escape(summary.line(exit_code))]


def script_line(script, text):
    """The pattern of a line of a script's own: the script, the computer,
    the date and time as cmd spells them in the machine's locale, then
    text."""
    return r"%s on \S+ at [^:]+:\d\d[^:]*: %s" % (re.escape(script),
                                                 re.escape(text))


def one_version(files=None):
    """The registry of a machine with one 64-bit Java, and its policy file
    (and more files, if given)."""
    return {64: {VERSION: machine.home(JRE)}}, {POLICY: machine.POLICY,
                                                **(files or {})}


def about_one_version(text):
    """The lines of a run on one_version()."""
    return [texts.about_policy(64, VERSION, POLICY, text),
            texts.about_view(32, texts.NO_VERSIONS)]


@dataclass
class Case:
    """An install, a second install and an uninstall on one machine."""
    name: str
    views: dict
    files: dict
    args: list  # the install's
    exit_code: int  # of both installs
    patched: Optional[bytes]  # the policy file after the install, if any
    # The program's lines between its first line and its summary, and the
    # summary, of the install, the second install and the uninstall.
    runs: list
    removal_exit_code: int


class Rollout(unittest.TestCase):
    maxDiff = None

    def lay_out(self, views, files, package=("clipgrant.exe",
                                             "clipgrant-install.cmd",
                                             "clipgrant-uninstall.cmd"),
                bits=64):
        """A fresh machine: the registry, drive J: with the app's package
        (the files named, from docs/rollout and the executable of the
        bitness given) and nothing installed."""
        prefix = Machine.prefix
        forget_installs(prefix)
        exe = Machine.agents[bits][1]
        for name in package:
            source = exe if name == "clipgrant.exe" else ROLLOUT / name
            files["%s\\%s" % (PACKAGE, name)] = source.read_bytes()
        program.Clipgrant(prefix, 64, exe, hold_open=exe).seed(views)
        machine.lay_out(prefix, files)

    def script(self, bits, name, *args, folder=PACKAGE):
        """Runs a script by the cmd of the agent of that bitness; returns
        its exit code."""
        cmd = Machine.agents[bits][0]
        result = Machine.prefix.wine(cmd, "/c", "%s\\%s" % (folder, name),
                                     *args, check=False)
        self.assertEqual(result.stdout, b"", name)
        return result.returncode

    def assert_log(self, patterns):
        lines = log_lines(Machine.prefix)
        self.assertEqual(len(lines), len(patterns), "\n".join(lines))
        for line, pattern in zip(lines, patterns):
            self.assertRegex(line, "^%s$" % pattern)

    def assert_policy(self, content):
        self.assertEqual(
            machine.windows_file(Machine.prefix, POLICY).read_bytes(), content)

    def assert_installed(self, bits):
        """The package's executable is in the 64-bit Program Files (also
        for the agent that is a 32-bit process), or none is anywhere."""
        prefix = Machine.prefix
        installed = machine.windows_file(prefix, INSTALLED + r"\clipgrant.exe")
        self.assertFalse(machine.windows_file(
            prefix, r"C:\Program Files (x86)\clipgrant").exists())
        # The event source names the installed copy, and goes with it.
        source = prefix.wine("reg", "query", EVENT_SOURCE, check=False)
        if bits is None:
            self.assertFalse(installed.parent.exists(), "still installed")
            self.assertNotEqual(source.returncode, 0, "source still there")
        else:
            text = source.stdout.decode(errors="replace")
            self.assertRegex(text, r"EventMessageFile\s+REG_EXPAND_SZ\s+%s" %
                             re.escape(INSTALLED + r"\clipgrant.exe"))
            self.assertRegex(text, r"TypesSupported\s+REG_DWORD\s+0x7\b")
            self.assertTrue(installed.is_file(), "not installed")
            self.assertEqual(installed.read_bytes(),
                             Machine.agents[bits][1].read_bytes())


class Scripts(Rollout):

    def test_each_script_has_cr_lf_line_ends(self):
        # cmd reads a script with bare LFs wrongly at goto and call (Wine's
        # cmd does not, so the runs below would not show it).
        for script in sorted(ROLLOUT.glob("*.cmd")):
            with self.subTest(script.name):
                text = script.read_bytes()
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))

    def test_agents_see_the_program_files_of_their_bitness(self):
        # Else the 32-bit agent's cases would not show that the scripts
        # find the 64-bit Program Files from it.
        for bits, expected in ((32, r"C:\Program Files (x86)"),
                               (64, r"C:\Program Files")):
            with self.subTest(bits=bits):
                result = Machine.prefix.wine(
                    Machine.agents[bits][0], "/c", "echo %ProgramFiles%")
                self.assertEqual(result.stdout, expected.encode() + b"\r\n")

    def test_install_then_uninstall_leaves_the_machine_as_before(self):
        granted = [(about_one_version("grant added"),
                    texts.Summary(1, added=1)),
                   (about_one_version("grant already present"),
                    texts.Summary(1, present=1)),
                   (about_one_version("grant removed"),
                    texts.Summary(1, removed=1))]
        no_java = [([texts.about_view(bits, texts.NO_VERSIONS)
                     for bits in (64, 32)], texts.Summary(0))] * 3
        cases = [
            Case("one version", *one_version(), [], 0,
                 machine.POLICY + texts.BLOCK, granted, 0),
            # The install's arguments reach the program.
            Case("a grant for one site", *one_version(), ["--codebase", SITE],
                 0, machine.POLICY + texts.codebase_block(SITE), granted, 0),
            # --check says 4 here, which detection takes for installed: only
            # the executable's absence after the uninstall tells otherwise.
            Case("no Java", {}, {}, [], 4, None, no_java, 4),
        ]
        for case in cases:
            for bits in (32, 64):
                with self.subTest(case.name, agent=bits):
                    self.check_install_and_uninstall(case, bits)

    def check_install_and_uninstall(self, case, bits):
        self.lay_out(case.views, dict(case.files), bits=bits)
        ensure = ["--ensure", *case.args]
        installed, again, removed = case.runs
        log = run_lines(bits, ensure, *installed, case.exit_code)
        self.assertEqual(self.script(bits, "clipgrant-install.cmd",
                                     *case.args), case.exit_code)
        self.assert_installed(bits)
        self.assert_log(log)
        if case.patched is not None:
            self.assert_policy(case.patched)
        # Again, as an agent does when detection finds a Java installed
        # since: the log grows by the run.
        self.assertEqual(self.script(bits, "clipgrant-install.cmd",
                                     *case.args), case.exit_code)
        log += run_lines(bits, ensure, *again, case.exit_code)
        self.assert_log(log)
        # The same arguments as the install's, as documented; without any,
        # only the unrestricted grant goes.
        self.assertEqual(self.script(bits, "clipgrant-uninstall.cmd",
                                     *case.args), case.removal_exit_code)
        self.assert_installed(None)
        deleted = script_line("clipgrant-uninstall.cmd",
                              "deleted " + INSTALLED)
        remove = ["--remove", *(case.args or ["--unrestricted"])]
        self.assert_log(log + run_lines(
            bits, remove, *removed, case.removal_exit_code) + [deleted])
        if case.patched is not None:
            self.assert_policy(machine.POLICY)

    def test_two_sites_packages_each_take_out_their_own(self):
        # The unrestricted package and one site's on one machine: the first
        # one's uninstall leaves the site's block and every other byte.
        self.lay_out(*one_version())
        self.assertEqual(self.script(64, "clipgrant-install.cmd"), 0)
        self.assertEqual(
            self.script(64, "clipgrant-install.cmd", "--codebase", SITE), 0)
        self.assert_policy(machine.POLICY + texts.BLOCK +
                           texts.codebase_block(SITE))
        self.assertEqual(self.script(64, "clipgrant-uninstall.cmd"), 0)
        self.assert_policy(machine.POLICY + texts.codebase_block(SITE))

    def test_a_grant_that_stays_keeps_the_executable(self):
        # A folder where --remove writes the new policy file: the grant
        # stays, the uninstall fails with exit code 3, and the executable
        # stays until an uninstall succeeds.
        in_the_way = str(PureWindowsPath(POLICY).parent / "jpolicy.new")
        self.lay_out(*one_version({in_the_way: machine.DIR}))
        self.assertEqual(self.script(64, "clipgrant-install.cmd"), 0)
        self.assertEqual(self.script(64, "clipgrant-uninstall.cmd"), 3)
        self.assert_installed(64)
        self.assert_policy(machine.POLICY + texts.BLOCK)
        lines = log_lines(Machine.prefix)
        self.assertIn(": error: cannot rewrite: ", lines[-3])
        self.assertRegex(lines[-1], r"^summary: .*; exit code 3$")
        machine.windows_file(Machine.prefix, in_the_way).rmdir()
        self.assertEqual(self.script(64, "clipgrant-uninstall.cmd"), 0)
        self.assert_installed(None)
        self.assert_policy(machine.POLICY)

    def test_an_install_without_the_executable_says_so(self):
        self.lay_out(*one_version(), package=["clipgrant-install.cmd"])
        self.assertEqual(self.script(64, "clipgrant-install.cmd"), 1)
        self.assert_installed(None)
        self.assert_policy(machine.POLICY)
        # copy's message, as cmd words it, then the script's line.
        self.assertRegex("\n".join(log_lines(Machine.prefix)), "\n%s$" %
                         script_line("clipgrant-install.cmd",
                                     r"cannot copy %s\clipgrant.exe to %s"
                                     % (PACKAGE, INSTALLED)))

    def test_the_startup_script_runs_from_its_share_or_says_why_not(self):
        script = (ROLLOUT / "clipgrant-startup.cmd").read_bytes()
        share = re.search(rb'^set "share=(.*)"\r$', script, re.M).group(1)
        # The share of the example is nowhere; J:\share stands for one that
        # can be reached.
        reachable = script.replace(b"share=" + share, rb"share=J:\share")
        views, files = one_version()
        self.lay_out(views, {**files, r"J:\share\clipgrant.exe":
                             Machine.agents[64][1].read_bytes(),
                             r"J:\startup.cmd": script,
                             r"J:\reachable.cmd": reachable}, package=())
        self.assertEqual(self.script(64, "startup.cmd", folder="J:"), 1)
        not_found = script_line(
            "clipgrant-startup.cmd",
            r"cannot find %s\clipgrant.exe (no network, the share not "
            r"reachable, or no right to read it)" % share.decode())
        self.assert_log([not_found])
        self.assert_policy(machine.POLICY)
        self.assertEqual(self.script(64, "reachable.cmd", folder="J:"), 0)
        self.assert_log([not_found, *run_lines(
            64, ["--ensure"], about_one_version("grant added"),
            texts.Summary(1, added=1), 0)])
        self.assert_policy(machine.POLICY + texts.BLOCK)


def tasks(playbook):
    """{task name: task} of every play in a playbook of docs/rollout, and
    the play's vars."""
    plays = yaml.safe_load((ROLLOUT / playbook).read_text())
    return ({task["name"]: task for play in plays for task in play["tasks"]},
            {key: value for play in plays for key, value
             in play.get("vars", {}).items()})


def templated(text, variables):
    """A text of a playbook as Ansible templates it, with its own filters
    and tests (from_json, flatten...)."""
    return Templar(loader=DataLoader(),
                   variables=variables).template(trust_as_template(text))


def evaluated(expression, variables):
    """A bare expression of a playbook (changed_when) as Ansible evaluates
    it."""
    return templated("{{ %s }}" % expression, variables)


class Playbooks(Rollout):
    """The playbooks' commands, run as they stand, and the expressions by
    which they read the report, on what the program writes."""

    def run_task(self, task, play_vars):
        """Runs a task's win_command on the 64-bit clipgrant.exe, with the
        options it gives; returns what Ansible registers ({rc, stdout})."""
        exe = Machine.agents[64][1]
        # '"{{ clipgrant_exe }}" --check --json {{ clipgrant_options }}'
        options = task["ansible.windows.win_command"].split('"', 2)[2]
        args = templated(options, play_vars).split()
        result = program.Clipgrant(Machine.prefix, 64, exe,
                                   hold_open=exe).run(args)
        return {"rc": result.returncode,
                "stdout": result.stdout.decode("utf-8")}

    def test_a_change_is_told_from_none(self):
        grants, grant_vars = tasks("clipgrant-playbook.yml")
        removes, remove_vars = tasks("clipgrant-remove-playbook.yml")
        for task, play_vars, mode, policy in (
            (grants["Add the grant where it is missing"], grant_vars,
             "--ensure", machine.POLICY),
            (removes["Take out the grants"], remove_vars, "--remove",
             machine.POLICY + texts.BLOCK),
        ):
            self.assertIn(mode, task["ansible.windows.win_command"])
            with self.subTest(mode):
                # A run that stops early writes no report: a log that cannot
                # be opened, through the options Ansible passes on.
                stopped = dict(play_vars, clipgrant_options=(
                    r"--log J:\no\such\folder\clipgrant.log"))
                for name, variables, changed in [
                    ("a change", play_vars, True),
                    ("none", play_vars, False),
                    ("stopped early", stopped, False),
                ]:
                    if name == "a change":
                        self.lay_out(*one_version({POLICY: policy}),
                                     package=())
                    registered = self.run_task(task, variables)
                    self.assertIs(evaluated(task["changed_when"], {
                        task["register"]: registered}), changed, name)

    def test_the_dry_run_shows_the_versions_that_lack_the_grant(self):
        found, play_vars = tasks("clipgrant-playbook.yml")
        ask = found["Ask which versions lack the grant (dry run)"]
        show = found["Show the versions that lack the grant (dry run)"]
        # One version lacks the grant, one holds it, one is not installed
        # right.
        views, files = one_version({
            r"J:\jdk\lib\security\java.policy": machine.POLICY + texts.BLOCK,
            r"J:\nojava\readme.txt": b""})
        views[32] = {"1.6.0_45": machine.home(r"J:\jdk"),
                     "1.7.0_80": machine.home(r"J:\nojava")}
        self.lay_out(views, files, package=())
        registered = self.run_task(ask, play_vars)
        self.assertEqual(registered["rc"], 3)
        self.assertEqual(
            templated(show["ansible.builtin.debug"]["msg"],
                      {ask["register"]: registered}),
            [texts.about_policy(64, VERSION, POLICY, "grant missing"),
             texts.about_version(
                 32, "1.7.0_80", "error: not correctly installed: no "
                 "lib\\security or jre\\lib\\security folder in "
                 "\"J:\\nojava\"")])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--e2e-state", type=Path, required=True)
    parser.add_argument("--exe32", type=Path, required=True)
    parser.add_argument("--exe64", type=Path, required=True)
    args = parser.parse_args()
    for bits in (32, 64):
        if not getattr(args, "exe%d" % bits).is_file():
            print("no %d-bit clipgrant.exe: build the win%d preset first"
                  % (bits, bits))
            return 1
    _, prefixes = suite.load_prefixes(args.e2e_state)
    Machine.prefix = prefix = prefixes[0]
    # A 64-bit cmd: a copy of the prefix's own, since a 32-bit Wine loader
    # sees C:\windows\system32 as the 32-bit folder.
    agent = prefix.drive_c / "rollout-agent" / "cmd.exe"
    agent.parent.mkdir(exist_ok=True)
    shutil.copyfile(prefix.drive_c / "windows" / "system32" / "cmd.exe", agent)
    Machine.agents = {32: (r"C:\windows\syswow64\cmd.exe",
                           args.exe32.resolve()),
                      64: (r"C:\rollout-agent\cmd.exe", args.exe64.resolve())}
    tests = unittest.defaultTestLoader.loadTestsFromModule(
        sys.modules[__name__])
    try:
        result = unittest.TextTestRunner(stream=sys.stdout,
                                         verbosity=2).run(tests)
    finally:
        # The suite's groups after this one find drive C: as they left it.
        forget_installs(prefix)
        shutil.rmtree(agent.parent)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Tests of the Windows Installer package; ctest calls this (see
tests/msi/CMakeLists.txt).

  msi_test.py setup --state FILE --exe EXE --version VERSION
      Makes a throwaway folder, builds the package of the 32-bit EXE with
      scripts/lib/release-msi twice, as VERSION and as an older version,
      makes a copy of the first that sets CODEBASE to two code bases, as a
      transform does, and boots a Wine prefix of its own there.
  msi_test.py cleanup --state FILE
      Stops the prefix's wineserver and removes the folder.
  msi_test.py run GROUP --state FILE [--hold-open EXE]
      Runs the tests of one group (a class below): Tables reads the
      package's tables back with msiinfo, the others install it under Wine
      with msiexec (EXE: e2e/win32's 32-bit hold_open.exe).

Wine's msiexec gets no pipe for its standard streams (the custom action
server it starts would keep it open): its output, with WINEDEBUG=+msi, goes
to a file, where "custom_get_process_return exit code is N" tells each
custom action's exit code. Its own exit code reaches Linux cut to 8 bits.
Wine 10's msiexec passes a property whose value holds a space on to the
installer with its quotes escaped, which it refuses (1639, invalid command
line): the two code bases come in the package's copy instead.
"""

import json
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "e2e"))
sys.dont_write_bytecode = True

import machine  # noqa: E402
import runner  # noqa: E402
import texts  # noqa: E402
import wine  # noqa: E402
from program import Clipgrant  # noqa: E402

# The package's for good: Windows finds an older version to replace by it.
UPGRADE_CODE = "{4BE89861-6891-480A-807D-499FCC6D203C}"
OLDER = "0.0.1"
PACKAGES = r"C:\packages"
INSTALLED = r"C:\Program Files (x86)\clipgrant"
LOG = r"C:\windows\Logs\clipgrant\installer.log"
EVENT_SOURCE = (r"HKLM\SYSTEM\CurrentControlSet\Services\EventLog"
                r"\Application\clipgrant")
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"

# Each action's command line, as the package spells it.
RUN = '--no-java-ok --log "[LOGFOLDER]installer.log"'
CODE_BASES = '--codebase "[CODEBASE]"'
ACTIONS = {
    "RemoveCodeBase": ("--remove %s %s" % (RUN, CODE_BASES),
                       'REMOVE~="ALL" AND CODEBASE'),
    "RemoveUnrestricted": ("--remove %s --unrestricted" % RUN,
                           'REMOVE~="ALL" AND NOT CODEBASE'),
    "EnsureCodeBase": ("--ensure %s %s" % (RUN, CODE_BASES),
                       'NOT REMOVE~="ALL" AND CODEBASE'),
    "EnsureUnrestricted": ("--ensure %s --unrestricted" % RUN,
                           'NOT REMOVE~="ALL" AND NOT CODEBASE'),
}

# Custom action type bits (msidbCustomAction...).
EXE_IN_FILE = 18  # the source is a file the package installs
BASE_TYPE = 0x3F
CONTINUE = 0x40  # the exit code is ignored
ROLLBACK, COMMIT = 0x100, 0x200
DEFERRED = 0x400
NO_IMPERSONATE = 0x800

JRE64, JRE32 = r"J:\jre64", r"J:\jre32"
POLICY64 = JRE64 + r"\lib\security\java.policy"
POLICY32 = JRE32 + r"\lib\security\java.policy"
SITES = ["https://apps.example.com/-", "file:/J:/applets/-"]
OTHER_SITE = "https://other.example.com/-"


class State:
    root = None
    version = None
    hold_open = None

    @classmethod
    def package(cls, which="new"):
        return cls.root / ("clipgrant-%s.msi" % which)

    @classmethod
    def prefix(cls):
        return wine.Prefix(cls.root / "wine")


def setup(args):
    cleanup(args)
    root = Path(tempfile.mkdtemp(prefix="clipgrant-msi-test-"))
    args.state.parent.mkdir(parents=True, exist_ok=True)
    args.state.write_text(json.dumps({"root": str(root),
                                      "version": args.version}))
    State.root = root
    prefix = State.prefix()
    booting = prefix.boot()
    shutil.copyfile(args.exe, root / "clipgrant.exe")
    texts_dir = root / "texts"
    texts_dir.mkdir()
    for name, source in (("README.txt", "release/README.txt"),
                         ("LICENSE.txt", "LICENSE")):
        (texts_dir / name).write_bytes(
            (REPO / source).read_bytes().replace(b"\n", b"\r\n"))
    commit = subprocess.run(["git", "-C", REPO, "rev-parse", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    for which, version in (("new", args.version), ("old", OLDER)):
        subprocess.run(
            [REPO / "scripts" / "lib" / "release-msi", State.package(which),
             version, commit or "none", args.exe, texts_dir / "README.txt",
             texts_dir / "LICENSE.txt"],
            env={"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": "1700000000"},
            check=True)
    shutil.copyfile(State.package(), State.package("sites"))
    subprocess.run(["msibuild", State.package("sites"), "-q",
                    "INSERT INTO `Property` (`Property`, `Value`) "
                    "VALUES ('CODEBASE', '%s')" % " ".join(SITES)],
                   check=True)
    prefix.finish_boot(booting)
    return 0


def cleanup(args):
    state = args.state
    if state.exists():
        root = Path(json.loads(state.read_text())["root"])
        wine.Prefix(root / "wine").stop()
        wine.remove_tree(root)
        state.unlink()
    return 0


# -- the tables -------------------------------------------------------------


def table(package, name):
    """The rows of a table as {column: value}, read back with msiinfo
    (tab-separated, CR LF line ends, the rows in no set order; the first
    three lines are the column names, their types and the table's name)."""
    text = subprocess.run(["msiinfo", "export", package, name], check=True,
                          capture_output=True).stdout.decode()
    lines = text.split("\r\n")
    assert lines[-1] == "", "no CR LF at the end of %s" % name
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:-1]]


def by(rows, column):
    return {row[column]: row for row in rows}


def properties(package):
    return {row["Property"]: row["Value"]
            for row in table(package, "Property")}


def package_code(package):
    """The package code: the summary's revision number."""
    summary = subprocess.run(["msiinfo", "suminfo", package], check=True,
                             capture_output=True, text=True).stdout
    return re.search(r"^Revision number \(UUID\): (\{[0-9A-F-]{36}\})$",
                     summary, re.M).group(1)


class Tables(unittest.TestCase):
    maxDiff = None

    def test_the_files_and_where_they_go(self):
        package = State.package()
        files = by(table(package, "File"), "FileName")
        self.assertEqual(sorted(files),
                         ["LICENSE.txt", "README.txt", "clipgrant.exe"])
        components = by(table(package, "Component"), "Component")
        for row in files.values():
            self.assertEqual(row["Component_"], "Program")
        program = components["Program"]
        self.assertEqual(program["KeyPath"], files["clipgrant.exe"]["File"])
        # A 32-bit component: Program Files (x86) on 64-bit Windows.
        self.assertEqual(int(program["Attributes"]) & 0x100, 0)
        directories = by(table(package, "Directory"), "Directory")
        self.assertEqual(self.path_of(directories, program["Directory_"]),
                         ["ProgramFilesFolder", "clipgrant"])
        # The log's folder is made, under %SystemRoot%\Logs.
        folders = table(package, "CreateFolder")
        self.assertEqual(len(folders), 1)
        self.assertEqual(self.path_of(directories, folders[0]["Directory_"]),
                         ["WindowsFolder", "Logs", "clipgrant"])
        self.assertEqual(folders[0]["Directory_"], "LOGFOLDER")

    def path_of(self, directories, name):
        """The folder as [a system folder's name, then the names under
        it]."""
        path = []
        while directories[name]["Directory_Parent"] != "TARGETDIR":
            path.insert(0, directories[name]["DefaultDir"].split("|")[-1])
            name = directories[name]["Directory_Parent"]
        return [name, *path]

    def test_the_actions_run_the_installed_exe_as_system_and_count(self):
        package = State.package()
        actions = by(table(package, "CustomAction"), "Action")
        self.assertEqual(sorted(actions), sorted(ACTIONS))
        exe = by(table(package, "File"), "FileName")["clipgrant.exe"]["File"]
        for name, (command, _) in ACTIONS.items():
            with self.subTest(name):
                action = actions[name]
                kind = int(action["Type"])
                self.assertEqual(kind & BASE_TYPE, EXE_IN_FILE)
                self.assertEqual(action["Source"], exe)
                self.assertTrue(kind & DEFERRED, "not deferred")
                self.assertTrue(kind & NO_IMPERSONATE, "not as SYSTEM")
                self.assertFalse(kind & (ROLLBACK | COMMIT),
                                 "rollback or commit")
                self.assertFalse(kind & CONTINUE, "its exit code ignored")
                self.assertEqual(action["Target"], command)

    def test_each_action_in_its_place_on_its_condition(self):
        steps = {row["Action"]: row
                 for row in table(State.package(), "InstallExecuteSequence")}
        at = {name: int(row["Sequence"]) for name, row in steps.items()}
        for name, (_, condition) in ACTIONS.items():
            with self.subTest(name):
                self.assertEqual(steps[name]["Condition"], condition)
                self.assertLess(at["InstallInitialize"], at[name])
                self.assertLess(at[name], at["InstallFinalize"])
                if name.startswith("Remove"):
                    # While the executable is there.
                    self.assertLess(at[name], at["RemoveFiles"])
                else:
                    # Once it is, and the event source with it.
                    self.assertGreater(at[name], at["InstallFiles"])
                    self.assertGreater(at[name], at["WriteRegistryValues"])
        # The older version goes, its grants with it, before this one's
        # are added.
        self.assertLess(at["InstallValidate"], at["RemoveExistingProducts"])
        self.assertLess(at["RemoveExistingProducts"], at["InstallInitialize"])

    def test_the_codes_and_the_upgrade(self):
        new, old = properties(State.package()), properties(
            State.package("old"))
        for props, version in ((new, State.version), (old, OLDER)):
            with self.subTest(version):
                self.assertEqual(props["ProductVersion"], version)
                self.assertEqual(props["UpgradeCode"], UPGRADE_CODE)
                self.assertEqual(props["ALLUSERS"], "1")
                self.assertEqual(props["ProductName"], "clipgrant")
                self.assertEqual(props["Manufacturer"],
                                 "The clipgrant developers")
        # A product code of its own for each version.
        self.assertNotEqual(new["ProductCode"], old["ProductCode"])
        # Only a newer package replaces an installed one; an older one
        # finds the newer and stops.
        upgrade = table(State.package(), "Upgrade")
        self.assertEqual(sorted((row["UpgradeCode"], row["VersionMin"],
                                 row["VersionMax"], row["Attributes"],
                                 row["ActionProperty"]) for row in upgrade), [
            (UPGRADE_CODE, "", State.version, "1", "WIX_UPGRADE_DETECTED"),
            (UPGRADE_CODE, State.version, "", "2", "WIX_DOWNGRADE_DETECTED")])
        secure = new["SecureCustomProperties"].split(";")
        for row in upgrade:
            self.assertIn(row["ActionProperty"], secure)
        # Two packages with one package code would be one to Windows.
        self.assertNotEqual(*map(package_code, (State.package(),
                                                State.package("old"))))

    def test_the_code_bases_are_kept_where_the_uninstall_reads_them(self):
        package = State.package()
        self.assertNotIn("CODEBASE", properties(package))
        written = [row for row in table(package, "Registry")
                   if row["Value"] == "[CODEBASE]"]
        self.assertEqual(len(written), 1)
        search = table(package, "AppSearch")
        self.assertEqual([row["Property"] for row in search], ["CODEBASE"])
        locator = by(table(package, "RegLocator"), "Signature_")[
            search[0]["Signature_"]]
        self.assertEqual(
            (locator["Root"], locator["Key"], locator["Name"]),
            (written[0]["Root"], written[0]["Key"], written[0]["Name"]))
        # Under the product's own key, which the older version's leaves
        # alone; read as it is written (raw).
        self.assertIn("[ProductCode]", locator["Key"])
        self.assertEqual(locator["Type"], "2")
        # The event source: the installed executable, expandable.
        source = {row["Name"]: row["Value"]
                  for row in table(package, "Registry")
                  if row["Key"].endswith(r"\EventLog\Application\clipgrant")}
        self.assertEqual(source, {"EventMessageFile": "#%[#ClipgrantExe]",
                                  "TypesSupported": "#7"})


# -- under Wine -------------------------------------------------------------


class Installed:
    """What one msiexec run did."""

    def __init__(self, returncode, trace, log):
        self.returncode = returncode
        # The exit codes of the custom actions that ran, in their order.
        self.exit_codes = [int(code) for code in re.findall(
            r"custom_get_process_return exit code is (-?\d+)", trace)]
        self.log = log  # msiexec's verbose log


class UnderWine(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.prefix = State.prefix()
        cls.exe = State.root / "clipgrant.exe"
        folder = cls.prefix.drive_c / "packages"
        folder.mkdir(exist_ok=True)
        for which in ("new", "old", "sites"):
            shutil.copyfile(State.package(which), folder / State.package(
                which).name)
        # "sites" is "new" with a property more.
        cls.codes = {which: properties(State.package(which))["ProductCode"]
                     for which in ("new", "old")}

    def lay_out(self, views, files):
        """A fresh machine: nothing installed, no log, the registry and
        drive J: as given."""
        for which in self.codes:
            if self.registered(which):
                self.msiexec("/x", which)
        shutil.rmtree(machine.windows_file(self.prefix, LOG).parent,
                      ignore_errors=True)
        self.change(views, files)

    def msiexec(self, command, which="new", *properties):
        """msiexec COMMAND PACKAGE /qn with a verbose log."""
        log = PACKAGES + r"\msiexec.log"
        machine.windows_file(self.prefix, log).unlink(missing_ok=True)
        trace = State.root / "msiexec-trace.txt"
        with open(trace, "wb") as out:
            result = self.prefix.run(
                ["wine", "msiexec", command, "%s\\%s" % (
                    PACKAGES, State.package(which).name), "/qn", "/l*v", log,
                 *properties],
                stdout=out, stderr=subprocess.STDOUT,
                env={"WINEDEBUG": "+msi"}, timeout=300)
        return Installed(result.returncode, trace.read_bytes().decode(
            errors="replace"), machine.windows_file(self.prefix, log).read_bytes()
            .decode(errors="replace"))

    def change(self, views, files):
        """Java as given: the registry and drive J:."""
        Clipgrant(self.prefix, 64, self.exe, hold_open=self.exe).seed(views)
        machine.lay_out(self.prefix, files)

    def registered(self, which="new"):
        result = self.prefix.wine("reg", "query", "%s\\%s" % (
            UNINSTALL, self.codes[which]), check=False)
        return result.returncode == 0

    def policies(self):
        return {path: machine.windows_file(self.prefix, path).read_bytes()
                for path in (POLICY64, POLICY32)
                if machine.windows_file(self.prefix, path).exists()}

    def log_lines(self):
        path = machine.windows_file(self.prefix, LOG)
        return path.read_bytes().decode("ascii").split("\r\n")[:-1] \
            if path.exists() else []

    def assert_done(self, installed, exit_codes):
        self.assertEqual(installed.returncode, 0, installed.log[-3000:])
        self.assertEqual(installed.exit_codes, exit_codes)

    def assert_installed(self, which="new"):
        folder = machine.windows_file(self.prefix, INSTALLED)
        self.assertTrue(self.registered(which), "not registered")
        self.assertEqual(sorted(p.name for p in folder.iterdir()),
                         ["LICENSE.txt", "README.txt", "clipgrant.exe"])
        self.assertEqual((folder / "clipgrant.exe").read_bytes(),
                         self.exe.read_bytes())
        self.assertEqual((folder / "LICENSE.txt").read_bytes(),
                         (REPO / "LICENSE").read_bytes().replace(
                             b"\n", b"\r\n"))
        source = self.prefix.wine("reg", "query", EVENT_SOURCE)
        self.assertRegex(source.stdout.decode(errors="replace"),
                         r"EventMessageFile\s+REG_EXPAND_SZ\s+%s" %
                         re.escape(INSTALLED + r"\clipgrant.exe"))

    def assert_not_installed(self):
        for which in self.codes:
            self.assertFalse(self.registered(which), "%s registered" % which)
        self.assertFalse(machine.windows_file(self.prefix, INSTALLED).exists(),
                         "files left")
        self.assertNotEqual(self.prefix.wine(
            "reg", "query", EVENT_SOURCE, check=False).returncode, 0,
            "event source left")
        self.assertNotEqual(self.prefix.wine(
            "reg", "query", r"HKLM\Software\clipgrant", check=False)
            .returncode, 0, "the code bases' key left")

    def assert_runs(self, runs):
        """The program's runs in its log: (its options, summary line) for
        each."""
        lines = self.log_lines()
        firsts = [i for i, line in enumerate(lines)
                  if texts.FIRST_LINE.fullmatch(line)]
        seen = [(texts.FIRST_LINE.fullmatch(lines[i]).group("what"),
                 lines[end - 1]) for i, end in zip(
                     firsts, firsts[1:] + [len(lines)])]
        self.assertEqual(seen, [("%s %s" % (texts.title(32), options),
                                 summary) for options, summary in runs],
                         "\n".join(lines))


def two_views(policy64=machine.POLICY, policy32=machine.POLICY):
    """A Java in each registry view, and their policy files."""
    return ({64: {"1.8.0_202": machine.home(JRE64)},
             32: {"1.6.0_45": machine.home(JRE32)}},
            {POLICY64: policy64, POLICY32: policy32})


def code_bases_block(sites):
    return b"".join(texts.codebase_block(site) for site in sites)


class Install(UnderWine):

    def test_install_again_repair_and_uninstall(self):
        # The code bases as a public property, or none; the 32-bit file
        # holds another package's grant, which stays.
        other = machine.POLICY + texts.codebase_block(OTHER_SITE)
        for name, package, added, options in [
                ("unrestricted", "new", texts.BLOCK, "--unrestricted"),
                ("two code bases, as a transform sets them", "sites",
                 code_bases_block(SITES),
                 " ".join("--codebase " + site for site in SITES))]:
            with self.subTest(name):
                views, before = two_views(policy32=other)
                self.lay_out(views, dict(before))
                granted = {path: content + added
                           for path, content in before.items()}
                self.assert_done(self.msiexec("/i", package), [0])
                self.assert_installed()
                self.assertEqual(self.policies(), granted)
                # Again, and a repair: both read back the install's code
                # bases, whatever CODEBASE they are given, and add nothing;
                # so does the uninstall, which leaves the other site's grant.
                other_site = "CODEBASE=" + OTHER_SITE
                self.assert_done(self.msiexec("/i", package), [0])
                self.assert_done(self.msiexec(
                    "/i", package, "REINSTALL=ALL", "REINSTALLMODE=amus",
                    other_site), [0])
                self.assertEqual(self.policies(), granted)
                self.assert_installed()
                self.assert_done(self.msiexec("/x", package, other_site), [0])
                self.assert_not_installed()
                self.assertEqual(self.policies(), before)
                # The log stays, with every run in it.
                count = len(SITES) if package == "sites" else 1
                self.assert_runs(
                    [("--ensure " + options,
                      texts.Summary(2, added=2 * count).line(0))] +
                    [("--ensure " + options,
                      texts.Summary(2, present=2 * count).line(0))] * 2 +
                    [("--remove " + options,
                      texts.Summary(2, removed=2 * count).line(0))])

    def test_without_java_it_installs_and_uninstalls(self):
        for name, views, files in [
                ("none registered", {}, {}),
                ("only a leftover", {64: {"1.8.0_202": machine.home(JRE64)}},
                 {}),
        ]:
            with self.subTest(name):
                self.lay_out(views, files)
                self.assert_done(self.msiexec("/i"), [0])
                self.assert_installed()
                self.assert_done(self.msiexec("/x"), [0])
                self.assert_not_installed()

    def test_uninstall_when_java_or_the_grant_is_gone(self):
        views, before = two_views()
        for name, change in [
                ("Java uninstalled", lambda: self.change({}, {})),
                ("grant taken out by hand",
                 lambda: machine.lay_out(self.prefix, dict(before)))]:
            with self.subTest(name):
                self.lay_out(views, dict(before))
                self.assert_done(self.msiexec("/i"), [0])
                change()
                self.assert_done(self.msiexec("/x"), [0])
                self.assert_not_installed()


class Failure(UnderWine):

    def test_a_policy_file_that_cannot_be_patched_rolls_back(self):
        views, before = two_views()
        self.lay_out(views, dict(before))
        helper = Clipgrant(self.prefix, 32, self.exe,
                           hold_open=State.hold_open)
        with helper.held_open(POLICY32, "r", "none"):
            installed = self.msiexec("/i")
        # Windows says 1603, Wine 1627: a failure either way.
        self.assertNotEqual(installed.returncode, 0)
        self.assertEqual(installed.exit_codes, [3])
        # msiexec's log: the action failed (Windows writes "Return value 3",
        # Wine 0; 1 is success), and the install with it.
        self.assertRegex(installed.log,
                         r"Action ended [\d:]+: EnsureUnrestricted\. "
                         r"Return value [^1]\.")
        self.assertNotIn("INSTALL. Return value 1.", installed.log)
        self.assert_not_installed()
        lines = self.log_lines()
        self.assertIn(texts.about_policy(
            32, "1.6.0_45", POLICY32,
            "error: cannot read: in use by another program "
            "(Windows error 32)"),
            lines)
        self.assertRegex(lines[-1], r"^summary: .*; exit code 3$")
        # The rollback takes out the package, not the grant that the run
        # added to the other file before: the next install finds it there.
        self.assertEqual(self.policies(), {POLICY64: before[POLICY64] +
                                           texts.BLOCK,
                                           POLICY32: before[POLICY32]})
        # Once the file is free, the install goes through.
        self.assert_done(self.msiexec("/i"), [0])
        self.assertEqual(self.policies(), {path: content + texts.BLOCK
                                           for path, content in
                                           before.items()})


class Upgrade(UnderWine):

    def test_a_newer_package_replaces_the_older_one(self):
        views, before = two_views()
        site = ["CODEBASE=" + SITES[0]]
        for name, old, new, added in [
                ("the same code base", site, site,
                 texts.codebase_block(SITES[0])),
                ("unrestricted now", site, [], texts.BLOCK)]:
            with self.subTest(name):
                self.lay_out(views, dict(before))
                self.assert_done(self.msiexec("/i", "old", *old), [0])
                self.assertTrue(self.registered("old"))
                # The older one's uninstall, then the newer one's install.
                self.assert_done(self.msiexec("/i", "new", *new), [0, 0])
                self.assertFalse(self.registered("old"))
                self.assert_installed()
                granted = {path: content + added
                           for path, content in before.items()}
                self.assertEqual(self.policies(), granted)
                # The older package does not replace the newer one.
                self.assertNotEqual(self.msiexec("/i", "old").returncode, 0)
                self.assert_installed()
                self.assertEqual(self.policies(), granted)
                self.assert_done(self.msiexec("/x"), [0])
                self.assert_not_installed()
                self.assertEqual(self.policies(), before)


def run(args):
    state = json.loads(args.state.read_text())
    State.root = Path(state["root"])
    State.version = state["version"]
    State.hold_open = args.hold_open
    group = globals()[args.group]
    return runner.run_tests(
        unittest.defaultTestLoader.loadTestsFromTestCase(group))


def options(command, parser):
    if command == "setup":
        parser.add_argument("--exe", type=Path, required=True)
        parser.add_argument("--version", required=True)
    elif command == "run":
        parser.add_argument("--hold-open", type=Path)


if __name__ == "__main__":
    sys.exit(runner.main(__doc__, setup, cleanup, run, options))

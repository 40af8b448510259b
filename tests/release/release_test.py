#!/usr/bin/python3
"""Tests of scripts/release; ctest calls this (see CMakeLists.txt).

  release_test.py setup --state FILE --repo REPO
      Makes a throwaway folder, clones the commit that REPO's HEAD names
      twice at different paths (a/ and elsewhere/b/), makes throwaway
      certificates, and runs scripts/release in each clone: unsigned in a
      and b, signed with a self-signed PFX and time-stamped by a throwaway
      time-stamp server on the loopback in a third clone, c. All other
      tests look at these releases; the failing runs go to a fourth
      clone, d, so that they cannot spoil them.
  release_test.py cleanup --state FILE
      Removes the folder.
  release_test.py run GROUP --state FILE [--e2e-state FILE]
      Runs the tests of one group (a class below) on those releases.

Debian's /usr/bin/python3, for pefile.
"""

import hashlib
import json
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
sys.dont_write_bytecode = True

import harness  # noqa: E402
import runner  # noqa: E402
import suite  # noqa: E402
from time_stamp_server import (  # noqa: E402
    TimeStampServer, make_material, openssl)

TIMEOUT = 1500


class State:
    """Where setup put everything; filled in by run()."""
    root = None
    e2e_state = None

    @classmethod
    def clone(cls, name):
        return cls.root / {"a": "a/clipgrant", "b": "elsewhere/b/clipgrant",
                           "c": "c/clipgrant", "d": "d/clipgrant"}[name]

    @classmethod
    def keys(cls):
        return cls.root / "keys"

    @classmethod
    def log(cls, name):
        """What scripts/release wrote in clone NAME during setup."""
        return cls.root / ("release-%s.log" % name)

    @classmethod
    def tsa(cls):
        """The time-stamp server's material; tsa()/"ca.pem" vouches for it."""
        return cls.keys() / "tsa"


def release(clone, *args, **kwargs):
    return subprocess.run(["scripts/release", *map(str, args)], cwd=clone,
                          stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=TIMEOUT, **kwargs)


def make_keys(keys):
    """Throwaway signing material: see the file names below."""
    keys.mkdir()
    self_signed = ["-subj", "/CN=clipgrant test signer",
                   "-addext", "extendedKeyUsage=codeSigning",
                   "-addext", "keyUsage=digitalSignature"]
    # A self-signed code-signing certificate and its key, also as a PFX.
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", "key.pem", "-out", "cert.pem", *self_signed, cwd=keys)
    (keys / "pass.txt").write_text("s3cret\n")
    (keys / "wrong-pass.txt").write_text("not it\n")
    openssl("pkcs12", "-export", "-in", "cert.pem", "-inkey", "key.pem",
            "-out", "signer.pfx", "-passout", "file:pass.txt", cwd=keys)
    # Another key, which the certificate is not for.
    openssl("genpkey", "-algorithm", "RSA", "-out", "other-key.pem", cwd=keys)
    # A certificate issued by a throwaway CA, which nothing trusts.
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", "ca-key.pem", "-out", "ca.pem",
            "-subj", "/CN=clipgrant test CA", cwd=keys)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "issued-key.pem",
            "-out", "issued.csr", "-subj", "/CN=clipgrant issued signer",
            cwd=keys)
    (keys / "issued.ext").write_text("extendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "issued.csr", "-CA", "ca.pem",
            "-CAkey", "ca-key.pem", "-CAcreateserial", "-days", "2",
            "-extfile", "issued.ext", "-out", "issued.pem", cwd=keys)
    (keys / "garbage.pem").write_text("not a key\n")
    make_material(State.tsa())


def setup(args):
    cleanup(args)
    root = Path(tempfile.mkdtemp(prefix="clipgrant-release-test-"))
    Path(args.state).parent.mkdir(parents=True, exist_ok=True)
    Path(args.state).write_text(json.dumps({"root": str(root)}))
    State.root = root
    commit = subprocess.run(["git", "-C", args.repo, "rev-parse", "HEAD"],
                            check=True, capture_output=True,
                            text=True).stdout.strip()
    for name in "abcd":
        clone = State.clone(name)
        clone.parent.mkdir(parents=True)
        subprocess.run(["git", "clone", "--quiet", "--no-checkout", args.repo,
                        clone], check=True)
        subprocess.run(["git", "-C", clone, "checkout", "--quiet", "--detach",
                        commit], check=True)
    make_keys(State.keys())
    keys = State.keys()
    status = 0
    with TimeStampServer(State.tsa()) as tsa_url:
        # The three builds run side by side.
        runs = {name: subprocess.Popen(
                    ["scripts/release", *extra], cwd=State.clone(name),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.STDOUT, text=True)
                for name, extra in [
                    ("a", []), ("b", []),
                    ("c", ["--pfx", keys / "signer.pfx",
                           "--pass-file", keys / "pass.txt",
                           "--timestamp", tsa_url,
                           "--tsa-ca", State.tsa() / "ca.pem"])]}
        for name, run in runs.items():
            output, _ = run.communicate(timeout=TIMEOUT)
            State.log(name).write_text(output)
            print("== scripts/release in %s: exit code %d\n%s" % (
                State.clone(name), run.returncode, output))
            status = status or run.returncode
    return status


def cleanup(args):
    state = Path(args.state)
    if state.exists():
        shutil.rmtree(json.loads(state.read_text())["root"],
                      ignore_errors=True)
        state.unlink()
    return 0


# -- helpers -------------------------------------------------------------------


def dist(name):
    return State.clone(name) / "dist"


def listing(folder):
    """{name: sha256} of every file in a folder tree."""
    return {p.relative_to(folder).as_posix():
            hashlib.sha256(p.read_bytes()).hexdigest() if p.is_file() else "/"
            for p in sorted(Path(folder).rglob("*"))}


def zips(folder):
    found = sorted(Path(folder).glob("clipgrant-*-windows-*.zip"))
    assert len(found) == 2, found
    return found


def exe_in(zip_path):
    folder = zip_path.name[:-len(".zip")]
    with zipfile.ZipFile(zip_path) as archive:
        return archive.read(folder + "/clipgrant.exe")


def sums(path):
    """{name: sha256} of a sha256sum file."""
    lines = Path(path).read_text().splitlines()
    return {name: digest for digest, name in (l.split("  ", 1) for l in lines)}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def head_commit(clone):
    return subprocess.run(["git", "-C", clone, "rev-parse", "HEAD"],
                          check=True, capture_output=True,
                          text=True).stdout.strip()


# -- the groups --------------------------------------------------------------------


class Reproducible(unittest.TestCase):

    def test_two_clones_at_different_paths_give_the_same_release(self):
        a, b = listing(dist("a")), listing(dist("b"))
        self.assertEqual(sorted(a), ["BUILDINFO.txt", "SHA256SUMS",
                                     "clipgrant-1.0.0-windows-x64.zip",
                                     "clipgrant-1.0.0-windows-x86.zip"])
        self.assertEqual(a, b)


class Contents(unittest.TestCase):
    maxDiff = None

    def test_each_zip_holds_its_folder_with_the_exe_and_the_readme(self):
        machines = {"x86": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
                    "x64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]}
        for path in zips(dist("a")):
            with self.subTest(path.name), zipfile.ZipFile(path) as archive:
                folder = path.name[:-len(".zip")]
                infos = archive.infolist()
                self.assertEqual([i.filename for i in infos],
                                 [folder + "/", folder + "/clipgrant.exe",
                                  folder + "/README.txt"])
                for info in infos:
                    self.assertEqual(info.extra, b"", info.filename)
                    self.assertEqual(info.date_time, infos[0].date_time)
                    self.assertEqual(info.external_attr >> 16,
                                     0o40755 if info.is_dir() else 0o100644)
                arch = folder.rsplit("-", 1)[1]
                exe = pefile.PE(data=archive.read(folder + "/clipgrant.exe"))
                self.assertEqual(exe.FILE_HEADER.Machine, machines[arch],
                                 "the exe is not the %s one" % arch)
                self.check_readme(archive.read(folder + "/README.txt"))

    def check_readme(self, readme):
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"),
                         "README.txt has a bare LF")
        self.assertNotIn(b"\r\r", readme)
        text = readme.decode("ascii")
        self.assertIn("clipgrant, version 1.0.0\r\n", text)
        self.assertNotIn("@VERSION@", text)
        # The program's own texts, misspellings and all.
        for message in [harness.NOT_INSTALLED, harness.RESTART_NOTICE,
                        harness.PROMPT, harness.NOT_IN_REGISTRY,
                        harness.added(r"C:\...\lib\security\java.policy"),
                        harness.not_found(r"C:\...\java.policy"),
                        harness.denied(r"C:\...\java.policy"),
                        "// added for the QX: applet permissions to work "
                        "with system clipboard"]:
            self.assertIn(message, text)

    def test_sha256sums_names_the_zips_and_the_executables_in_them(self):
        expected = {}
        for path in zips(dist("a")):
            folder = path.name[:-len(".zip")]
            expected[path.name] = sha256(path.read_bytes())
            expected[folder + "/clipgrant.exe"] = sha256(exe_in(path))
        self.assertEqual(sums(dist("a") / "SHA256SUMS"), expected)

    def test_build_info_names_the_commit_and_how_to_rebuild_it(self):
        info = (dist("a") / "BUILDINFO.txt").read_text()
        commit = head_commit(State.clone("a"))
        for line in ["commit: " + commit, "working tree clean: yes",
                     "signed: no",
                     "git checkout %s && scripts/release" % commit]:
            self.assertIn(line, info)
        self.assertRegex(info, r"\n  g\+\+-mingw-w64-x86-64-win32 \S+\n")
        self.assertRegex(info, r"\n  binutils-mingw-w64-i686 \S+\n")


class Signing(unittest.TestCase):

    def test_both_executables_are_signed_and_verify(self):
        cert = State.keys() / "cert.pem"
        for path in zips(dist("c")):
            with self.subTest(path.name):
                exe = State.root / ("signed-" + path.name + ".exe")
                exe.write_bytes(exe_in(path))
                verify = subprocess.run(
                    ["osslsigncode", "verify", "-CAfile", cert,
                     "-TSA-CAfile", State.tsa() / "ca.pem", "-in", exe],
                    capture_output=True, text=True)
                self.assertEqual(verify.returncode, 0, verify.stdout)
                self.assertIn("Subject: /CN=clipgrant test signer",
                              verify.stdout)
                self.assertIn("Message digest algorithm  : SHA256",
                              verify.stdout)
                self.assertIn("\nTimestamp Server Signature verification: "
                              "ok\n", verify.stdout)

    def test_without_the_signature_each_exe_is_the_unsigned_build(self):
        unsigned = sums(dist("c") / "SHA256SUMS.unsigned")
        self.assertEqual(unsigned, {k: v for k, v in
                                    sums(dist("a") / "SHA256SUMS").items()
                                    if k.endswith(".exe")})
        for path in zips(dist("c")):
            with self.subTest(path.name):
                signed = State.root / ("signed-" + path.name + ".exe")
                stripped = signed.with_suffix(".stripped")
                signed.write_bytes(exe_in(path))
                subprocess.run(["osslsigncode", "remove-signature",
                                "-in", signed, "-out", stripped],
                               check=True, capture_output=True)
                name = path.name[:-len(".zip")] + "/clipgrant.exe"
                self.assertNotEqual(sha256(signed.read_bytes()),
                                    unsigned[name])
                self.assertEqual(sha256(stripped.read_bytes()),
                                 unsigned[name])

    def test_only_the_unsigned_release_says_that_it_is(self):
        notice = ("scripts/release: no certificate given (--cert and --key, "
                  "or --pfx): the executables are not signed\n")
        self.assertIn(notice, State.log("a").read_text())
        self.assertNotIn("not signed", State.log("c").read_text())

    def test_the_signed_release_records_its_signer(self):
        info = (dist("c") / "BUILDINFO.txt").read_text()
        self.assertRegex(info, "\nsigned: yes, by CN=clipgrant test signer, "
                         "time-stamped by http://127\\.0\\.0\\.1:[0-9]+\n")
        expected = {}
        for path in zips(dist("c")):
            expected[path.name] = sha256(path.read_bytes())
            expected[path.name[:-4] + "/clipgrant.exe"] = sha256(exe_in(path))
        self.assertEqual(sums(dist("c") / "SHA256SUMS"), expected)


class SignedUnderWine(harness.ClipgrantTest):
    """The signature changes nothing the program does."""

    @classmethod
    def setUpClass(cls):
        _, prefixes = suite.load_prefixes(State.e2e_state)
        cls.prefix = prefixes[0]
        # Java reads the policy file after each run, as in the e2e suite.
        cls.java = suite.load_checker(State.e2e_state)
        cls.addClassCleanup(cls.java.close)

    def test_signed_and_unsigned_exe_do_the_same(self):
        policy = r"J:\jre\lib\security\java.policy"
        case = harness.Case(
            "one version", {"1.4": harness.home(r"J:\jre")},
            files={policy: b"grant {\r\n};\r\n"},
            lines=[harness.added(policy)], patched=[policy])
        for unsigned, signed in zip(zips(dist("a")), zips(dist("c"))):
            bits = 32 if unsigned.name.endswith("x86.zip") else 64
            seen = []
            for kind, path in (("unsigned", unsigned), ("signed", signed)):
                exe = State.root / "wine" / kind / "clipgrant.exe"
                exe.parent.mkdir(parents=True, exist_ok=True)
                exe.write_bytes(exe_in(path))
                program = harness.Clipgrant(self.prefix, bits, exe,
                                            hold_open=exe)
                with self.subTest("win%d %s" % (bits, kind)):
                    result = self.run_case(case, program)
                    seen.append((result.stdout, result.stderr,
                                 result.returncode, self.prefix.unix_path(
                                     policy).read_bytes()))
            if len(seen) == 2:  # else a subtest above failed already
                self.assertEqual(seen[0], seen[1], "win%d" % bits)


class BadInput(unittest.TestCase):
    """A failed signed release says why in one line and leaves dist/ alone."""

    def test_each_bad_input_stops_with_one_line(self):
        k = State.keys()
        clone = State.clone("d")
        if not (clone / "dist").exists():
            shutil.copytree(dist("a"), clone / "dist")
        original = listing(clone / "dist")
        self.assertEqual(len(original), 4)
        signer = ["--cert", k / "cert.pem", "--key", k / "key.pem"]
        with TimeStampServer(State.tsa()) as tsa_url, \
                socket.socket() as refusing:
            # Bound but never listening: every connection is refused.
            refusing.bind(("127.0.0.1", 0))
            refused_url = "http://127.0.0.1:%d" % refusing.getsockname()[1]
            cases = [
                ("missing certificate",
                 ["--cert", k / "none.pem", "--key", k / "key.pem"],
                 "the certificate %s does not exist" % (k / "none.pem")),
                ("a folder for the key", ["--cert", k / "cert.pem", "--key", k],
                 "cannot read the key %s" % k),
                ("a key that is not one",
                 ["--cert", k / "cert.pem", "--key", k / "garbage.pem"],
                 "cannot read the key %s: not a PEM private key, or a wrong "
                 "password (--pass-file)" % (k / "garbage.pem")),
                ("wrong PFX password",
                 ["--pfx", k / "signer.pfx",
                  "--pass-file", k / "wrong-pass.txt"],
                 "cannot open the PFX %s: wrong password (--pass-file) or not "
                 "a PKCS#12 file" % (k / "signer.pfx")),
                ("a certificate that is not the key's",
                 ["--cert", k / "cert.pem", "--key", k / "other-key.pem"],
                 "the certificate %s is not the key's (%s)" % (
                     k / "cert.pem", k / "other-key.pem")),
                ("a time-stamp CA that is not a certificate",
                 [*signer, "--timestamp", tsa_url,
                  "--tsa-ca", k / "garbage.pem"],
                 "the time-stamp CA file %s is not a PEM certificate"
                 % (k / "garbage.pem")),
                # The last three get as far as signing, after the build; the
                # reasons are osslsigncode's own words.
                ("a signature that does not verify",
                 ["--cert", k / "issued.pem", "--key", k / "issued-key.pem"],
                 "the signature of clipgrant-1.0.0-windows-x86/clipgrant.exe "
                 "does not verify: .*issuer certificate.*"),
                ("a time-stamp server that refuses",
                 [*signer, "--timestamp", refused_url],
                 "osslsigncode could not sign clipgrant-1.0.0-windows-x86/"
                 "clipgrant.exe: .* failure: .*" + refused_url),
                ("a time stamp that nothing vouches for",
                 [*signer, "--timestamp", tsa_url],
                 "the time stamp of clipgrant-1.0.0-windows-x86/clipgrant.exe "
                 "does not verify: .*issuer certificate.*"),
            ]
            for name, args, message in cases:
                with self.subTest(name):
                    self.check_stops(clone, original, args, message)

    def check_stops(self, clone, original, args, message):
        result = release(clone, *args)
        self.assertEqual(listing(clone / "dist"), original)
        self.assertEqual([p.name for p in clone.iterdir()
                          if p.name.startswith(".dist")], [])
        self.assertEqual(result.returncode, 1, result.stderr)
        errors = [line for line in result.stderr.splitlines()
                  if not line.startswith("==> ")]
        self.assertEqual(len(errors), 1, result.stderr)
        # ".*" in a message stands for any text.
        self.assertRegex(errors[0], "^%s$" % ".*".join(
            map(re.escape, ("scripts/release: error: " +
                            message).split(".*"))))
        self.assertEqual(result.stdout, "")


class Check(unittest.TestCase):

    def test_a_signed_release_matches_its_commit(self):
        result = release(State.clone("a"), "--check", dist("c"))
        commit = head_commit(State.clone("a"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "clipgrant-1.0.0-windows-%s/clipgrant.exe (signature removed): "
            "matches the build of %s" % (arch, commit)
            for arch in ("x64", "x86")])

    def test_a_tampered_exe_does_not_match(self):
        original = dist("a") / "clipgrant-1.0.0-windows-x64.zip"
        folder = State.root / "tampered" / "clipgrant-1.0.0-windows-x64"
        folder.mkdir(parents=True)
        exe = bytearray(exe_in(original))
        at = exe.index(b"successfully added")
        exe[at:at + 1] = b"S"
        (folder / "clipgrant.exe").write_bytes(exe)
        with zipfile.ZipFile(original) as archive:
            (folder / "README.txt").write_bytes(
                archive.read(folder.name + "/README.txt"))
        tampered = folder.parent / (folder.name + ".zip")
        subprocess.run(["scripts/lib/release-zip", "create", tampered,
                        folder.name, folder / "clipgrant.exe",
                        folder / "README.txt"], cwd=State.clone("a"),
                       env={"SOURCE_DATE_EPOCH": "0"}, check=True)
        result = release(State.clone("a"), "--check", tampered)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout,
                         "clipgrant-1.0.0-windows-x64/clipgrant.exe "
                         "(unsigned): DOES NOT MATCH the build of %s\n"
                         % head_commit(State.clone("a")))


def run(args):
    State.root = Path(json.loads(args.state.read_text())["root"])
    State.e2e_state = args.e2e_state
    group = globals()[args.group]
    return runner.run_tests(
        unittest.defaultTestLoader.loadTestsFromTestCase(group))


def options(command, parser):
    if command == "setup":
        parser.add_argument("--repo", required=True)
    elif command == "run":
        parser.add_argument("--e2e-state")


if __name__ == "__main__":
    sys.exit(runner.main(__doc__, setup, cleanup, run, options))

#!/usr/bin/python3
"""Tests of scripts/release; ctest calls this (see CMakeLists.txt).

  release_test.py setup --state FILE --repo REPO
      Makes a throwaway folder, clones the commit that REPO's HEAD names
      twice at different paths (a/ and elsewhere/b/), makes throwaway
      certificates, and runs scripts/release in each clone: unsigned in a
      and b, signed with a self-signed PFX and time-stamped by a throwaway
      time-stamp server on the loopback in a third clone, c, whose origin
      is a URL with a user name and a password (a and b have REPO's path).
      All other tests look at these releases; the failing runs go to a
      fourth clone, d, so that they cannot spoil them.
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

import cases  # noqa: E402
import machine  # noqa: E402
import runner  # noqa: E402
import suite  # noqa: E402
import texts  # noqa: E402
from program import Clipgrant  # noqa: E402
from time_stamp_server import (  # noqa: E402
    TimeStampServer, make_material, openssl)

TIMEOUT = 1500

# The origin of clone c: the release must not publish its credentials.
ORIGIN_WITH_PASSWORD = ("https://builder:s3cret-token@git.example.com/"
                        "clipgrant.git")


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


def release(clone, *args, cwd=None, **kwargs):
    """scripts/release of clone, run in cwd (default: the clone)."""
    return subprocess.run([Path(clone) / "scripts" / "release",
                           *map(str, args)], cwd=cwd or clone,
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
    args.state.parent.mkdir(parents=True, exist_ok=True)
    args.state.write_text(json.dumps({"root": str(root)}))
    State.root = root
    commit = head_commit(args.repo)
    for name in "abcd":
        clone = State.clone(name)
        clone.parent.mkdir(parents=True)
        subprocess.run(["git", "clone", "--quiet", "--no-checkout", args.repo,
                        clone], check=True)
        subprocess.run(["git", "-C", clone, "checkout", "--quiet", "--detach",
                        commit], check=True)
    subprocess.run(["git", "-C", State.clone("c"), "remote", "set-url",
                    "origin", ORIGIN_WITH_PASSWORD], check=True)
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
    state = args.state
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


MSI = "clipgrant-1.0.0.msi"


def msi_files(msi):
    """{name: bytes} of the files a package installs, as msiextract
    unpacks them."""
    with tempfile.TemporaryDirectory() as unpacked:
        subprocess.run(["msiextract", "-C", unpacked, msi], check=True,
                       capture_output=True)
        return {p.name: p.read_bytes() for p in Path(unpacked).rglob("*")
                if p.is_file()}


def msi_properties(msi):
    """The package's Property table, read back with msiinfo."""
    text = subprocess.run(["msiinfo", "export", msi, "Property"], check=True,
                          capture_output=True, text=True).stdout
    return dict(line.split("\t", 1) for line in text.splitlines()[3:])


def exe_in(zip_path):
    folder = zip_path.name[:-len(".zip")]
    with zipfile.ZipFile(zip_path) as archive:
        return archive.read(folder + "/clipgrant.exe")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def rollout():
    """{name: bytes} of the rollout examples in the clones' docs/rollout,
    by name."""
    return {p.name: p.read_bytes()
            for p in sorted((State.clone("a") / "docs" / "rollout").iterdir())}


SCHEMA = "clipgrant-report.schema.json"


def folder_checked():
    """What `sha256sum -c SHA256SUMS` says in an unpacked zip folder."""
    return ["clipgrant.exe: OK", "README.txt: OK", "LICENSE.txt: OK",
            SCHEMA + ": OK",
            *["rollout/%s: OK" % name for name in rollout()]]


def head_commit(clone):
    return subprocess.run(["git", "-C", clone, "rev-parse", "HEAD"],
                          check=True, capture_output=True,
                          text=True).stdout.strip()


def built_sums(name):
    """{path in the zip: sha256} of the executables before signing, as the
    build info of clone NAME's release lists them."""
    info = (dist(name) / "BUILDINFO.txt").read_text()
    return {path: digest for digest, path in re.findall(
        r"^  ([0-9a-f]{64})  (\S+/clipgrant\.exe)$", info, re.MULTILINE)}


def sha256sum_check(folder):
    """What `sha256sum -c SHA256SUMS` says in a folder, as a user runs it."""
    return subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder,
                          capture_output=True, text=True)


NO_TIMESTAMP = ("scripts/release: warning: no --timestamp: the signatures "
                "stop being valid when the certificate expires")


# -- the groups --------------------------------------------------------------------


class Reproducible(unittest.TestCase):

    def test_two_clones_at_different_paths_give_the_same_release(self):
        a, b = listing(dist("a")), listing(dist("b"))
        self.assertEqual(sorted(a), ["BUILDINFO.txt", "SHA256SUMS",
                                     "clipgrant-1.0.0-windows-x64.zip",
                                     "clipgrant-1.0.0-windows-x86.zip",
                                     MSI])
        self.assertEqual(a, b)


class Contents(unittest.TestCase):
    maxDiff = None

    def test_each_zip_holds_its_folder_with_the_exe_and_its_texts(self):
        machines = {"x86": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
                    "x64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]}
        license = (State.clone("a") / "LICENSE").read_bytes()
        commit_time = int(subprocess.run(
            ["git", "-C", State.clone("a"), "log", "-1", "--format=%ct"],
            check=True, capture_output=True, text=True).stdout)
        for path in zips(dist("a")):
            with self.subTest(path.name), zipfile.ZipFile(path) as archive:
                folder = path.name[:-len(".zip")]
                infos = archive.infolist()
                self.assertEqual([i.filename for i in infos], [
                    folder + "/", folder + "/clipgrant.exe",
                    folder + "/README.txt", folder + "/LICENSE.txt",
                    folder + "/" + SCHEMA, folder + "/rollout/",
                    *["%s/rollout/%s" % (folder, name) for name in rollout()],
                    folder + "/SHA256SUMS"])
                for info in infos:
                    self.assertEqual(info.extra, b"", info.filename)
                    self.assertEqual(info.date_time, infos[0].date_time)
                    self.assertEqual(info.external_attr >> 16,
                                     0o40755 if info.is_dir() else 0o100644)
                arch = folder.rsplit("-", 1)[1]
                exe = pefile.PE(data=archive.read(folder + "/clipgrant.exe"))
                self.assertEqual(exe.FILE_HEADER.Machine, machines[arch],
                                 "the exe is not the %s one" % arch)
                self.assertEqual(exe.FILE_HEADER.TimeDateStamp, commit_time,
                                 "the link time is not the commit's")
                readme = archive.read(folder + "/README.txt")
                self.check_crlf(readme)
                self.check_readme(readme)
                self.assertEqual(archive.read(folder + "/LICENSE.txt"),
                                 license.replace(b"\n", b"\r\n"))
                self.assertEqual(
                    archive.read(folder + "/" + SCHEMA),
                    (State.clone("a") / "release" / SCHEMA).read_bytes())
                # The examples as committed: the scripts' CR LF are theirs.
                for name, content in rollout().items():
                    self.assertEqual(
                        archive.read("%s/rollout/%s" % (folder, name)),
                        content, name)

    def test_the_package_holds_the_x86_zips_files(self):
        # Unsigned and signed alike: the executable as the zip has it.
        for name in "ac":
            with self.subTest(name):
                x86 = zips(dist(name))[1]
                self.assertTrue(x86.name.endswith("x86.zip"))
                folder = x86.name[:-len(".zip")]
                with zipfile.ZipFile(x86) as archive:
                    expected = {file: sha256(archive.read(folder + "/" + file))
                                for file in ("clipgrant.exe", "README.txt",
                                             "LICENSE.txt")}
                self.assertEqual({file: sha256(content) for file, content in
                                  msi_files(dist(name) / MSI).items()},
                                 expected)

    def check_crlf(self, text):
        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"),
                         "a bare LF")
        self.assertNotIn(b"\r\r", text)

    def check_readme(self, readme):
        text = readme.decode("ascii")
        self.assertIn("clipgrant, version 1.0.0\r\n", text)
        self.assertNotIn("@VERSION@", text)
        # The program's own texts, misspellings and all.
        for message in [texts.NOT_INSTALLED, texts.RESTART_NOTICE,
                        texts.PROMPT, texts.NOT_IN_REGISTRY,
                        texts.added(r"C:\...\lib\security\java.policy"),
                        texts.not_found(r"C:\...\java.policy"),
                        texts.denied(r"C:\...\java.policy"),
                        "// added for the QX: applet permissions to work "
                        "with system clipboard"]:
            self.assertIn(message, text)

    def test_sha256sum_passes_where_the_zips_are_downloaded(self):
        # Unsigned and signed alike: the zips, in the order they are made.
        for name in "ac":
            with self.subTest(name):
                check = sha256sum_check(dist(name))
                self.assertEqual((check.returncode, check.stderr), (0, ""))
                self.assertEqual(check.stdout,
                                 "clipgrant-1.0.0-windows-x86.zip: OK\n"
                                 "clipgrant-1.0.0-windows-x64.zip: OK\n"
                                 "%s: OK\n" % MSI)

    def test_sha256sum_passes_in_each_unpacked_folder(self):
        for name in "ac":
            for path in zips(dist(name)):
                with self.subTest(path.name, release=name), \
                        tempfile.TemporaryDirectory() as unpacked:
                    with zipfile.ZipFile(path) as archive:
                        archive.extractall(unpacked)
                    folder = Path(unpacked) / path.name[:-len(".zip")]
                    check = sha256sum_check(folder)
                    self.assertEqual((check.returncode, check.stderr), (0, ""))
                    # Every file of the folder and of rollout/, none left
                    # out.
                    self.assertEqual(sorted(check.stdout.splitlines()), sorted(
                        "%s: OK" % f for f, digest in listing(folder).items()
                        if digest != "/" and f != "SHA256SUMS"))

    def test_build_info_names_the_commit_and_how_to_rebuild_it(self):
        info = (dist("a") / "BUILDINFO.txt").read_text()
        commit = head_commit(State.clone("a"))
        for line in ["commit: " + commit, "working tree clean: yes",
                     "signed: no",
                     "git checkout %s && scripts/release" % commit]:
            self.assertIn(line, info)
        self.assertRegex(info, r"\n  g\+\+-mingw-w64-x86-64-win32 \S+\n")
        self.assertRegex(info, r"\n  binutils-mingw-w64-i686 \S+\n")
        self.assertEqual(built_sums("a"), {
            path.name[:-len(".zip")] + "/clipgrant.exe": sha256(exe_in(path))
            for path in zips(dist("a"))})
        # The package's facts, as its Property table holds them.
        props = msi_properties(dist("a") / MSI)
        self.assertEqual(props["ProductVersion"], "1.0.0")
        for name in ("ProductName", "ProductVersion", "Manufacturer",
                     "UpgradeCode", "ProductCode"):
            self.assertIn("\n  %-15s %s\n" % (name + ":", props[name]),
                          info)


class Origin(unittest.TestCase):
    """The build info's rebuild line names the origin only as anyone may
    fetch it."""

    def test_the_rebuild_line_names_no_password_and_no_local_path(self):
        local = subprocess.run(
            ["git", "-C", State.clone("a"), "remote", "get-url", "origin"],
            check=True, capture_output=True, text=True).stdout.strip()
        for name, named, hidden in [
                ("a", "REPOSITORY", local),
                ("c", "https://git.example.com/clipgrant.git",
                 "s3cret-token")]:
            with self.subTest(name):
                info = (dist(name) / "BUILDINFO.txt").read_text()
                self.assertIn("\n  git clone %s clipgrant && " % named, info)
                # The rebuild line is the one that names the origin; the
                # rest of the text may hold the local path's words by
                # chance ("/clipgrant" of the zips' folders, say).
                rebuild = [line for line in info.splitlines()
                           if "git clone" in line]
                self.assertEqual(len(rebuild), 1, info)
                self.assertNotIn(hidden, rebuild[0])

    def test_each_form_of_origin(self):
        # (origin, what a published text may name, or None: nothing)
        cases = [
            ("https://git.example.com/clipgrant.git", None),
            ("https://builder:s3cret@git.example.com:8443/clipgrant.git",
             "https://git.example.com:8443/clipgrant.git"),
            ("http://token@git.example.com/clipgrant",
             "http://git.example.com/clipgrant"),
            ("ssh://git@git.example.com/srv/clipgrant.git",
             "ssh://git.example.com/srv/clipgrant.git"),
            ("git://git.example.com/clipgrant.git", None),
            ("git@git.example.com:team/clipgrant.git",
             "git.example.com:team/clipgrant.git"),
            # An @ in a password that the URL does not mark as one.
            ("https://builder:s3/cret@git.example.com/x.git", ""),
            ("/home/builder/src/clipgrant", ""),
            ("../clipgrant", ""),
            ("clipgrant", ""),
            ("C:/src/clipgrant", ""),
            ("./a:b", ""),
            ("file:///home/builder/src/clipgrant", ""),
            ("file:/home/builder/src/clipgrant", ""),
            ("ext::ssh -i /home/builder/.ssh/key git.example.com", ""),
            ("", ""),
        ]
        for origin, expected in cases:
            with self.subTest(origin):
                result = subprocess.run(
                    [State.clone("a") / "scripts" / "lib" / "public-url",
                     origin], capture_output=True, text=True)
                expected = origin if expected is None else expected
                self.assertEqual((result.stdout, result.returncode),
                                 (expected + "\n" if expected else "",
                                  0 if expected else 1))


class Signing(unittest.TestCase):

    def test_both_executables_and_the_package_are_signed_and_verify(self):
        cert = State.keys() / "cert.pem"
        signed = [dist("c") / MSI]
        for path in zips(dist("c")):
            signed.append(State.root / ("signed-" + path.name + ".exe"))
            signed[-1].write_bytes(exe_in(path))
        for path in signed:
            with self.subTest(path.name):
                verify = subprocess.run(
                    ["osslsigncode", "verify", "-CAfile", cert,
                     "-TSA-CAfile", State.tsa() / "ca.pem", "-in", path],
                    capture_output=True, text=True)
                self.assertEqual(verify.returncode, 0, verify.stdout)
                self.assertIn("Subject: /CN=clipgrant test signer",
                              verify.stdout)
                self.assertRegex(verify.stdout,
                                 "Message digest algorithm *: SHA256")
                self.assertIn("\nTimestamp Server Signature verification: "
                              "ok\n", verify.stdout)
        # The unsigned release's package has no signature.
        self.assertNotEqual(subprocess.run(
            ["osslsigncode", "extract-signature", "-in", dist("a") / MSI,
             "-out", State.root / "unsigned-msi.sig"],
            capture_output=True).returncode, 0)

    def test_without_the_signature_each_exe_is_the_unsigned_build(self):
        unsigned = built_sums("c")
        self.assertEqual(len(unsigned), 2)
        self.assertEqual(unsigned, built_sums("a"))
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
        # c has a time stamp: no warning (BadInput shows it without one).
        self.assertNotIn(NO_TIMESTAMP, State.log("c").read_text())

    def test_the_signed_release_records_its_signer(self):
        info = (dist("c") / "BUILDINFO.txt").read_text()
        self.assertRegex(info, "\nsigned: yes, by CN=clipgrant test signer, "
                         "time-stamped by http://127\\.0\\.0\\.1:[0-9]+\n")


class SignedUnderWine(cases.ClipgrantTest):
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
        case = cases.Case(
            "one version", {machine.OWN: {"1.4": machine.home(r"J:\jre")}},
            files={policy: b"grant {\r\n};\r\n"},
            lines=[texts.added(policy)], patched=[policy])
        for unsigned, signed in zip(zips(dist("a")), zips(dist("c"))):
            bits = 32 if unsigned.name.endswith("x86.zip") else 64
            seen = []
            for kind, path in (("unsigned", unsigned), ("signed", signed)):
                exe = State.root / "wine" / kind / "clipgrant.exe"
                exe.parent.mkdir(parents=True, exist_ok=True)
                exe.write_bytes(exe_in(path))
                program = Clipgrant(self.prefix, bits, exe, hold_open=exe)
                with self.subTest("win%d %s" % (bits, kind)):
                    result = self.run_case(case, program)
                    seen.append((result.stdout, result.stderr,
                                 result.returncode, self.prefix.unix_path(
                                     policy).read_bytes()))
            if len(seen) == 2:  # else a subtest above failed already
                self.assertEqual(seen[0], seen[1], "win%d" % bits)


class BadInput(unittest.TestCase):
    """A failed signed release says why and leaves dist/ alone: in one line
    when the signing material is wrong, which is checked before the build;
    after osslsigncode's own messages when osslsigncode fails."""

    @staticmethod
    def clone_with_dist():
        """A clone with a dist/ that no failed run may change."""
        clone = State.clone("d")
        if not (clone / "dist").exists():
            shutil.copytree(dist("a"), clone / "dist")
        return clone

    def test_each_bad_input_stops_and_says_why(self):
        k = State.keys()
        clone = self.clone_with_dist()
        original = listing(clone / "dist")
        self.assertEqual(len(original), 5)
        signer = ["--cert", k / "cert.pem", "--key", k / "key.pem"]
        with TimeStampServer(State.tsa()) as tsa_url, \
                socket.socket() as refusing:
            # Bound but never listening: every connection is refused.
            refusing.bind(("127.0.0.1", 0))
            refused_url = "http://127.0.0.1:%d" % refusing.getsockname()[1]
            # (name, options, the error, what osslsigncode's messages above
            # it hold, or None: nothing above it)
            cases = [
                ("missing certificate",
                 ["--cert", k / "none.pem", "--key", k / "key.pem"],
                 "the certificate %s does not exist" % (k / "none.pem"), None),
                ("a folder for the key", ["--cert", k / "cert.pem", "--key", k],
                 "cannot read the key %s" % k, None),
                ("a key that is not one",
                 ["--cert", k / "cert.pem", "--key", k / "garbage.pem"],
                 "cannot read the key %s: not a PEM private key, or a wrong "
                 "password (--pass-file)" % (k / "garbage.pem"), None),
                ("wrong PFX password",
                 ["--pfx", k / "signer.pfx",
                  "--pass-file", k / "wrong-pass.txt"],
                 "cannot open the PFX %s: wrong password (--pass-file) or not "
                 "a PKCS#12 file" % (k / "signer.pfx"), None),
                ("a certificate that is not the key's",
                 ["--cert", k / "cert.pem", "--key", k / "other-key.pem"],
                 "the certificate %s is not the key's (%s)" % (
                     k / "cert.pem", k / "other-key.pem"), None),
                ("a time-stamp CA that is not a certificate",
                 [*signer, "--timestamp", tsa_url,
                  "--tsa-ca", k / "garbage.pem"],
                 "the time-stamp CA file %s is not a PEM certificate"
                 % (k / "garbage.pem"), None),
                # The last three get as far as signing, after the build.
                ("a signature that does not verify",
                 ["--cert", k / "issued.pem", "--key", k / "issued-key.pem"],
                 "the signature of clipgrant-1.0.0-windows-x86/clipgrant.exe "
                 "does not verify (osslsigncode's messages above)",
                 [NO_TIMESTAMP, "\nSignature verification: failed\n"]),
                ("a time-stamp server that refuses",
                 [*signer, "--timestamp", refused_url],
                 "osslsigncode could not sign clipgrant-1.0.0-windows-x86/"
                 "clipgrant.exe (osslsigncode's messages above)",
                 [refused_url]),
                # osslsigncode verify exits with 0 here: only its line tells.
                ("a time stamp that nothing vouches for",
                 [*signer, "--timestamp", tsa_url],
                 "the time stamp of clipgrant-1.0.0-windows-x86/clipgrant.exe "
                 "does not verify (osslsigncode's messages above)",
                 ["\nTimestamp Server Signature verification: failed\n",
                  "\nSignature verification: ok\n"]),
            ]
            for name, args, message, above in cases:
                with self.subTest(name):
                    self.check_stops(clone, original, args, message, above)

    def test_paths_are_the_callers(self):
        # Run from the keys' folder, with names relative to it: they are
        # found there, not in the checkout.
        k = State.keys()
        clone = self.clone_with_dist()
        self.check_stops(
            clone, listing(clone / "dist"),
            ["--cert", "cert.pem", "--key", "garbage.pem"],
            "cannot read the key %s: not a PEM private key, or a wrong "
            "password (--pass-file)" % (k / "garbage.pem"), None, cwd=k)

    def check_stops(self, clone, original, args, message, above, cwd=None):
        result = release(clone, *args, cwd=cwd)
        self.assertEqual(listing(clone / "dist"), original)
        self.assertEqual([p.name for p in clone.iterdir()
                          if p.name.startswith(".dist")], [])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, "")
        errors = [line for line in result.stderr.splitlines()
                  if not line.startswith("==> ")]
        self.assertEqual(errors[-1], "scripts/release: error: " + message,
                         result.stderr)
        if above is None:
            self.assertEqual(len(errors), 1, result.stderr)
        for text in above or []:
            self.assertIn(text, "\n".join(errors[:-1]) + "\n")


class Check(unittest.TestCase):
    maxDiff = None

    def test_a_signed_release_matches_its_commit(self):
        result = release(State.clone("a"), "--check", dist("c"))
        commit = head_commit(State.clone("a"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "clipgrant-1.0.0-windows-x86.zip: OK",
            "clipgrant-1.0.0-windows-x64.zip: OK",
            MSI + ": OK",
            *["clipgrant-1.0.0-windows-%s/%s" % (arch, line) for arch in
              ("x64", "x86") for line in [
                  *folder_checked(),
                  "clipgrant.exe (signature removed): matches the build of "
                  + commit]],
            *msi_checked(commit, signed=True)])

    def test_a_tampered_exe_does_not_match(self):
        """In a release folder and as a lone zip: the checksums and the
        rebuild both tell."""
        original = dist("a") / "clipgrant-1.0.0-windows-x64.zip"
        release_copy = State.root / "tampered"
        shutil.copytree(dist("a"), release_copy)
        unpacked = State.root / "tampered-zip"
        with zipfile.ZipFile(original) as archive:
            archive.extractall(unpacked)
        folder = unpacked / "clipgrant-1.0.0-windows-x64"
        exe = bytearray((folder / "clipgrant.exe").read_bytes())
        at = exe.index(b"successfully added")
        exe[at:at + 1] = b"S"
        (folder / "clipgrant.exe").write_bytes(exe)
        tampered = release_copy / original.name
        tampered.unlink()
        subprocess.run(["scripts/lib/release-zip", "create", tampered,
                        folder.name, *(folder / f for f in [
                            "clipgrant.exe", "README.txt", "LICENSE.txt",
                            SCHEMA, "rollout", "SHA256SUMS"])],
                       cwd=State.clone("a"), env={"SOURCE_DATE_EPOCH": "0"},
                       check=True)
        commit = head_commit(State.clone("a"))
        x64 = ["clipgrant-1.0.0-windows-x64/" + line for line in [
            "clipgrant.exe: FAILED", *folder_checked()[1:],
            "clipgrant.exe (unsigned): DOES NOT MATCH the build of " + commit]]
        for checked, expected in [
                (release_copy, [
                    "clipgrant-1.0.0-windows-x86.zip: OK",
                    "clipgrant-1.0.0-windows-x64.zip: FAILED",
                    MSI + ": OK", *x64,
                    *["clipgrant-1.0.0-windows-x86/%s" % line for line in [
                        *folder_checked(), "clipgrant.exe (unsigned): "
                        "matches the build of " + commit]],
                    *msi_checked(commit, signed=False)]),
                (tampered, x64)]:
            with self.subTest(checked.name):
                result = release(State.clone("a"), "--check", checked)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout.splitlines(), expected)


    def test_a_changed_byte_in_the_package_does_not_match(self):
        # One letter of the package's summary, which msiextract reads past:
        # the checksums and the rebuild tell, signed or not.
        commit = head_commit(State.clone("a"))
        for name, signed in (("a", False), ("c", True)):
            with self.subTest(name):
                release_copy = State.root / ("tampered-msi-" + name)
                shutil.copytree(dist(name), release_copy)
                msi = bytearray((release_copy / MSI).read_bytes())
                at = msi.index(b"Lets Java applets")
                msi[at:at + 1] = b"l"
                (release_copy / MSI).write_bytes(msi)
                result = release(State.clone("a"), "--check", release_copy)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stdout.splitlines()
                self.assertIn(MSI + ": FAILED", lines)
                # The executable in it is still the one built.
                self.assertEqual(lines[-2:], [
                    msi_checked(commit, signed)[0],
                    msi_checked(commit, signed)[1].replace(
                        "matches", "DOES NOT MATCH")])


def msi_checked(commit, signed):
    """What --check says of the package."""
    return ["%s/clipgrant.exe (%s): matches the build of %s" % (
                MSI, "signature removed" if signed else "unsigned", commit),
            "%s (%s): matches the build of %s" % (
                MSI, "signature attached to the rebuilt one" if signed
                else "unsigned", commit)]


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

"""What Java makes of a policy file: the applets and permissions that the
cases ask about, and Java, which answers through PolicyCheck.java with the
JDK's own policy implementation."""

import subprocess
import tempfile
from pathlib import Path

from machine import File

# Where an applet's classes come from.
APPLET = "http://applets.example/app/"
# A code base that holds APPLET, for a grant limited to one site, and an
# applet from another site, which such a grant must not reach.
CODEBASE = "http://applets.example/app/-"
ELSEWHERE = "http://elsewhere.example/app/"
# A code base that holds ELSEWHERE and not APPLET: a second site's grant.
ELSEWHERE_CODEBASE = "http://elsewhere.example/app/-"

# Permissions, as a grant entry names them: (type, name, actions), name and
# actions where the type has them.
CLIPBOARD = ("java.awt.AWTPermission", "accessClipboard")
# An AWT permission that nobody grants.
READ_PIXELS = ("java.awt.AWTPermission", "readDisplayPixels")
# The JDK's own policy file grants it to all code, and so does Java when it
# cannot read or parse a policy file: it then falls back to those grants.
JAVA_VERSION = ("java.util.PropertyPermission", "java.version", "read")
# One more permission that the JDK's own policy file grants to all code.
OS_NAME = ("java.util.PropertyPermission", "os.name", "read")

# A grant of one more permission to the applet, for policy files that must
# go on granting what they did.
USER_HOME = ("java.util.PropertyPermission", "user.home", "read")
APPLET_GRANT = (b'grant codeBase "%s" {\r\n'
                b'\tpermission java.util.PropertyPermission "user.home", '
                b'"read";\r\n'
                b'};\r\n') % APPLET.encode()


class Java:
    """The JDK's own policy implementation, asked through PolicyCheck.java.

    One JVM answers all checks of a group; it starts at the first one.
    """

    def __init__(self, java, classes, home):
        self.java = java
        self.classes = classes
        # java.home: the JDK's own policy file is conf/security/java.policy.
        self.home = Path(home)
        self._checker = None
        self._errors = None

    def own_policy(self):
        """The JDK's own policy file, as it is installed."""
        return File((self.home / "conf" / "security" /
                     "java.policy").read_bytes(),
                    grants=[JAVA_VERSION, OS_NAME])

    def check(self, files):
        """Failures, one line each, for [(name, path, grants, denies,
        applet)]: what the file must grant and deny to code from the URL
        applet."""
        if self._checker is None:
            self._errors = tempfile.TemporaryFile()
            self._checker = subprocess.Popen(
                [self.java, "-cp", self.classes, "PolicyCheck"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=self._errors, text=True, encoding="utf-8")
        lines = []
        for name, path, grants, denies, applet in files:
            lines.append("file\t%s\t%s\t%s" % (name, path, applet))
            lines += ["grants\t" + "\t".join(p) for p in grants]
            lines += ["denies\t" + "\t".join(p) for p in denies]
        failures = []
        try:
            self._checker.stdin.write("".join(line + "\n" for line in lines)
                                      + "\n")
            self._checker.stdin.flush()
            # An empty line ends the answer; the end of the output, the JVM.
            for line in iter(self._checker.stdout.readline, ""):
                if line == "\n":
                    return failures
                failures.append(line.rstrip("\n"))
        except BrokenPipeError:
            pass
        self._errors.seek(0)
        raise AssertionError("PolicyCheck ended: " +
                             self._errors.read().decode(errors="replace"))

    def close(self):
        if self._checker is not None:
            self._checker.stdin.close()
            self._checker.wait(timeout=30)
            self._checker.stdout.close()
            self._errors.close()

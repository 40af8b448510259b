"""A throwaway RFC 3161 time-stamp server on the loopback, for the tests.

OpenSSL's own `openssl ts -reply` answers each query, behind Python's
http.server; the material (a CA, and a time-stamping certificate that CA
issued) is made once by make_material().
"""

import http.server
import subprocess
import threading
from pathlib import Path

CONFIG = """\
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa-key.pem
certs = {folder}/tsa.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def openssl(*args, cwd):
    """Runs openssl quietly; a failure raises."""
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdin=subprocess.DEVNULL, capture_output=True)


def make_material(folder):
    """Writes folder/ca.pem (what the time stamps verify against) and what
    the server needs."""
    folder = Path(folder)
    folder.mkdir()
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", "ca-key.pem", "-out", "ca.pem",
            "-subj", "/CN=clipgrant test TSA CA", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa-key.pem",
            "-out", "tsa.csr", "-subj", "/CN=clipgrant test TSA", cwd=folder)
    (folder / "tsa.ext").write_text(
        "extendedKeyUsage=critical,timeStamping\n"
        "keyUsage=critical,digitalSignature\n")
    openssl("x509", "-req", "-in", "tsa.csr", "-CA", "ca.pem",
            "-CAkey", "ca-key.pem", "-CAcreateserial", "-days", "2",
            "-extfile", "tsa.ext", "-out", "tsa.pem", cwd=folder)
    (folder / "serial").write_text("01\n")
    (folder / "tsa.cnf").write_text(CONFIG.format(folder=folder.resolve()))


class TimeStampServer:
    """with TimeStampServer(folder) as url: ... serves until the end."""

    def __init__(self, folder):
        folder = Path(folder)

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                (folder / "query.tsq").write_bytes(query)
                subprocess.run(
                    ["openssl", "ts", "-reply", "-config", "tsa.cnf",
                     "-queryfile", "query.tsq", "-out", "reply.tsr"],
                    cwd=folder, check=True, stdin=subprocess.DEVNULL,
                    capture_output=True)
                reply = (folder / "reply.tsr").read_bytes()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        # One request at a time: the queries share the files and the serial.
        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever)

    def __enter__(self):
        self.thread.start()
        return "http://127.0.0.1:%d" % self.server.server_port

    def __exit__(self, *exc):
        self.server.shutdown()
        self.thread.join()
        self.server.server_close()

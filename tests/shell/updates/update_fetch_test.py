#!/usr/bin/python3
"""The updater's Windows parts under Wine against a real HTTPS server of the
test's own: WinHTTP's bounds (status, redirects, hosts, sizes, a silent
server, a cut connection, an untrusted certificate), the installer's signer
(WinVerifyTrust, its chain, the pin) with certificates of the test's own CAs,
the whole check from record to verified download, and the gate (policy, an
installed copy).

Nothing of the machine changes: the test runs itself again inside a mount
and network namespace of its own (`unshare --mount --net`), where a hosts
file of its own maps the app host to 127.0.0.1 and a certificate folder of
its own, holding only the test's throwaway CA, stands over /etc/ssl/certs,
from which Wine builds its root store. The Wine prefix is new and its own.
"""
import argparse
import hashlib
import http.server
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "installer"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import support  # noqa: E402
from junit_report import run_suite  # noqa: E402

ARGS = argparse.Namespace()
OTHER_HOST = "other.tarnwick.example"
UNTRUSTED_HOST = "untrusted.tarnwick.example"
TESTS_KEY = os.path.join(HERE, "keys", "tests-own-update-key.pem")
MARKER = "TARNWICK_UPDATE_TEST_NAMESPACE"


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, capture_output=True, check=True).stdout


def make_ca(folder, name):
    key, cert = os.path.join(folder, f"{name}.key"), os.path.join(folder, f"{name}.pem")
    # RSA: Wine's Authenticode checks verify no ECDSA certificate (0x80096004).
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", f"/CN=Tarnwick test CA {name}", "-keyout", key, "-out", cert,
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, cert


def issue(folder, name, ca, subject, extensions):
    key, csr, cert = (os.path.join(folder, f"{name}.{ext}") for ext in ("key", "csr", "pem"))
    ext_file = os.path.join(folder, f"{name}.ext")
    with open(ext_file, "w") as f:
        f.write(extensions)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
            "-keyout", key, "-out", csr)
    openssl("x509", "-req", "-in", csr, "-CA", ca[1], "-CAkey", ca[0], "-CAcreateserial", "-days", "2",
            "-extfile", ext_file, "-out", cert)
    return key, cert


def sign_file(source, out, signer):
    subprocess.run(["osslsigncode", "sign", "-certs", signer[1], "-key", signer[0], "-h", "sha256",
                    "-in", source, "-out", out], capture_output=True, check=True)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = {}          # path -> bytes, served with their length
    requests = []       # (host, path) of every request received

    def log_message(self, *args):
        pass

    def do_GET(self):
        Handler.requests.append((self.headers.get("Host", ""), self.path))
        if self.path == "/silent":
            time.sleep(20)
            return
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", f"https://{OTHER_HOST}/file")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "300000")
            self.end_headers()
            self.wfile.write(b"x" * 100000)
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if self.path == "/unannounced":
            self.protocol_version = "HTTP/1.0"
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"y" * 70000)
            self.close_connection = True
            return
        body = Handler.files.get(self.path)
        if body is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve(address, cert):
    server = Server((address, 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert[1], cert[0])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class UpdateFetch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tarnwick-update-fetch-")
        w = cls.work
        cls.ca = make_ca(w, "trusted")
        cls.other_ca = make_ca(w, "untrusted")
        names = f"subjectAltName=DNS:{ARGS.app_host},DNS:{OTHER_HOST}\nextendedKeyUsage=serverAuth\n"
        cls.server_cert = issue(w, "server", cls.ca, f"/CN={ARGS.app_host}", names)
        cls.untrusted_cert = issue(w, "server-untrusted", cls.other_ca, f"/CN={UNTRUSTED_HOST}",
                                   f"subjectAltName=DNS:{UNTRUSTED_HOST}\nextendedKeyUsage=serverAuth\n")
        code = "extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n"
        cls.release = issue(w, "release", cls.ca, "/CN=Tarnwick Test Release/O=Dorvenmoor", code)
        cls.stranger = issue(w, "stranger", cls.ca, "/CN=Someone Else/O=Elsewhere", code)
        cls.lookalike = issue(w, "lookalike", cls.other_ca, "/CN=Tarnwick Test Release/O=Dorvenmoor", code)

        # The namespace's own view: these hosts, and only the trusted CA.
        hosts = os.path.join(w, "hosts")
        with open(hosts, "w") as f:
            f.write(f"127.0.0.1 localhost\n127.0.0.1 {ARGS.app_host}\n127.0.0.1 {OTHER_HOST}\n"
                    f"127.0.0.2 {UNTRUSTED_HOST}\n")
        certs = os.path.join(w, "certs")
        os.mkdir(certs)
        shutil.copy(cls.ca[1], os.path.join(certs, "ca-certificates.crt"))
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
        subprocess.run(["mount", "--bind", certs, "/etc/ssl/certs"], check=True)
        cls.servers = [serve("127.0.0.1", cls.server_cert), serve("127.0.0.2", cls.untrusted_cert)]

        cls.prefix = support.WinePrefix("update-fetch")
        cls.probe = support.WinePrefix.windows_path(ARGS.probe)
        cls.local = cls.prefix.unix_path(cls.prefix.windows_env("LOCALAPPDATA"))
        cls.updates = os.path.join(cls.local, "Dorvenmoor", "Tarnwick", "updates")
        with open(ARGS.msi, "rb") as f:
            cls.unsigned = f.read()
        cls.signed = {}
        for name, signer in (("release", cls.release), ("stranger", cls.stranger), ("lookalike", cls.lookalike)):
            out = os.path.join(w, f"{name}.msi")
            sign_file(ARGS.msi, out, signer)
            with open(out, "rb") as f:
                cls.signed[name] = f.read()
        cls.key_hex = openssl("pkey", "-in", TESTS_KEY, "-pubout", "-outform", "DER")[-64:].hex()

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers:
            server.shutdown()
        cls.prefix.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        Handler.files = {}
        Handler.requests = []
        shutil.rmtree(self.updates, ignore_errors=True)

    def probe_run(self, *args):
        status, out, err = self.prefix.run([self.probe, *args])
        return status, out.replace("\r", "")

    def get(self, path, host=None, max_bytes=1 << 20, wait_ms=None):
        url = path if "://" in path else f"https://{ARGS.app_host}{path}"
        extra = [str(wait_ms)] if wait_ms else []
        return self.probe_run("get", url, host or ARGS.app_host, str(max_bytes), *extra)

    # WinHTTP's bounds.
    def test_a_file_whole(self):
        body = os.urandom(200000)
        Handler.files["/file"] = body
        status, out = self.get("/file")
        self.assertEqual(out.strip(), f"ok {len(body)} {hashlib.sha256(body).hexdigest()}")
        self.assertEqual(status, 0)

    def test_refusals(self):
        Handler.files["/file"] = b"z" * 1000
        cases = [
            ("not found", self.get("/missing"), "the server answered 404"),
            ("a redirect is not followed", self.get("/redirect"), "the server answered 302"),
            ("another host than the record's", self.get(f"https://{OTHER_HOST}/file"), "is not on"),
            ("http", self.get(f"http://{ARGS.app_host}/file"), "not HTTPS"),
            ("another port", self.get(f"https://{ARGS.app_host}:8443/file"), "not HTTPS"),
            ("announced longer than allowed", self.get("/file", max_bytes=999), "longer than 999"),
            ("longer than allowed, unannounced", self.get("/unannounced", max_bytes=65536), "longer than 65536"),
            ("cut short", self.get("/cut"), "cut short"),
            ("an untrusted certificate", self.get(f"https://{UNTRUSTED_HOST}/file", host=UNTRUSTED_HOST),
             "WinHTTP error 12157"),
        ]
        for name, (status, out), expected in cases:
            with self.subTest(name):
                self.assertIn(expected, out)
                self.assertTrue(out.startswith("error "), out)
                self.assertEqual(status, 1)
        self.assertNotIn((OTHER_HOST, "/file"), Handler.requests)

    def test_a_silent_server_ends_the_try(self):
        started = time.monotonic()
        status, out = self.get("/silent", wait_ms=2000)
        self.assertTrue(out.startswith("error "), out)
        self.assertLess(time.monotonic() - started, 15)

    # The installer's signer.
    def signer(self, name, pin=""):
        path = os.path.join(self.work, f"check-{name}.msi")
        with open(path, "wb") as f:
            f.write(self.signed[name] if name in self.signed else self.unsigned)
        return self.probe_run("signer", support.WinePrefix.windows_path(path), *([pin] if pin else []))

    def test_the_signer(self):
        subject = "CN=Tarnwick Test Release, O=Dorvenmoor"
        thumbprint = openssl("x509", "-in", self.release[1], "-noout", "-fingerprint", "-sha1").decode()
        thumbprint = thumbprint.strip().split("=", 1)[1]
        cases = [
            ("the release's, no pin", "release", "", "ok"),
            ("the release's, pinned by subject", "release", subject, "ok"),
            ("the release's, pinned by thumbprint", "release", thumbprint, "ok"),
            ("another subject of the same CA", "stranger", subject, "not by the release's signer"),
            ("the same subject from an untrusted CA", "lookalike", subject, "chain is not trusted"),
            ("an untrusted CA, no pin", "lookalike", "", "chain is not trusted"),
            ("unsigned", "unsigned", "", "carries no Authenticode signature"),
        ]
        for name, signed, pin, expected in cases:
            with self.subTest(name):
                status, out = self.signer(signed, pin)
                self.assertIn(expected, out)

    # The whole check.
    def publish(self, version="1.4.0", body=None, digest_of=None, size=None, url=None, key=TESTS_KEY):
        body = self.signed["release"] if body is None else body
        Handler.files[f"/download/{version}/Tarnwick.msi"] = body
        record = ('{"version": "%s", "url": "%s", "sha256": "%s", "size": %d}' % (
            version, url or f"https://{ARGS.app_host}/download/{version}/Tarnwick.msi",
            hashlib.sha256(digest_of if digest_of is not None else body).hexdigest(),
            len(body) if size is None else size)).encode()
        Handler.files["/desktop/windows/update.json"] = record
        Handler.files["/desktop/windows/update.json.sig"] = openssl("dgst", "-sha256", "-sign", key, data=record)

    def check(self, pin="CN=Tarnwick Test Release, O=Dorvenmoor"):
        status, out = self.probe_run("check", f"https://{ARGS.app_host}/desktop/windows/update.json",
                                     self.key_hex, "1.3.2", pin)
        self.assertEqual(status, 0, out)
        return out

    def downloads(self):
        return sorted(os.listdir(self.updates)) if os.path.isdir(self.updates) else []

    def test_check_ready(self):
        self.publish()
        out = self.check()
        self.assertIn("state ready 1.4.0", out)
        self.assertIn("The update to 1.4.0 is ready", out)
        self.assertEqual(self.downloads(), ["Tarnwick-1.4.0.msi"])
        with open(os.path.join(self.updates, "Tarnwick-1.4.0.msi"), "rb") as f:
            self.assertEqual(f.read(), self.signed["release"])
        # Checked again, the verified download is not fetched again.
        Handler.requests = []
        self.assertIn("state ready 1.4.0", self.check())
        self.assertNotIn(f"/download/1.4.0/Tarnwick.msi", [p for _, p in Handler.requests])

    def test_check_refusals(self):
        other_key = os.path.join(self.work, "other-key.pem")
        if not os.path.exists(other_key):
            with open(other_key, "wb") as f:
                f.write(openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout"))
        refusal = "The update to 1.4.0 was refused: "
        cases = [
            ("digest mismatch", dict(digest_of=b"other bytes"), "state failed",
             refusal + "the download does not match its record"),
            ("another key", dict(key=other_key), "state none", "not signed by the release key"),
            ("older version", dict(version="1.3.1"), "state none", None),
            ("the same version", dict(version="1.3.2"), "state none", None),
            ("another host", dict(url=f"https://{OTHER_HOST}/download/1.4.0/Tarnwick.msi"), "state none",
             "not an HTTPS address on the app's host"),
            ("bigger than its record", dict(size=len(self.signed["release"]) - 1), "state failed", refusal),
            ("another signer", dict(body=self.signed["stranger"]), "state failed",
             refusal + "it is signed by"),
            ("an untrusted signer", dict(body=self.signed["lookalike"]), "state failed",
             refusal + "its signer's certificate chain is not trusted"),
            ("unsigned", dict(body=self.unsigned), "state failed", refusal + "it carries no Authenticode signature"),
        ]
        for name, publish, state, line in cases:
            with self.subTest(name):
                self.setUp()
                self.publish(**publish)
                out = self.check()
                self.assertIn(state, out)
                if line:
                    self.assertIn(line, out)
                self.assertEqual(self.downloads(), [], out)
                if state == "state none":
                    self.assertNotIn("/download/", " ".join(p for _, p in Handler.requests))

    def test_check_html_and_server_down(self):
        Handler.files["/desktop/windows/update.json"] = b"<html>maintenance</html>"
        Handler.files["/desktop/windows/update.json.sig"] = b"<html>maintenance</html>"
        out = self.check()
        self.assertIn("state none", out)
        self.assertIn("well-formed ECDSA P-256 signature", out)
        status, out = self.probe_run("check", f"https://{OTHER_HOST}:443/none.json", self.key_hex, "1.3.2")
        self.assertIn("state none", out)
        for server in self.servers[:1]:
            server.shutdown()
            server.server_close()
        try:
            out = self.check()
            self.assertIn("state none", out)
            self.assertIn("WinHTTP error 12029", out)
            self.assertEqual(self.downloads(), [])
        finally:
            self.servers[0] = serve("127.0.0.1", self.server_cert)

    # Whether this copy updates at all.
    def test_gate(self):
        key = r"HKCU\Software\Dorvenmoor\Tarnwick"
        policy = r"Software\Policies\Dorvenmoor\Tarnwick"
        self.assertEqual(self.probe_run("gate")[1].strip(), "off this copy is not installed: updates are off")
        folder = self.probe.rsplit("\\", 1)[0]
        self.prefix.run(["reg", "add", key, "/v", "InstallFolder", "/t", "REG_SZ", "/d", folder.upper() + "\\", "/f"])
        self.assertEqual(self.probe_run("gate")[1].strip(), "on")
        for root in ("HKCU", "HKLM"):
            with self.subTest(root):
                self.prefix.run(["reg", "add", f"{root}\\{policy}", "/v", "UpdatesDisabled", "/t", "REG_DWORD",
                                 "/d", "1", "/f"])
                self.assertIn("off updates are off by policy", self.probe_run("gate")[1])
                self.prefix.run(["reg", "add", f"{root}\\{policy}", "/v", "UpdatesDisabled", "/t", "REG_DWORD",
                                 "/d", "0", "/f"])
                self.assertEqual(self.probe_run("gate")[1].strip(), "on")
        self.prefix.run(["reg", "delete", key, "/v", "InstallFolder", "/f"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--msi", required=True)
    parser.add_argument("--app-host", required=True)
    parser.add_argument("--report")
    ARGS.__dict__.update(vars(parser.parse_args()))
    if os.environ.get(MARKER) != "1":
        env = dict(os.environ, **{MARKER: "1"})
        os.execvpe("unshare", ["unshare", "--mount", "--net", "--", sys.executable, "-B", *sys.argv], env)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(UpdateFetch)
    return run_suite(suite, "update_fetch", ARGS.report, stream=sys.stdout)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The whole update path under Wine, with the package: this version installed
by msiexec in a Wine prefix of the test's own, an HTTPS server of the test's
own serving the signed record and the next version's signed package under
the app's host, and builds of Tarnwick that check two seconds after start
with the tests' own record key built in.

- Policy set: no request reaches the server, one line says why.
- A record whose digest is not the package's: refused with its line, nothing
  installed, the program closes with status 0 and stays at this version.
- A good record: the next version is downloaded and verified while the
  program runs ("is ready"), installed by Windows Installer once the user
  closes it (status 0), one product registered, and the next start runs the
  new version, says it was installed and finds nothing newer.
- "Restart now" from a page (the bound functions, called by the simulated
  runtime's page script): refused while nothing is ready, then the state
  "ready", then the program closes itself, the update is installed and the
  installer's last step starts the new version at the page.
- A start while the install runs ends at once, without a browser, and the
  install's launcher starts the new version once the install has ended.
- The session ends with an update ready: nothing is installed then; the next
  start judges the kept record and the package again (a package changed
  meanwhile is refused and this version starts), installs it before any
  window, and the launcher starts the new version.

Like update_fetch_test.py, it runs itself again inside a mount and network
namespace of its own, where its hosts file maps the app host to 127.0.0.1
and only its throwaway CA stands in /etc/ssl/certs.
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import support
from support import INPUTS

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "updates"))
import update_fetch_test as fetch  # noqa: E402

MARKER = "TARNWICK_UPDATE_PATH_NAMESPACE"
RUNTIME_POLICY = r"HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder"
POLICY = r"HKCU\Software\Policies\Dorvenmoor\Tarnwick"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"


class UpdatePath(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = w = tempfile.mkdtemp(prefix="tarnwick-update-path-")
        ca = fetch.make_ca(w, "trusted")
        server = fetch.issue(w, "server", ca, f"/CN={INPUTS.app_host}",
                             f"subjectAltName=DNS:{INPUTS.app_host}\nextendedKeyUsage=serverAuth\n")
        release = fetch.issue(w, "release", ca, "/CN=Tarnwick Test Release/O=Dorvenmoor",
                              "extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n")
        hosts = os.path.join(w, "hosts")
        with open(hosts, "w") as f:
            f.write(f"127.0.0.1 localhost\n127.0.0.1 {INPUTS.app_host}\n127.0.0.1 {fetch.OTHER_HOST}\n")
        certs = os.path.join(w, "certs")
        os.mkdir(certs)
        shutil.copy(ca[1], os.path.join(certs, "ca-certificates.crt"))
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
        subprocess.run(["mount", "--bind", certs, "/etc/ssl/certs"], check=True)
        cls.server_cert = server
        cls.server = fetch.serve("127.0.0.1", server)

        cls.msi = {}
        for version, exe in ((INPUTS.version, INPUTS.updating_exe), (INPUTS.next_version, INPUTS.updating_next_exe)):
            unsigned = support.build_msi(version, exe, os.path.join(w, version, "unsigned.msi"))
            signed = os.path.join(w, version, "Tarnwick.msi")
            fetch.sign_file(unsigned, signed, release)
            cls.msi[version] = signed

        cls.prefix = support.WinePrefix("update-path")
        local = cls.prefix.windows_env("LocalAppData")
        cls.installed = local + r"\Programs\Tarnwick\Tarnwick.exe"
        cls.log = cls.prefix.unix_path(local + r"\Dorvenmoor\Tarnwick\logs\tarnwick.log")
        cls.updates = cls.prefix.unix_path(local + r"\Dorvenmoor\Tarnwick\updates")
        status, out, err, _ = cls.prefix.msiexec("/i", cls.prefix.windows_path(cls.msi[INPUTS.version]))
        assert status == 0, f"installing {INPUTS.version} failed: {out}{err}"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.prefix.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def publish(self, version, digest_of=None, url=None, size=None, key=fetch.TESTS_KEY, package=None):
        with open(self.msi[package or version], "rb") as f:
            body = f.read()
        fetch.Handler.files = {f"/download/{version}/Tarnwick.msi": body}
        record = ('{"version": "%s", "url": "%s", "sha256": "%s", "size": %d}' % (
            version, url or f"https://{INPUTS.app_host}/download/{version}/Tarnwick.msi",
            hashlib.sha256(digest_of or body).hexdigest(), len(body) if size is None else size)).encode()
        fetch.Handler.files["/desktop/windows/update.json"] = record
        fetch.Handler.files["/desktop/windows/update.json.sig"] = fetch.openssl(
            "dgst", "-sha256", "-sign", key, data=record)
        fetch.Handler.requests = []

    def log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [re.sub(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ", "", line.rstrip("\n")) for line in f]

    def installed_version(self):
        return support.version_record(self.prefix.unix_path(self.installed))[0]

    def start(self, script=None, trace="trace.jsonl"):
        """The installed program started as the Start menu starts it, with the
        simulated runtime found as an installed one (and its page script)."""
        env = dict(self.prefix.env)
        folder = self.prefix.windows_path(INPUTS.simulated_browser)
        # Microsoft's loader ignores the variable in an elevated process, as
        # every process is under Wine, and reads the machine's policy instead
        # (tests/support/browser_folder_policy.h); the prefix is the test's own.
        if not getattr(type(self), "runtime_policy_set", False):
            status, out, err = self.prefix.run(["reg", "add", RUNTIME_POLICY, "/v", "Tarnwick.exe", "/t", "REG_SZ",
                                                "/d", folder, "/f"])
            self.assertEqual(status, 0, out + err)
            type(self).runtime_policy_set = True
        env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = folder
        env["TARNWICK_SIM_TRACE"] = self.prefix.windows_path(os.path.join(self.work, trace))
        if script is not None:
            path = os.path.join(self.work, "script.json")
            with open(path, "w") as f:
                json.dump(script, f)
            env["TARNWICK_SIM_SCRIPT"] = self.prefix.windows_path(path)
        return subprocess.Popen([self.prefix.wine, self.installed], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    trace_lines = staticmethod(support.trace_lines)
    documents = staticmethod(support.documents)

    def close(self, process):
        """The user's close (taskkill without /f asks the window to close); the status."""
        self.prefix.run(["taskkill", "/im", "Tarnwick.exe"])
        if process is None:
            time.sleep(3)
            return None
        try:
            return process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            return None

    def wait_for_line(self, start, line_wanted, seconds):
        return self.wait_for(lambda: any(line_wanted in l for l in self.log_lines()[start:]), seconds)

    def run_until(self, line_wanted, seconds=60):
        """Starts the installed program, waits for a log line containing
        `line_wanted` (or `seconds`), closes it as a user does; its status and
        the lines it logged."""
        start = len(self.log_lines())
        process = self.start()
        self.wait_for_line(start, line_wanted, seconds)
        return self.close(process), self.log_lines()[start:]

    def wait_for(self, condition, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.5)
        return condition()

    def products(self):
        found = []
        for root in ("HKCU\\" + UNINSTALL, "HKLM\\" + UNINSTALL):
            for name in self.prefix.reg_subkeys(root):
                values = self.prefix.reg_values(f"{root}\\{name}") or {}
                if values.get("DisplayName", ("", ""))[1] == "Tarnwick":
                    found.append(values.get("DisplayVersion", ("", ""))[1])
        return found

    def test_the_life_of_an_update(self):
        this, nxt = INPUTS.version, INPUTS.next_version
        self.assertEqual(self.installed_version(), this)

        with self.subTest("policy: no request"):
            self.prefix.run(["reg", "add", POLICY, "/v", "UpdatesDisabled", "/t", "REG_DWORD", "/d", "1", "/f"])
            self.publish(nxt)
            status, lines = self.run_until("updates are off by policy", seconds=30)
            self.prefix.run(["reg", "delete", POLICY, "/f"])
            self.assertEqual(status, 0, lines)
            # (the log file doubles each backslash)
            self.assertTrue(any(l.startswith("updates are off by policy (UpdatesDisabled under Software") for l in lines),
                            lines)
            self.assertEqual(fetch.Handler.requests, [])

        with self.subTest("a download that does not match its record"):
            self.publish(nxt, digest_of=b"another package")
            status, lines = self.run_until("was refused", seconds=60)
            self.assertEqual(status, 0, lines)
            self.assertIn(f"The update to {nxt} was refused: the download does not match its record", lines)
            time.sleep(3)
            self.assertEqual(self.installed_version(), this)
            self.assertEqual(os.listdir(self.updates) if os.path.isdir(self.updates) else [], [])

        other_key = os.path.join(self.work, "another-key.pem")
        with open(other_key, "wb") as f:
            f.write(fetch.openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout"))
        host = INPUTS.app_host
        refusals = [
            ("another key", dict(key=other_key), "The update record was refused: the record is not signed"),
            ("an older version", dict(version="0.0.9", package=nxt), None),
            ("another host", dict(url=f"https://{fetch.OTHER_HOST}/download/{nxt}/Tarnwick.msi"),
             "The update record was refused: the record's download is not an HTTPS address on the app's host"),
            ("bigger than its record", dict(size=1000), f"The update to {nxt} was refused: the answer is longer"),
            ("a download cut short", dict(url=f"https://{host}/cut", size=300000),
             f"The update to {nxt} was refused: the answer was cut short"),
        ]
        for name, published, line in refusals:
            with self.subTest(name):
                self.publish(published.pop("version", nxt), **published)
                status, lines = self.run_until(line or "no such line", seconds=30 if line else 8)
                self.assertEqual(status, 0, lines)
                if line:
                    self.assertTrue(any(l.startswith(line) for l in lines), lines)
                else:
                    self.assertFalse(any("update" in l.lower() for l in lines), lines)
                self.assertEqual(self.installed_version(), this)
                self.assertEqual([n for n in os.listdir(self.updates) if n.endswith((".msi", ".partial"))]
                                 if os.path.isdir(self.updates) else [], [])

        with self.subTest("the server down"):
            self.publish(nxt)
            self.server.shutdown()
            self.server.server_close()
            try:
                status, lines = self.run_until("No update record", seconds=30)
            finally:
                type(self).server = fetch.serve("127.0.0.1", self.server_cert)
            self.assertEqual(status, 0, lines)
            self.assertTrue(any(l.startswith("No update record: connecting") or "WinHTTP error 12029" in l
                                for l in lines), lines)
            self.assertEqual(self.installed_version(), this)

        with self.subTest("installed on close"):
            self.publish(nxt)
            status, lines = self.run_until("is ready", seconds=60)
            self.assertEqual(status, 0, lines)
            self.assertIn(f"The update to {nxt} is ready: it is installed when Tarnwick closes", lines)
            self.assertTrue(any(l.startswith(f"Installing the update to {nxt}") for l in lines), lines)
            self.assertTrue(self.wait_for(lambda: self.installed_version() == nxt, 180),
                            f"the installed program is still {self.installed_version()}")
            self.assertTrue(self.wait_for(lambda: self.products() == [nxt], 120), self.products())

        with self.subTest("the next start is the new version and finds nothing newer"):
            lines = self.next_start_finds_nothing_newer(nxt)
            self.assertIn(f"The update to {nxt} was installed", lines)

        with self.subTest("restart now: the new version at the page"):
            self.back_to_this_version()
            self.publish(nxt)
            home = f"https://{INPUTS.app_host}/"
            page = f"https://{INPUTS.app_host}/projects/42?tab=all"

            # As the page bridge posts a call: its document's token, then the call.
            token = "0123456789abcdef0123456789abcdef"

            def call(number, method, params, after):
                message = token + json.dumps({"id": number, "method": method, "params": params})
                return {"event": "message", "message": message, "source": home, "after": after}

            # Too early: nothing is ready two seconds before the first check.
            script = {"pages": {home: [call(1, "tarnwick.update.restart", [page], 10),
                                       call(2, "tarnwick.update.state", [], 9000),
                                       call(3, "tarnwick.update.restart", [page], 9500)]}}
            start = len(self.log_lines())
            process = self.start(script, trace="restart.jsonl")
            try:
                status = process.wait(timeout=90)  # the page's restart closes the window
            except subprocess.TimeoutExpired:
                status = self.close(process)
            self.assertEqual(status, 0, self.log_lines()[start:])
            trace = os.path.join(self.work, "restart.jsonl")
            scripts = [l.get("script", "") for l in self.trace_lines(trace)
                       if l.get("type") == "call" and l.get("method") == "ExecuteScript"]
            self.assertTrue(any("window._rpc[1].reject" in s and "no update is ready" in s for s in scripts), scripts)
            self.assertTrue(any("window._rpc[2].resolve" in s and '"ready"' in s and nxt in s for s in scripts),
                            scripts)
            self.assertTrue(self.wait_for(lambda: page in self.documents(trace), 180),
                            f"the new version did not open the page: {self.documents(trace)}")
            self.assertEqual(self.installed_version(), nxt)
            self.assertEqual(self.close(None), None)
            self.assertTrue(self.wait_for(lambda: self.products() == [nxt], 60), self.products())

        with self.subTest("a start during the install: it ends at once, then the new version runs"):
            self.back_to_this_version()
            self.publish(nxt)
            # The close returns once the install's launcher holds its mutex.
            status, lines = self.run_until("is ready", seconds=60)
            self.assertEqual(status, 0, lines)
            self.assertTrue(any(l.startswith(f"Installing the update to {nxt}") for l in lines), lines)
            start = len(self.log_lines())
            process = self.start(trace="during.jsonl")
            self.assertEqual(process.wait(timeout=60), 0)
            # It made no browser and held none of the files being replaced.
            self.assertFalse(os.path.exists(os.path.join(self.work, "during.jsonl")))
            self.assertTrue(self.wait_for_line(start, f"The update to {nxt} was installed", 180),
                            self.log_lines()[start:])
            self.assertEqual(self.installed_version(), nxt)
            self.assertEqual(self.close(None), None)
            self.assertTrue(self.wait_for(lambda: self.products() == [nxt], 60), self.products())

        with self.subTest("the session ends: kept, and installed at the next start once checked again"):
            self.back_to_this_version()
            package = os.path.join(self.updates, f"Tarnwick-{nxt}.msi")
            kept = os.path.join(self.updates, "kept-update.json")

            def ready_then_session_end():
                self.publish(nxt)
                start = len(self.log_lines())
                process = self.start()
                self.assertTrue(self.wait_for_line(start, "is ready", 60), self.log_lines()[start:])
                self.prefix.run(["wineboot", "--end-session"])
                process.wait(timeout=60)
                lines = self.log_lines()[start:]
                self.assertIn(f"The update to {nxt} is installed at the next start: the session ends", lines)
                # Windows Installer is not started while the session ends.
                self.assertFalse(any(l.startswith("Installing the update") for l in lines), lines)
                time.sleep(3)
                self.assertEqual(self.installed_version(), this)
                self.assertTrue(os.path.exists(kept) and os.path.exists(package), os.listdir(self.updates))
                # The server offers nothing newer now: what follows is the kept record's doing.
                self.publish("0.0.9", package=nxt)

            ready_then_session_end()
            # Changed between the sessions: refused, and this version starts as usual.
            with open(package, "r+b") as f:
                f.seek(-1, os.SEEK_END)
                last = f.read(1)[0]
                f.seek(-1, os.SEEK_END)
                f.write(bytes([last ^ 1]))
            status, lines = self.run_until("was refused", seconds=60)
            self.assertEqual(status, 0, lines)
            self.assertIn(f"The update to {nxt} was refused: the download does not match its record", lines)
            self.assertFalse(any(l.startswith("Installing the update") for l in lines), lines)
            self.assertFalse(os.path.exists(kept))
            time.sleep(3)
            self.assertEqual(self.installed_version(), this)

            ready_then_session_end()
            start = len(self.log_lines())
            process = self.start(trace="kept.jsonl")
            self.assertEqual(process.wait(timeout=60), 0)
            self.assertFalse(os.path.exists(os.path.join(self.work, "kept.jsonl")), "a window before the install")
            self.assertTrue(any(l.startswith(f"Installing the update to {nxt}") for l in self.log_lines()[start:]),
                            self.log_lines()[start:])
            # The launcher starts the installed version once the install has ended.
            self.assertTrue(self.wait_for_line(start, f"The update to {nxt} was installed", 180),
                            self.log_lines()[start:])
            self.assertEqual(self.installed_version(), nxt)
            self.assertFalse(os.path.exists(kept))
            self.assertEqual(self.close(None), None)
            self.assertTrue(self.wait_for(lambda: self.products() == [nxt], 60), self.products())

    def back_to_this_version(self):
        """This version again, alone, the next one to be offered anew."""
        status, out, err, _ = self.prefix.msiexec("/x", self.prefix.windows_path(self.msi[INPUTS.next_version]))
        self.assertEqual(status, 0, out + err)
        status, out, err, _ = self.prefix.msiexec("/i", self.prefix.windows_path(self.msi[INPUTS.version]))
        self.assertEqual(status, 0, out + err)
        self.assertEqual(self.installed_version(), INPUTS.version)

    def next_start_finds_nothing_newer(self, nxt):
        """The new version's start: the record read, nothing newer offered or fetched."""
        fetch.Handler.requests = []
        status, lines = self.run_until("no such line", seconds=8)
        self.assertEqual(status, 0, lines)
        self.assertFalse(any("is ready" in l or "refused" in l for l in lines), lines)
        self.assertIn("/desktop/windows/update.json", [p for _, p in fetch.Handler.requests])
        self.assertNotIn(f"/download/{nxt}/Tarnwick.msi", [p for _, p in fetch.Handler.requests])
        self.assertEqual(self.products(), [nxt])
        return lines


def main():
    if os.environ.get(MARKER) != "1":
        env = dict(os.environ, **{MARKER: "1"})
        os.execvpe("unshare", ["unshare", "--mount", "--net", "--", sys.executable, "-B", *sys.argv], env)
    return support.run(__name__, sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Tarnwick.msi under Wine's own msiexec, in a Wine prefix of its own: a
silent install, the program started from where it was installed, the
tarnwick: links it registers opened in it, damaged packages refused without
changing anything, an upgrade by the next build, a downgrade refused, and
removal. Prints the package's size and how long install, upgrade and removal
took.

    wine_install_test.py --source <repo> --exe <Tarnwick.exe> --msi <Tarnwick.msi> --version <v>
                         --next-exe <next Tarnwick.exe> --next-version <v+1>
                         --simulated-browser <folder> --app-host <host> [--report <xml>]
"""

import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import support
from support import INPUTS

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# Windows keeps a per-user product's Add/Remove Programs entry with the user;
# Wine writes every product's under HKLM. The entry is looked for in both and
# must be found exactly once.
UNINSTALL_KEYS = ("HKCU\\" + UNINSTALL, "HKLM\\" + UNINSTALL)
IN_CABINET = "a byte flipped inside the packed program"
LOG_LINE = r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)$"
# Where Windows Installer records a product installed for the current user.
USER_PRODUCTS = "HKCU\\Software\\Microsoft\\Installer\\Products\\"
# The tarnwick: URL scheme, registered for the user.
SCHEME = "HKCU\\Software\\Classes\\tarnwick"
LINK = "tarnwick://open/projects/42"
RUNTIME_POLICY = r"HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder"


def packed_guid(guid):
    """The form Windows Installer files a GUID under in the registry."""
    hex_digits = guid.strip("{}").replace("-", "")
    swapped = "".join(hex_digits[i + 1] + hex_digits[i] for i in range(16, 32, 2))
    return hex_digits[7::-1] + hex_digits[11:7:-1] + hex_digits[15:11:-1] + swapped


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def damaged_copies(msi, folder, tag):
    """{case name: path} of packages damaged as downloads and disks damage
    them. The last case is damaged inside its cabinet, which Windows Installer
    finds only while it copies the program, not when it opens the package."""
    data = open(msi, "rb").read()
    cabinet = data.find(b"MSCF")
    assert cabinet > 0, "the package holds no cabinet"
    signature_flipped = bytearray(data)
    signature_flipped[3] ^= 0x01
    zeroed_header = bytearray(data)
    zeroed_header[:512] = bytes(512)
    cabinet_flipped = bytearray(data)
    cabinet_flipped[cabinet + 20000] ^= 0xFF
    cases = {
        "cut short, as an interrupted download": data[:len(data) // 2],
        "a byte flipped in the file signature": bytes(signature_flipped),
        "the file header overwritten with zeros": bytes(zeroed_header),
        "an empty file": b"",
        IN_CABINET: bytes(cabinet_flipped),
    }
    paths = {}
    for index, (name, content) in enumerate(cases.items()):
        path = os.path.join(folder, f"damaged-{tag}-{index}.msi")
        with open(path, "wb") as out:
            out.write(content)
        paths[name] = path
    return paths


class InstallUpgradeRemove(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tarnwick-msi-")
        cls.next_msi = support.build_msi(INPUTS.next_version, INPUTS.next_exe,
                                         os.path.join(cls.work, "next", "Tarnwick.msi"))
        cls.icon = os.path.join(cls.work, "Tarnwick.ico")
        status, _, stderr = support.run_tool(["/usr/bin/python3", support.tool("installer", "extract-icon.py"),
                                              INPUTS.exe, cls.icon])
        assert status == 0, stderr
        cls.prefix = support.WinePrefix("install")
        local = cls.prefix.windows_env("LocalAppData")
        cls.install_dir = local + r"\Programs\Tarnwick"
        cls.shortcut = cls.prefix.windows_env("AppData") + r"\Microsoft\Windows\Start Menu\Programs\Tarnwick.lnk"
        cls.profile = local + r"\Dorvenmoor\Tarnwick"
        cls.figures = {}

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        shutil.rmtree(cls.work, ignore_errors=True)
        if cls.figures:
            print("figures: " + "; ".join(f"{k} {v}" for k, v in cls.figures.items()))

    # What Windows shows of an installed Tarnwick ------------------------------

    def uninstall_entries(self):
        """[(key, values)] of every Add/Remove Programs entry named Tarnwick."""
        entries = []
        for root in UNINSTALL_KEYS:
            for name in self.prefix.reg_subkeys(root):
                values = self.prefix.reg_values(f"{root}\\{name}") or {}
                if values.get("DisplayName", ("", ""))[1] == "Tarnwick":
                    entries.append((f"{root}\\{name}", values))
        return entries

    def assert_installed(self, version, exe, msi):
        unix = self.prefix.unix_path
        product_code = support.msi_properties(msi)["ProductCode"]

        installed = unix(self.install_dir + r"\Tarnwick.exe")
        self.assertTrue(os.path.isfile(installed), "Tarnwick.exe is not in %LocalAppData%\\Programs\\Tarnwick")
        self.assertEqual(sha256(installed), sha256(exe), "the installed program is not the packaged one")
        self.assertEqual(support.version_record(installed)[:2], (version, version))
        self.assertEqual(sorted(os.listdir(unix(self.install_dir))), ["Tarnwick.exe"])

        self.assertTrue(os.path.isfile(unix(self.shortcut)), "no Start-menu shortcut")
        link = support.read_shortcut(unix(self.shortcut))
        self.assertEqual(link["target"].lower(), (self.install_dir + r"\Tarnwick.exe").lower())
        self.assertEqual(link["working_dir"].rstrip("\\").lower(), self.install_dir.lower())
        self.assertTrue(os.path.isfile(unix(link["icon"])), f"the shortcut's icon {link['icon']} is missing")
        self.assertEqual(sha256(unix(link["icon"])), sha256(self.icon), "the shortcut does not show the app's icon")

        entries = self.uninstall_entries()
        self.assertEqual(len(entries), 1, f"Add/Remove Programs entries: {[key for key, _ in entries]}")
        key, values = entries[0]
        self.assertTrue(key.endswith("\\" + product_code), f"{key} is not the package's {product_code}")
        self.assertEqual(values["Publisher"][1], "Dorvenmoor")
        self.assertEqual(values["DisplayVersion"][1], version)
        self.assertIn(product_code, values["UninstallString"][1])

        # Installed for this user only, with the icon Add/Remove Programs shows.
        product = self.prefix.reg_values(USER_PRODUCTS + packed_guid(product_code))
        self.assertIsNotNone(product, "the product is not registered for the user")
        self.assertEqual(sha256(unix(product["ProductIcon"][1])), sha256(self.icon))
        for folder in ("ProgramFiles", "ProgramW6432"):
            machine_wide = unix(self.prefix.windows_env(folder) + r"\Tarnwick")
            self.assertFalse(os.path.exists(machine_wide), f"something was installed machine-wide: {machine_wide}")
        self.assert_scheme_registered()

    def assert_scheme_registered(self):
        """tarnwick: links start the installed program with the link as one quoted argument."""
        program = self.install_dir + r"\Tarnwick.exe"
        scheme = self.prefix.reg_values(SCHEME)
        self.assertIsNotNone(scheme, "no tarnwick: scheme for the user")
        self.assertEqual(scheme.get("URL Protocol"), ("REG_SZ", ""), scheme)
        self.assertTrue(scheme.get("(Default)", ("", ""))[1].startswith("URL:"), scheme)
        icon = self.prefix.reg_values(SCHEME + r"\DefaultIcon") or {}
        self.assertEqual(icon.get("(Default)", ("", ""))[1].lower(), f'"{program}",0'.lower())
        command = self.prefix.reg_values(SCHEME + r"\shell\open\command") or {}
        self.assertEqual(command.get("(Default)", ("", ""))[1].lower(), f'"{program}" "%1"'.lower())
        self.assertIsNone(self.prefix.reg_values(r"HKLM\Software\Classes\tarnwick"), "registered machine-wide")

    def snapshot(self):
        """The user's files, the programs folders, the installer cache, the
        user's registry outside Wine's own keys and the machine's installer
        and uninstall keys, to compare before and after."""
        files = {}
        drive = os.path.join(self.prefix.path, "drive_c")
        for top in ("users", "Program Files", "Program Files (x86)", os.path.join("windows", "Installer")):
            for folder, dirs, names in os.walk(os.path.join(drive, top)):
                dirs[:] = [d for d in dirs if d.lower() != "temp"]
                for name in names:
                    path = os.path.join(folder, name)
                    if not os.path.islink(path):
                        files[os.path.relpath(path, drive)] = sha256(path)
        registry = {}
        # Where an install writes; not the rest of HKLM, where Wine itself
        # keeps filling in hardware (network cards, devices) after start-up.
        for key in ("HKCU", "HKLM\\" + UNINSTALL, r"HKLM\Software\Microsoft\Windows\CurrentVersion\Installer",
                    r"HKLM\Software\Classes\Installer"):
            export = os.path.join(self.work, "export.reg")
            if os.path.exists(export):
                os.remove(export)
            status, _, _ = self.prefix.run(["reg", "export", key, self.prefix.windows_path(export), "/y"])
            if status != 0:
                registry[f"(missing) {key}"] = []
                continue
            section = None
            for line in open(export, encoding="utf-16").read().splitlines():
                if line.startswith("["):
                    section = None if "\\Software\\Wine" in line else line
                    if section:
                        registry[section] = []
                elif section and line.strip():
                    registry[section].append(line)
        return files, registry

    def assert_unchanged(self, before, after):
        files_before, registry_before = before
        files_after, registry_after = after
        changed = sorted(set(files_before.items()) ^ set(files_after.items()))
        self.assertEqual(changed, [], "files changed")
        keys = sorted(k for k in set(registry_before) | set(registry_after)
                      if registry_before.get(k) != registry_after.get(k))
        self.assertEqual(keys, [], "registry keys changed")

    def assert_refused_unchanged(self, msi, ignore_component_records=False):
        before = self.snapshot()
        status, out, err, _ = self.prefix.msiexec("/i", self.prefix.windows_path(msi))
        self.assertNotEqual(status, 0, f"msiexec accepted {msi}")
        after = self.snapshot()
        if ignore_component_records:
            for files, registry in (before, after):
                for key in [k for k in registry if "\\Installer\\UserData" in k]:
                    del registry[key]
        self.assert_unchanged(before, after)

    def start_installed_program(self):
        """Tarnwick.exe from its installed place, standard error captured (so no
        message box): its status and the messages of the log lines it wrote,
        each of which must be "YYYY/MM/DD HH:MM:SS " and the message."""
        status, _, stderr = self.prefix.run([self.install_dir + r"\Tarnwick.exe"])
        lines = stderr.splitlines()
        for line in lines:
            self.assertRegex(line, LOG_LINE)
        return status, [re.match(LOG_LINE, line).group(1) for line in lines]

    # tarnwick: links, opened as Windows opens them ----------------------------

    def runtime_env(self, trace):
        """The simulated runtime, found by the installed program's own loader as
        an installed runtime would be, tracing to `trace`. Microsoft's loader
        ignores the variable in an elevated process, as every process is under
        Wine, and reads the machine's policy instead
        (tests/support/browser_folder_policy.h): the prefix is the test's own,
        so the policy stays for its life."""
        folder = self.prefix.windows_path(INPUTS.simulated_browser)
        if not getattr(self, "runtime_policy_set", False):
            status, out, err = self.prefix.run(["reg", "add", RUNTIME_POLICY, "/v", "Tarnwick.exe", "/t", "REG_SZ",
                                                "/d", folder, "/f"])
            self.assertEqual(status, 0, out + err)
            self.runtime_policy_set = True
        return {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": folder, "TARNWICK_SIM_TRACE": self.prefix.windows_path(trace)}

    def scheme_command(self, link):
        """The command the user's registration names, the link put in for %1 as
        Windows does; Wine's own `start` reads only machine-wide classes."""
        command = self.prefix.reg_values(SCHEME + r"\shell\open\command")["(Default)"][1]
        return [part.strip('"') for part in shlex.split(command.replace("%1", link), posix=False)]

    def start_in_background(self, argv, trace):
        env = dict(self.prefix.env)
        env.update(self.runtime_env(trace))
        return subprocess.Popen([self.prefix.wine] + argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @staticmethod
    def trace_lines(trace):
        lines = []
        if os.path.exists(trace):
            for line in open(trace, encoding="utf-8", errors="replace"):
                try:
                    lines.append(json.loads(line))
                except ValueError:
                    pass  # still being written
        return lines

    def navigations(self, trace):
        return [line.get("uri") for line in self.trace_lines(trace)
                if line.get("type") == "call" and line.get("method") == "Navigate"]

    def documents(self, trace):
        return [line.get("uri") for line in self.trace_lines(trace)
                if line.get("type") == "outcome" and line.get("event") == "DocumentCreated"]

    @staticmethod
    def wait_for(condition, seconds=60):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.2)
        return True

    def close_program(self, process):
        """The user's close (taskkill without /f asks the window to close)."""
        self.prefix.run(["taskkill", "/im", "Tarnwick.exe"])
        try:
            return process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            return None

    def assert_links_open_the_installed_program(self):
        start = f"https://{INPUTS.app_host}/"
        page = f"https://{INPUTS.app_host}/projects/42"

        # Tarnwick running: the link's process hands it over and ends at once,
        # and the running window goes to the page.
        first_trace = os.path.join(self.work, "running.jsonl")
        first = self.start_in_background([self.install_dir + r"\Tarnwick.exe"], first_trace)
        try:
            self.assertTrue(self.wait_for(lambda: self.documents(first_trace) == [start]),
                            f"the start page did not load: {self.trace_lines(first_trace)}")
            started = time.monotonic()
            status, out, err = self.prefix.run(self.scheme_command(LINK), extra_env=self.runtime_env(first_trace))
            seconds = time.monotonic() - started
            self.figures["link handed over, process ended"] = f"{seconds:.2f} s"
            self.assertEqual(status, 0, out + err)
            self.assertLess(seconds, 10, "the second process did not end at once")
            self.assertTrue(self.wait_for(lambda: self.documents(first_trace) == [start, page]),
                            f"the running window did not go to the page: {self.navigations(first_trace)}")
            self.assertEqual(self.navigations(first_trace), [start, page])
            entries = [line for line in self.trace_lines(first_trace) if line.get("type") == "entry"]
            self.assertEqual(len(entries), 1, "one browser")
        finally:
            self.assertEqual(self.close_program(first), 0)

        # Tarnwick not running: it starts at the page.
        cold_trace = os.path.join(self.work, "cold.jsonl")
        cold = self.start_in_background(self.scheme_command(LINK), cold_trace)
        try:
            self.assertTrue(self.wait_for(lambda: self.documents(cold_trace) == [page]),
                            f"the linked page did not load: {self.trace_lines(cold_trace)}")
            self.assertEqual(self.navigations(cold_trace), [page])
        finally:
            self.assertEqual(self.close_program(cold), 0)

    # The life of an installation --------------------------------------------

    def test_install_run_upgrade_and_remove(self):
        msi_size = os.path.getsize(INPUTS.msi)
        self.figures["Tarnwick.msi"] = f"{msi_size:,} bytes"

        # Damaged packages on a machine without Tarnwick: refused, nothing left.
        # Wine's msiexec does not roll back the component records it wrote
        # before it met the damaged cabinet (Windows Installer does), so for
        # that package the registry is held to what users and tools see.
        for name, damaged in damaged_copies(INPUTS.msi, self.work, "first").items():
            with self.subTest(package=name, installed="nothing"):
                self.assert_refused_unchanged(damaged, ignore_component_records=name == IN_CABINET)
                self.assertEqual(self.uninstall_entries(), [])
                self.assertEqual(self.prefix.reg_subkeys(USER_PRODUCTS[:-1]), [])

        status, out, err, seconds = self.prefix.msiexec("/i", self.prefix.windows_path(INPUTS.msi))
        self.assertEqual(status, 0, f"install failed: {out}{err}")
        self.figures["install"] = f"{seconds:.2f} s"
        self.assert_installed(INPUTS.version, INPUTS.exe, INPUTS.msi)

        # No WebView2 runtime in the prefix: the program gets as far as the
        # runtime check, and the profile folder it made is the user's data.
        status, lines = self.start_installed_program()
        self.assertEqual(status, 1, lines)
        self.assertIn("Result: 80070002", lines)
        self.assertEqual(lines[-1], "WebView2 could not be created")
        profile = self.prefix.unix_path(self.profile)
        self.assertTrue(os.path.isdir(os.path.join(profile, "WebView2")), "the program made no profile folder")
        kept = os.path.join(profile, "WebView2", "Local State")
        with open(kept, "w") as out:
            out.write('{"kept": "across upgrade and removal"}')

        self.assert_links_open_the_installed_program()

        # Damaged packages of the next build over the installed one: refused,
        # the installed build untouched. Not the package damaged inside its
        # cabinet: Windows Installer replaces the program before it finds the
        # damage and then rolls the replacement back; Wine's msiexec does not
        # roll file copies back, and leaves the older build without its program.
        for name, damaged in damaged_copies(self.next_msi, self.work, "next").items():
            if name == IN_CABINET:
                continue
            with self.subTest(package=name, installed=INPUTS.version):
                self.assert_refused_unchanged(damaged)
                self.assert_installed(INPUTS.version, INPUTS.exe, INPUTS.msi)

        status, out, err, seconds = self.prefix.msiexec("/i", self.prefix.windows_path(self.next_msi))
        self.assertEqual(status, 0, f"upgrade failed: {out}{err}")
        self.figures["upgrade"] = f"{seconds:.2f} s"
        self.assert_installed(INPUTS.next_version, INPUTS.next_exe, self.next_msi)
        self.assertTrue(os.path.isfile(kept), "the upgrade lost the profile")

        # Not tried here: the older build over the newer one. The package
        # refuses it on Windows (a launch condition on the newer build found
        # by FindRelatedProducts, checked in package_test.py), but Wine's
        # msiexec does not detect the newer build and installs the older one
        # beside it.

        next_code = support.msi_properties(self.next_msi)["ProductCode"]
        status, out, err, seconds = self.prefix.msiexec("/x", next_code)
        self.assertEqual(status, 0, f"removal failed: {out}{err}")
        self.figures["uninstall"] = f"{seconds:.2f} s"
        self.assertFalse(os.path.exists(self.prefix.unix_path(self.install_dir)), "the program folder is left")
        self.assertFalse(os.path.exists(self.prefix.unix_path(self.shortcut)), "the shortcut is left")
        self.assertEqual(self.uninstall_entries(), [])
        self.assertIsNone(self.prefix.reg_values(USER_PRODUCTS + packed_guid(next_code)))
        self.assertIsNone(self.prefix.reg_values(r"HKCU\Software\Dorvenmoor\Tarnwick"))
        self.assertIsNone(self.prefix.reg_values(SCHEME), "the tarnwick: scheme is left")
        with open(kept) as file:
            self.assertEqual(file.read(), '{"kept": "across upgrade and removal"}', "removal touched the profile")


if __name__ == "__main__":
    sys.exit(support.run(__name__, sys.argv[1:]))

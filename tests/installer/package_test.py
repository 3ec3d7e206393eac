#!/usr/bin/python3
"""What Tarnwick.msi holds, read with msitools: a per-user package without
elevation, the program and its icon, the shortcut, the version the program
carries, one UpgradeCode for every build and an upgrade that removes the
older build only once the new one is in place; and what installer/build-msi.sh
refuses to build.

    package_test.py --source <repo> --exe <Tarnwick.exe> --msi <Tarnwick.msi> --version <v> [--report <xml>]
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import support
from support import INPUTS

UPGRADE_CODE = "{01AD5477-8F77-4120-8118-879FDBDE85DB}"
HKCU = "1"
LUA_PACKAGE = 8  # summary information, word count: no elevation needed


def stream(msi, name):
    done = subprocess.run(["msiinfo", "extract", msi, name], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"msiinfo extract {name}: {done.stderr.decode()}")
    return done.stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tarnwick-package-")
        cls.properties = support.msi_properties(INPUTS.msi)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_per_user_without_elevation(self):
        self.assertNotIn("ALLUSERS", self.properties, "ALLUSERS makes it a machine-wide install")
        status, stdout, _ = support.run_tool(["msiinfo", "suminfo", INPUTS.msi])
        self.assertEqual(status, 0)
        source = int(re.search(r"^Source: (\d+)", stdout, re.M).group(1))
        self.assertTrue(source & LUA_PACKAGE, f"word count {source}: the package asks for elevation")
        self.assertIn("Template: x64;1033", stdout)
        for row in support.msi_table(INPUTS.msi, "Registry"):
            self.assertEqual(row["Root"], HKCU, f"{row['Key']} is not under HKEY_CURRENT_USER")

        directories = {row["Directory"]: row for row in support.msi_table(INPUTS.msi, "Directory")}
        chain, at = [], "INSTALLDIR"
        while at in directories and directories[at]["Directory_Parent"]:
            chain.append(directories[at]["DefaultDir"])
            at = directories[at]["Directory_Parent"]
        self.assertEqual(chain, ["Tarnwick", "Programs", "."])
        self.assertEqual(directories["INSTALLDIR"]["Directory_Parent"], "UserProgramsFolder")
        self.assertEqual(directories["UserProgramsFolder"]["Directory_Parent"], "LocalAppDataFolder")

    def test_publisher_version_program_and_icon(self):
        self.assertEqual(self.properties["Manufacturer"], "Dorvenmoor")
        self.assertEqual(self.properties["ProductName"], "Tarnwick")
        self.assertEqual(self.properties["ProductVersion"], INPUTS.version)
        self.assertEqual(support.version_record(INPUTS.exe)[:2], (INPUTS.version, INPUTS.version),
                         "the program's version record is not the project's version")

        unpacked = os.path.join(self.folder, "unpacked")
        status, _, stderr = support.run_tool(["msiextract", "-C", unpacked, INPUTS.msi])
        self.assertEqual(status, 0, stderr)
        packed = [os.path.join(d, n) for d, _, names in os.walk(unpacked) for n in names]
        self.assertEqual([os.path.basename(p) for p in packed], ["Tarnwick.exe"])
        with open(packed[0], "rb") as a, open(INPUTS.exe, "rb") as b:
            self.assertEqual(a.read(), b.read(), "the package holds another program than the build's")

        icon = os.path.join(self.folder, "Tarnwick.ico")
        status, _, stderr = support.run_tool(["/usr/bin/python3", support.tool("installer", "extract-icon.py"),
                                              INPUTS.exe, icon])
        self.assertEqual(status, 0, stderr)
        self.assertEqual(self.properties["ARPPRODUCTICON"], "Tarnwick.ico")
        with open(icon, "rb") as file:
            self.assertEqual(stream(INPUTS.msi, "Icon.Tarnwick.ico"), file.read(),
                             "the package's icon is not the program's")

        shortcuts = support.msi_table(INPUTS.msi, "Shortcut")
        self.assertEqual(len(shortcuts), 1)
        self.assertEqual((shortcuts[0]["Directory_"], shortcuts[0]["Target"], shortcuts[0]["Icon_"]),
                         ("ProgramMenuFolder", "[INSTALLDIR]Tarnwick.exe", "Tarnwick.ico"))

    def test_the_shortcut_carries_the_programs_application_id(self):
        # Windows names the program's notifications only when the shortcut's
        # id is the one the process takes: both come from the build's setting.
        status, stdout, stderr = support.run_tool(["/usr/bin/python3", support.tool("installer", "file-version.py"),
                                                   "--string", "AppUserModelID", INPUTS.exe])
        self.assertEqual((status, stdout.strip()), (0, INPUTS.app_id), stderr)
        rows = support.msi_table(INPUTS.msi, "MsiShortcutProperty")
        self.assertEqual([(r["Shortcut_"], r["PropertyKey"], r["PropVariantValue"]) for r in rows],
                         [("TarnwickShortcut", "System.AppUserModel.ID", INPUTS.app_id)])

    def test_the_program_is_a_versioned_file(self):
        # Without a version Windows Installer treats the program as data and
        # decides by hash and date whether an upgrade replaces it.
        numbers = support.version_record(INPUTS.exe)[2]
        self.assertEqual(".".join(map(str, numbers[:3])), INPUTS.version)
        files = {row["FileName"]: row for row in support.msi_table(INPUTS.msi, "File")}
        self.assertEqual(files["Tarnwick.exe"]["Version"], ".".join(map(str, numbers)))
        hashed = [row["File_"] for row in support.msi_table(INPUTS.msi, "MsiFileHash")]
        self.assertNotIn(files["Tarnwick.exe"]["File"], hashed, "a versioned file has no hash row")

    def test_every_build_is_one_family_upgraded_in_place(self):
        again = support.build_msi(INPUTS.version, INPUTS.exe, os.path.join(self.folder, "again.msi"))
        properties_again = support.msi_properties(again)
        self.assertEqual(self.properties["UpgradeCode"], UPGRADE_CODE)
        self.assertEqual(properties_again["UpgradeCode"], UPGRADE_CODE)
        self.assertNotEqual(properties_again["ProductCode"], self.properties["ProductCode"],
                            "two builds share a ProductCode")

        upgrade = {row["ActionProperty"]: row for row in support.msi_table(INPUTS.msi, "Upgrade")}
        older, newer = upgrade["OLDER_TARNWICK_FOUND"], upgrade["NEWER_TARNWICK_FOUND"]
        self.assertEqual((older["UpgradeCode"], older["VersionMax"]), (UPGRADE_CODE, INPUTS.version))
        self.assertEqual(int(older["Attributes"]) & 0x200, 0, "the same version would remove itself")
        self.assertEqual((newer["VersionMin"], int(newer["Attributes"]) & 0x2), (INPUTS.version, 0x2))
        conditions = [row["Condition"] for row in support.msi_table(INPUTS.msi, "LaunchCondition")]
        self.assertIn("NOT NEWER_TARNWICK_FOUND", conditions)
        sequence = {row["Action"]: int(row["Sequence"]) for row in support.msi_table(INPUTS.msi, "InstallExecuteSequence")}
        self.assertGreater(sequence["RemoveExistingProducts"], sequence["InstallExecute"],
                           "the older build would be removed before the new one is in place")
        self.assertLess(sequence["RemoveExistingProducts"], sequence["InstallFinalize"])

    def test_build_refuses_what_it_cannot_package(self):
        previous = os.path.join(self.folder, "previous.msi")
        other_digest = hashlib.sha256(b"another program").hexdigest()
        # A wixl that finds another program than the one read: what reaches
        # the package must be checked, not assumed.
        changing = os.path.join(self.folder, "changing-wixl")
        os.makedirs(changing)
        with open(os.path.join(changing, "wixl"), "w") as script:
            script.write(f"#!/bin/sh\nprintf x >>Tarnwick.exe\nexec '{shutil.which('wixl')}' \"$@\"\n")
        os.chmod(os.path.join(changing, "wixl"), 0o755)
        # The build's program with its version record's id renamed away.
        without_id = os.path.join(self.folder, "without-id", "Tarnwick.exe")
        os.makedirs(os.path.dirname(without_id))
        with open(INPUTS.exe, "rb") as file:
            image = file.read()
        key = "AppUserModelID".encode("utf-16-le")
        self.assertEqual(image.count(key), 1)
        with open(without_id, "wb") as file:
            file.write(image.replace(key, "AppUserModelXX".encode("utf-16-le")))
        cases = [
            # name, options, version, program, what it says, PATH first
            ("two numbers", [], "1.2", INPUTS.exe, "is not major.minor.build", None),
            ("four numbers", [], "1.2.3.4", INPUTS.exe, "is not major.minor.build", None),
            ("major above 255", [], "256.0.0", INPUTS.exe, "beyond Windows Installer's 255.255.65535", None),
            ("build above 65535", [], "0.1.65536", INPUTS.exe, "beyond Windows Installer's 255.255.65535", None),
            ("a letter", [], "v0.1.0", INPUTS.exe, "is not major.minor.build", None),
            ("no program", [], INPUTS.version, INPUTS.exe + ".missing", "no such file", None),
            ("a program without icons", [], INPUTS.version, __file__, "extract-icon", None),
            ("another program than the one expected", ["--program-sha256", other_digest], INPUTS.version,
             INPUTS.exe, "is not the program expected", None),
            ("an expected digest that is not one", ["--program-sha256", "F00"], INPUTS.version, INPUTS.exe,
             "is not a SHA-256 digest", None),
            ("a program without an application id", [], INPUTS.version, without_id,
             "application id cannot be read", None),
            ("a package holding another program than the one read", [], INPUTS.version, INPUTS.exe,
             "is not the one packed", changing),
        ]
        for name, options, version, exe, says, path in cases:
            with self.subTest(case=name):
                with open(previous, "wb") as out:
                    out.write(b"the last good package")
                env = dict(os.environ)
                if path:
                    env["PATH"] = path + os.pathsep + env["PATH"]
                status, stdout, stderr = support.run_tool(
                    ["bash", support.tool("installer", "build-msi.sh"), *options, version, exe, previous], env=env)
                self.assertNotEqual(status, 0, stdout + stderr)
                self.assertIn(says, stderr)
                with open(previous, "rb") as file:
                    self.assertEqual(file.read(), b"the last good package", "the last good package was replaced")
                self.assertEqual([n for n in os.listdir(self.folder) if n.startswith("previous.msi.")], [],
                                 "a partial package was left behind")


if __name__ == "__main__":
    sys.exit(support.run(__name__, sys.argv[1:]))

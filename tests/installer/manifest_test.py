#!/usr/bin/python3
"""The winget manifests installer/winget.py writes for the build's package:
they describe that package (its SHA-256, ProductCode, per-user scope,
publisher, version), they pass the published schemas 1.10.0, and the checker
refuses manifests that do not.

    manifest_test.py --source <repo> --exe <Tarnwick.exe> --msi <Tarnwick.msi> --version <v> [--report <xml>]
"""

import hashlib
import os
import shutil
import sys
import tempfile
import unittest

import yaml

import support
from support import INPUTS

IDENTIFIER = "Dorvenmoor.Tarnwick"
URL = "https://app.tarnwick.example/download/Tarnwick.msi"


def winget(*args):
    return support.run_tool(["/usr/bin/python3", support.tool("installer", "winget.py"), *args])


class Manifests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schemas = support.winget_schemas()
        cls.folder = tempfile.mkdtemp(prefix="tarnwick-manifests-")
        cls.out = os.path.join(cls.folder, "manifests")
        status, stdout, stderr = winget("write", "--msi", INPUTS.msi, "--version", INPUTS.version,
                                        "--installer-url", URL, "--out", cls.out)
        assert status == 0, stdout + stderr
        cls.paths = {kind: os.path.join(cls.out, name) for kind, name in (
            ("version", f"{IDENTIFIER}.yaml"), ("defaultLocale", f"{IDENTIFIER}.locale.en-US.yaml"),
            ("installer", f"{IDENTIFIER}.installer.yaml"))}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def load(self, kind):
        with open(self.paths[kind]) as file:
            return yaml.safe_load(file)

    def check(self, *paths):
        return winget("check", "--schemas", self.schemas, *paths)

    def test_schemas_are_where_ci_keeps_them(self):
        for name in ("manifest.installer.1.10.0.json", "manifest.defaultLocale.1.10.0.json",
                     "manifest.version.1.10.0.json"):
            self.assertTrue(os.path.isfile(os.path.join(self.schemas, name)), f"{name} is not in {self.schemas}")

    def test_generated_manifests_pass_the_schemas(self):
        status, stdout, stderr = self.check(*self.paths.values())
        self.assertEqual(status, 0, stdout + stderr)
        for path in self.paths.values():
            self.assertIn(f"{path}: valid", stdout)

    def test_manifests_describe_the_package(self):
        with open(INPUTS.msi, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        properties = support.msi_properties(INPUTS.msi)
        installer = self.load("installer")
        entry = installer["Installers"][0]
        self.assertEqual(entry["InstallerSha256"].lower(), digest)
        self.assertEqual(entry["ProductCode"], properties["ProductCode"])
        self.assertEqual(entry["Scope"], "user")
        self.assertEqual(entry["Architecture"], "x64")
        self.assertEqual(installer["InstallerType"], "msi")
        self.assertEqual(entry["AppsAndFeaturesEntries"][0]["UpgradeCode"], properties["UpgradeCode"])
        self.assertEqual(self.load("defaultLocale")["Publisher"], "Dorvenmoor")
        for kind in self.paths:
            manifest = self.load(kind)
            self.assertEqual((manifest["PackageIdentifier"], manifest["PackageVersion"], manifest["ManifestVersion"]),
                             (IDENTIFIER, INPUTS.version, "1.10.0"), kind)
        # One version everywhere: the project's, in the program and the package.
        self.assertEqual(properties["ProductVersion"], INPUTS.version)
        self.assertEqual(support.version_record(INPUTS.exe)[:2], (INPUTS.version, INPUTS.version))

    def test_checker_refuses_what_the_schemas_forbid(self):
        def installer_entry(manifest):
            return manifest["Installers"][0]

        cases = [
            # name, manifest kind, change, what the refusal names
            ("hash one digit short", "installer",
             lambda m: installer_entry(m).update(InstallerSha256=installer_entry(m)["InstallerSha256"][1:]),
             "Installers/0/InstallerSha256"),
            ("hash with a letter that is not hex", "installer",
             lambda m: installer_entry(m).update(InstallerSha256="G" + installer_entry(m)["InstallerSha256"][1:]),
             "Installers/0/InstallerSha256"),
            ("hash with an algorithm prefix", "installer",
             lambda m: installer_entry(m).update(InstallerSha256="sha256:" + installer_entry(m)["InstallerSha256"]),
             "Installers/0/InstallerSha256"),
            ("hash missing", "installer", lambda m: installer_entry(m).pop("InstallerSha256"),
             "'InstallerSha256' is a required property"),
            ("installer URL missing", "installer", lambda m: installer_entry(m).pop("InstallerUrl"),
             "'InstallerUrl' is a required property"),
            ("scope that is not user or machine", "installer", lambda m: installer_entry(m).update(Scope="perUser"),
             "Installers/0/Scope"),
            ("publisher missing", "defaultLocale", lambda m: m.pop("Publisher"), "'Publisher' is a required property"),
            ("licence missing", "defaultLocale", lambda m: m.pop("License"), "'License' is a required property"),
            ("package version missing", "version", lambda m: m.pop("PackageVersion"),
             "'PackageVersion' is a required property"),
            ("identifier without a publisher part", "version", lambda m: m.update(PackageIdentifier="Tarnwick"),
             "PackageIdentifier"),
        ]
        for index, (name, kind, change, named) in enumerate(cases):
            with self.subTest(case=name):
                manifest = self.load(kind)
                change(manifest)
                path = os.path.join(self.folder, f"refused-{index}.yaml")
                with open(path, "w") as out:
                    yaml.safe_dump(manifest, out, sort_keys=False)
                status, stdout, stderr = self.check(path)
                self.assertEqual(status, 1, stdout + stderr)
                self.assertIn(f"{path}: refused", stderr)
                self.assertIn(named, stderr)

    def test_writer_refuses_a_package_it_cannot_describe(self):
        damaged = os.path.join(self.folder, "damaged.msi")
        with open(INPUTS.msi, "rb") as file:
            data = file.read()
        with open(damaged, "wb") as out:
            out.write(data[:len(data) // 3])
        cases = [
            ("a package cut short", damaged, INPUTS.version, "not a readable Windows Installer package"),
            ("a version other than the package's", INPUTS.msi, "9.9.9", f"is version {INPUTS.version}, not 9.9.9"),
        ]
        for index, (name, msi, version, says) in enumerate(cases):
            with self.subTest(case=name):
                out = os.path.join(self.folder, f"unwritten-{index}")
                status, stdout, stderr = winget("write", "--msi", msi, "--version", version,
                                                "--installer-url", URL, "--out", out)
                self.assertEqual(status, 1, stdout + stderr)
                self.assertIn(says, stderr)
                self.assertFalse(os.path.exists(out), "manifests were written for it")


if __name__ == "__main__":
    sys.exit(support.run(__name__, sys.argv[1:]))

#!/usr/bin/python3
"""scripts/sign.sh and scripts/release.sh against a throwaway certificate
authority made with openssl for this run only (in a temporary folder, with a
password chosen at random): both files signed and verified against that
authority, a byte changed after signing caught, every way of giving no or a
bad certificate refused without touching the files or showing the password.

    signing_test.py --source <repo> --exe <Tarnwick.exe> --msi <Tarnwick.msi> --version <v> [--report <xml>]
"""

import glob
import hashlib
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import unittest

import support
from support import INPUTS

SIGNING_VARIABLES = ("TARNWICK_SIGN_PFX", "TARNWICK_SIGN_CERT", "TARNWICK_SIGN_KEY",
                     "TARNWICK_SIGN_PASSWORD", "TARNWICK_SIGN_TIMESTAMP_URL", "TARNWICK_SIGN_WITHOUT_TIMESTAMP")
RELEASE_VARIABLES = SIGNING_VARIABLES + ("TARNWICK_RELEASE_DIR", "TARNWICK_RELEASE_RECORD")
MARKER = ".made-by-tarnwick-release"


def openssl(*args, stdin=None):
    done = subprocess.run(["openssl", *args], capture_output=True, text=True, input=stdin, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"openssl {' '.join(args)}: {done.stderr}")


def make_authority(folder, password):
    """A certificate authority, a code-signing certificate it issued (as PEM
    with an encrypted key, and as a PKCS#12 file with the chain), and a second
    authority that issued nothing."""
    path = lambda name: os.path.join(folder, name)
    for name in ("ca", "stranger-ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path(f"{name}.key"),
                "-out", path(f"{name}.pem"), "-days", "2", "-subj", f"/CN=Tarnwick test {name}",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(path("signing.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("signing-plain.key"), "-out", path("signing.csr"),
            "-subj", "/O=Dorvenmoor/CN=Dorvenmoor test code signing")
    openssl("x509", "-req", "-in", path("signing.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
            "-CAcreateserial", "-out", path("signing.pem"), "-days", "2", "-extfile", path("signing.ext"))
    openssl("pkey", "-in", path("signing-plain.key"), "-out", path("signing.key"), "-aes256", "-passout", "stdin",
            stdin=password + "\n")
    openssl("pkcs12", "-export", "-out", path("signing.pfx"), "-inkey", path("signing-plain.key"),
            "-in", path("signing.pem"), "-certfile", path("ca.pem"), "-passout", "stdin", stdin=password + "\n")


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def verify(path, authority):
    status, stdout, stderr = support.run_tool(["osslsigncode", "verify", "-CAfile", authority, "-in", path])
    return status == 0 and "Signature verification: ok" in stdout, stdout + stderr


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tarnwick-signing-")
        cls.password = secrets.token_urlsafe(18)
        make_authority(cls.folder, cls.password)
        cls.ca = os.path.join(cls.folder, "ca.pem")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.folder, name)

    def fresh_copies(self, tag):
        exe, msi = self.file(f"{tag}.exe"), self.file(f"{tag}.msi")
        shutil.copyfile(INPUTS.exe, exe)
        shutil.copyfile(INPUTS.msi, msi)
        return [exe, msi]

    def sign(self, files, **variables):
        env = {k: v for k, v in os.environ.items() if k not in SIGNING_VARIABLES}
        env.update(variables)
        # Traced, as someone debugging the script might run it: the password
        # must still not show.
        return support.run_tool(["bash", "-x", support.tool("scripts", "sign.sh"), *files], env=env)

    def test_signed_files_verify_against_the_authority_only(self):
        ways = {
            "PKCS#12 file and password": dict(TARNWICK_SIGN_PFX=self.file("signing.pfx"),
                                              TARNWICK_SIGN_PASSWORD=self.password),
            "certificate and encrypted key": dict(TARNWICK_SIGN_CERT=self.file("signing.pem"),
                                                  TARNWICK_SIGN_KEY=self.file("signing.key"),
                                                  TARNWICK_SIGN_PASSWORD=self.password),
            "certificate and key without a password": dict(TARNWICK_SIGN_CERT=self.file("signing.pem"),
                                                           TARNWICK_SIGN_KEY=self.file("signing-plain.key")),
        }
        for index, (way, variables) in enumerate(ways.items()):
            with self.subTest(way=way):
                files = self.fresh_copies(f"way{index}")
                for path in files:
                    self.assertFalse(verify(path, self.ca)[0], f"{path} verifies before signing")
                status, stdout, stderr = self.sign(files, **variables)
                self.assertEqual(status, 0, stdout + stderr)
                self.assertNotIn(self.password, stdout + stderr)
                for path in files:
                    self.assertIn(f"signed: {path}", stdout)
                    ok, said = verify(path, self.ca)
                    self.assertTrue(ok, f"{path} does not verify against the authority:\n{said}")
                    self.assertFalse(verify(path, self.file("stranger-ca.pem"))[0],
                                     f"{path} verifies against an authority that never issued its certificate")

    def test_a_byte_changed_after_signing_fails_verification(self):
        exe, msi = self.fresh_copies("changed")
        status, stdout, stderr = self.sign([exe, msi], TARNWICK_SIGN_PFX=self.file("signing.pfx"),
                                           TARNWICK_SIGN_PASSWORD=self.password)
        self.assertEqual(status, 0, stdout + stderr)
        with open(msi, "rb") as file:
            cabinet = file.read().find(b"MSCF")
        # An MSI's signature covers its streams, not the compound file's free
        # space or header, so the byte changed is one of the packed program's.
        changes = {"in the program's code": (exe, os.path.getsize(exe) // 3),
                   "in the package's packed program": (msi, cabinet + 4096)}
        for name, (path, offset) in changes.items():
            with self.subTest(change=name):
                self.assertTrue(verify(path, self.ca)[0], f"{path} should verify before the change")
                changed = path + ".changed"
                data = bytearray(open(path, "rb").read())
                data[offset] ^= 0x01
                with open(changed, "wb") as out:
                    out.write(data)
                ok, said = verify(changed, self.ca)
                self.assertFalse(ok, f"a changed byte at {offset} of {changed} still verifies:\n{said}")

    def test_no_or_bad_certificate_leaves_the_files_as_they_were(self):
        pfx, pem, key = self.file("signing.pfx"), self.file("signing.pem"), self.file("signing.key")
        cases = [
            # name, variables, status, what the output must say
            ("no certificate", {}, 0, "not signed: no certificate given"),
            ("only a password", dict(TARNWICK_SIGN_PASSWORD=self.password), 0, "not signed: no certificate given"),
            ("wrong password", dict(TARNWICK_SIGN_PFX=pfx, TARNWICK_SIGN_PASSWORD=self.password + "x"), 1,
             "was not signed, it is unchanged"),
            ("encrypted key without its password", dict(TARNWICK_SIGN_CERT=pem, TARNWICK_SIGN_KEY=key), 1,
             "was not signed, it is unchanged"),
            ("certificate without key", dict(TARNWICK_SIGN_CERT=pem, TARNWICK_SIGN_PASSWORD=self.password), 1,
             "TARNWICK_SIGN_CERT is given without TARNWICK_SIGN_KEY"),
            ("key without certificate", dict(TARNWICK_SIGN_KEY=key, TARNWICK_SIGN_PASSWORD=self.password), 1,
             "TARNWICK_SIGN_KEY is given without TARNWICK_SIGN_CERT"),
            ("PKCS#12 file and PEM both", dict(TARNWICK_SIGN_PFX=pfx, TARNWICK_SIGN_CERT=pem, TARNWICK_SIGN_KEY=key,
                                               TARNWICK_SIGN_PASSWORD=self.password), 1, "not both"),
            ("missing PKCS#12 file", dict(TARNWICK_SIGN_PFX=pfx + ".gone", TARNWICK_SIGN_PASSWORD=self.password), 1,
             "no such file"),
            ("a certificate that is not one", dict(TARNWICK_SIGN_CERT=self.file("signing.ext"), TARNWICK_SIGN_KEY=key,
                                                   TARNWICK_SIGN_PASSWORD=self.password), 1,
             "was not signed, it is unchanged"),
        ]
        for index, (name, variables, expected_status, says) in enumerate(cases):
            with self.subTest(case=name):
                files = self.fresh_copies(f"bad{index}")
                before = [sha256(path) for path in files]
                status, stdout, stderr = self.sign(files, **variables)
                self.assertEqual(status, expected_status, stdout + stderr)
                self.assertIn(says, stdout + stderr)
                self.assertNotIn(self.password, stdout + stderr)
                self.assertEqual([sha256(path) for path in files], before)
                self.assertEqual(sorted(glob.glob(self.file(f"bad{index}.*"))), sorted(files),
                                 "signing left files behind")


def spy_on(folder, tools, log):
    """Puts a program in `folder` for each of `tools` that appends its
    environment to `log` and runs the real tool; the PATH that finds them first."""
    os.makedirs(folder, exist_ok=True)
    for name in tools:
        real = shutil.which(name)
        with open(os.path.join(folder, name), "w") as script:
            script.write(f"#!/bin/sh\n{{ echo '== {name}'; env; }} >>'{log}'\nexec '{real}' \"$@\"\n")
        os.chmod(os.path.join(folder, name), 0o755)
    return folder + os.pathsep + os.environ["PATH"]


def older_than(version):
    major, minor, build = map(int, version.split("."))
    return f"{major}.{minor}.{build - 1}" if build else f"{major}.{minor - 1}.99" if minor else f"{major - 1}.99.99"


class Release(unittest.TestCase):
    """scripts/release.sh with a certificate: the executable is signed before
    it is packed, the package after; manifests and sums describe the signed
    package; the build steps never see the signing secrets."""

    def release(self, **variables):
        env = {k: v for k, v in os.environ.items() if k not in RELEASE_VARIABLES}
        env.update(variables)
        return support.run_tool(["bash", support.tool("scripts", "release.sh")], env=env)

    def test_release_with_certificate(self):
        folder = tempfile.mkdtemp(prefix="tarnwick-release-")
        try:
            password = secrets.token_urlsafe(18)
            make_authority(folder, password)
            out = os.path.join(folder, "release")
            # A folder of an earlier release: emptied and used again.
            os.makedirs(out)
            for name in (MARKER, "stale.txt"):
                open(os.path.join(out, name), "w").close()
            record = os.path.join(folder, "last-release")
            with open(record, "w") as file:
                file.write(older_than(INPUTS.version) + "\n")
            seen = os.path.join(folder, "environments.txt")
            path = spy_on(os.path.join(folder, "spies"), ["cmake", "wixl", "msibuild"], seen)
            status, stdout, stderr = self.release(
                TARNWICK_SIGN_PFX=os.path.join(folder, "signing.pfx"), TARNWICK_SIGN_PASSWORD=password,
                TARNWICK_SIGN_WITHOUT_TIMESTAMP="1", TARNWICK_RELEASE_DIR=out, TARNWICK_RELEASE_RECORD=record,
                PATH=path)
            self.assertEqual(status, 0, stdout + stderr)
            self.assertNotIn(password, stdout + stderr)
            self.assertFalse(os.path.exists(os.path.join(out, "stale.txt")), "the earlier release was not emptied")
            with open(record) as file:
                self.assertEqual(file.read().strip(), INPUTS.version, "the release was not recorded")

            with open(seen) as file:
                environments = file.read()
            for tool in ("cmake", "wixl", "msibuild"):
                self.assertIn(f"== {tool}\n", environments, f"{tool} did not run")
            leaked = [line.split("=", 1)[0] for line in environments.splitlines()
                      if line.startswith("TARNWICK_SIGN_") and not line.startswith("TARNWICK_SIGN_WITHOUT")]
            self.assertEqual(leaked, [], "a build step saw the signing variables")
            self.assertNotIn(password, environments)
            self.assertNotIn("signing.pfx", environments)

            ca = os.path.join(folder, "ca.pem")
            exe, msi = os.path.join(out, "Tarnwick.exe"), os.path.join(out, "Tarnwick.msi")
            for path in (exe, msi):
                ok, said = verify(path, ca)
                self.assertTrue(ok, f"{path}:\n{said}")

            unpacked = os.path.join(folder, "unpacked")
            status, _, stderr = support.run_tool(["msiextract", "-C", unpacked, msi])
            self.assertEqual(status, 0, stderr)
            packed = glob.glob(os.path.join(unpacked, "**", "Tarnwick.exe"), recursive=True)
            self.assertEqual(len(packed), 1, packed)
            self.assertEqual(sha256(packed[0]), sha256(exe), "the package holds another program than the signed one")

            status, stdout, stderr = self.check_sums(out)
            self.assertEqual(status, 0, stdout + stderr)
            self.assertEqual(support.msi_properties(msi)["ProductVersion"], INPUTS.version)

            installer_manifest = os.path.join(out, "manifests", "Dorvenmoor.Tarnwick.installer.yaml")
            with open(installer_manifest) as file:
                self.assertIn(f"InstallerSha256: {sha256(msi).upper()}", file.read(),
                              "the manifest does not name the signed package's hash")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_refusals_leave_everything_as_it_was(self):
        folder = tempfile.mkdtemp(prefix="tarnwick-release-refused-")
        try:
            password = secrets.token_urlsafe(18)
            make_authority(folder, password)
            pfx = os.path.join(folder, "signing.pfx")
            foreign = os.path.join(folder, "someone-elses")
            os.makedirs(foreign)
            with open(os.path.join(foreign, "keep.txt"), "w") as file:
                file.write("not the release's")
            fresh = os.path.join(folder, "not-yet-made")
            cases = [
                # name, last release recorded, output folder, variables, what it says
                ("signing without a time-stamp server", None, fresh,
                 dict(TARNWICK_SIGN_PFX=pfx, TARNWICK_SIGN_PASSWORD=password), "no time-stamp server"),
                ("a folder it did not make", None, foreign, {}, "was not made by scripts/release.sh"),
                ("the version of the last release", INPUTS.version, fresh, {},
                 f"version {INPUTS.version} is not newer than the last release, {INPUTS.version}"),
                ("an older version than the last release", INPUTS.next_version, fresh, {},
                 f"is not newer than the last release, {INPUTS.next_version}"),
                ("a record that is not a version", "latest", fresh, {}, "not a version"),
            ]
            for index, (name, last, out, variables, says) in enumerate(cases):
                with self.subTest(case=name):
                    record = os.path.join(folder, f"last-release-{index}")
                    if last is not None:
                        with open(record, "w") as file:
                            file.write(last + "\n")
                    status, stdout, stderr = self.release(TARNWICK_RELEASE_DIR=out, TARNWICK_RELEASE_RECORD=record,
                                                          **variables)
                    self.assertNotEqual(status, 0, stdout + stderr)
                    self.assertIn(says, stderr)
                    self.assertNotIn(password, stdout + stderr)
                    self.assertFalse(os.path.exists(fresh), "a refused release made its folder")
                    self.assertEqual(os.listdir(foreign), ["keep.txt"])
                    if last is None:
                        self.assertFalse(os.path.exists(record), "a refused release was recorded")
                    else:
                        with open(record) as file:
                            self.assertEqual(file.read(), last + "\n", "the record changed")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    @staticmethod
    def check_sums(folder):
        done = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=folder,
                              capture_output=True, text=True, timeout=60)
        listed = [line.split(None, 1)[1].lstrip("*") for line in open(os.path.join(folder, "SHA256SUMS"))]
        expected = ["Tarnwick.exe", "Tarnwick.msi", "manifests/Dorvenmoor.Tarnwick.installer.yaml",
                    "manifests/Dorvenmoor.Tarnwick.locale.en-US.yaml", "manifests/Dorvenmoor.Tarnwick.yaml"]
        if sorted(name.strip() for name in listed) != expected:
            return 1, f"SHA256SUMS lists {listed}", ""
        return done.returncode, done.stdout, done.stderr


if __name__ == "__main__":
    sys.exit(support.run(__name__, sys.argv[1:]))

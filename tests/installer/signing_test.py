#!/usr/bin/python3
"""scripts/sign.sh and scripts/release.sh against a throwaway certificate
authority made with openssl for this run only (in a temporary folder, with a
password chosen at random): both files signed and verified against that
authority, a byte changed after signing caught, every way of giving no or a
bad certificate refused without touching the files or showing the password,
a name planted by another user beside the file neither stopping nor
redirecting the signing. Then one whole release from a fresh build folder,
with hosts of its own and another process swapping Tarnwick.exe in the
output folder the moment it is signed, and the output folders a release
refuses.

    signing_test.py --source <repo> --exe <Tarnwick.exe> --msi <Tarnwick.msi> --version <v>
                    --next-exe <another program> --next-version <v> --app-host <host>
                    --webview2-package <folder> [--report <xml>]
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
RELEASE_VARIABLES = SIGNING_VARIABLES + ("TARNWICK_RELEASE_DIR", "TARNWICK_RELEASE_RECORD", "TARNWICK_RELEASE_URL",
                                         "TARNWICK_APP_HOST", "TARNWICK_SIGNIN_HOST", "TARNWICK_WEBVIEW2_PACKAGE_DIR",
                                         "TARNWICK_WEBVIEW2_LOADER_DLL", "TARNWICK_NLOHMANN_JSON_DIR")
MARKER = ".made-by-tarnwick-release"
NOBODY = 65534  # another user, who owns nothing here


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

    def test_a_name_planted_beside_the_file_neither_stops_nor_redirects_signing(self):
        # Another user who can make names in the file's folder links the
        # signer's output name to a file of the signer's, just before the
        # signer writes it. (osslsigncode itself refuses to write over an
        # existing name, so a planted one would stop the signing.)
        if os.geteuid() != 0:
            self.skipTest("only root can act as another user")
        # A folder of its own that the other user can reach, not the test's
        # (which holds the authority's keys).
        reachable = tempfile.mkdtemp(prefix="tarnwick-signing-shared-")
        self.addCleanup(shutil.rmtree, reachable, True)
        os.chmod(reachable, 0o711)
        shared = os.path.join(reachable, "shared")
        os.makedirs(shared)
        os.chmod(shared, 0o777)
        target = os.path.join(shared, "Tarnwick.exe")
        shutil.copyfile(INPUTS.exe, target)
        victim = self.file("victim.txt")
        with open(victim, "w") as file:
            file.write("the signer's own file")
        spies = self.file("planting-spies")
        os.makedirs(spies)
        with open(os.path.join(spies, "osslsigncode"), "w") as script:
            script.write(f"""#!/bin/bash
args=("$@")
for ((i = 0; i < ${{#args[@]}}; i++)); do
  [ "${{args[i]}}" = -out ] && setpriv --reuid={NOBODY} --regid={NOBODY} --clear-groups \\
      ln -s '{victim}' "${{args[i + 1]}}" 2>/dev/null
done
exec '{shutil.which("osslsigncode")}' "$@"
""")
        os.chmod(os.path.join(spies, "osslsigncode"), 0o755)
        status, stdout, stderr = self.sign([target], TARNWICK_SIGN_PFX=self.file("signing.pfx"),
                                           TARNWICK_SIGN_PASSWORD=self.password,
                                           PATH=spies + os.pathsep + os.environ["PATH"])
        self.assertEqual(status, 0, f"a name planted by another user stopped the signing:\n{stdout}{stderr}")
        with open(victim) as file:
            self.assertEqual(file.read(), "the signer's own file", "signing wrote through a planted link")
        self.assertFalse(os.path.islink(target), "the signed file was replaced by a planted link")
        self.assertTrue(verify(target, self.ca)[0])
        self.assertEqual(os.listdir(shared), ["Tarnwick.exe"], "signing left files behind")


def spy_on(folder, tools, log):
    """Puts a program in `folder` for each of `tools` that appends its
    environment and arguments to `log` and runs the real tool; the PATH that
    finds them first."""
    os.makedirs(folder, exist_ok=True)
    for name in tools:
        real = shutil.which(name)
        with open(os.path.join(folder, name), "w") as script:
            script.write(f"#!/bin/sh\n{{ echo '== {name}'; env; echo \"args: $*\"; }} >>'{log}'\n"
                         f"exec '{real}' \"$@\"\n")
        os.chmod(os.path.join(folder, name), 0o755)
    return folder + os.pathsep + os.environ["PATH"]


def slow_copies(folder):
    """A `cp` in `folder` that waits half a second before it copies, as on a
    loaded machine: time for another process between a step and the next."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "cp"), "w") as script:
        script.write(f"#!/bin/sh\nsleep 0.5\nexec '{shutil.which('cp')}' \"$@\"\n")
    os.chmod(os.path.join(folder, "cp"), 0o755)


def older_than(version):
    major, minor, build = map(int, version.split("."))
    return f"{major}.{minor}.{build - 1}" if build else f"{major}.{minor - 1}.99" if minor else f"{major - 1}.99.99"


def release(**variables):
    env = {k: v for k, v in os.environ.items() if k not in RELEASE_VARIABLES}
    env.update(variables)
    # A release builds the program from nothing: minutes on a loaded machine.
    return support.run_tool(["bash", support.tool("scripts", "release.sh")], env=env, timeout=720)


class ReleaseWithCertificate(unittest.TestCase):
    """One release with a certificate, hosts of its own and another process
    swapping Tarnwick.exe in the output folder the moment it is signed: the
    executable is signed before it is packed, the package after, and what is
    packed is the program signed; manifests and sums describe the signed
    files; the build is configured afresh and never sees the signing
    secrets."""

    APP_HOST, SIGNIN_HOST = "app.release-check.example", "signin.release-check.example"

    @classmethod
    def setUpClass(cls):
        cls.folder = folder = tempfile.mkdtemp(prefix="tarnwick-release-")
        cls.addClassCleanup(shutil.rmtree, folder, True)
        cls.password = secrets.token_urlsafe(18)
        make_authority(folder, cls.password)
        cls.ca = os.path.join(folder, "ca.pem")
        cls.out = out = os.path.join(folder, "release")
        # A folder of an earlier release: replaced.
        os.makedirs(out)
        for name in (MARKER, "stale.txt"):
            open(os.path.join(out, name), "w").close()
        cls.record = os.path.join(folder, "last-release")
        with open(cls.record, "w") as file:
            file.write(older_than(INPUTS.version) + "\n")
        cls.seen = os.path.join(folder, "environments.txt")
        spies = os.path.join(folder, "spies")
        slow_copies(spies)
        path = spy_on(spies, ["cmake", "wixl", "msibuild"], cls.seen)

        cls.swapped = os.path.join(folder, "watcher-report")
        watcher = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "swap_when_signed.py"),
                                    out, INPUTS.next_exe, cls.swapped, "600"])
        try:
            cls.status, cls.stdout, cls.stderr = release(
                TARNWICK_SIGN_PFX=os.path.join(folder, "signing.pfx"), TARNWICK_SIGN_PASSWORD=cls.password,
                TARNWICK_SIGN_WITHOUT_TIMESTAMP="1", TARNWICK_RELEASE_DIR=out, TARNWICK_RELEASE_RECORD=cls.record,
                TARNWICK_APP_HOST=cls.APP_HOST, TARNWICK_SIGNIN_HOST=cls.SIGNIN_HOST,
                TARNWICK_WEBVIEW2_PACKAGE_DIR=INPUTS.webview2_package, PATH=path)
        finally:
            watcher.kill()
            watcher.wait()
        cls.exe, cls.msi = os.path.join(out, "Tarnwick.exe"), os.path.join(out, "Tarnwick.msi")
        cls.sums, cls.packed = {}, []
        if cls.status == 0:
            for line in open(os.path.join(out, "SHA256SUMS")):
                digest, name = line.split(None, 1)
                cls.sums[name.strip().lstrip("*")] = digest
            unpacked = os.path.join(folder, "unpacked")
            if support.run_tool(["msiextract", "-C", unpacked, cls.msi])[0] == 0:
                cls.packed = glob.glob(os.path.join(unpacked, "**", "Tarnwick.exe"), recursive=True)

    def setUp(self):
        self.assertEqual(self.status, 0, self.stdout + self.stderr)

    def test_released_and_recorded_without_showing_the_password(self):
        self.assertNotIn(self.password, self.stdout + self.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "stale.txt")), "the earlier release was not replaced")
        with open(self.record) as file:
            self.assertEqual(file.read().strip(), INPUTS.version, "the release was not recorded")
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(".tarnwick-release")], [],
                         "the release's own folder was left behind")

    def test_the_program_packed_is_the_program_signed(self):
        packed = self.packed
        self.assertEqual(len(packed), 1, packed)
        self.assertNotEqual(sha256(packed[0]), sha256(INPUTS.next_exe),
                            "the package holds the program another process put in the output folder")
        ok, said = verify(packed[0], self.ca)
        self.assertTrue(ok, f"the packed program is not signed:\n{said}")
        self.assertEqual(sha256(packed[0]), self.sums["Tarnwick.exe"],
                         "the package holds another program than the one signed")
        ok, said = verify(self.msi, self.ca)
        self.assertTrue(ok, f"{self.msi}:\n{said}")
        self.assertEqual(support.msi_properties(self.msi)["ProductVersion"], INPUTS.version)

    def test_another_process_in_the_output_folder_changes_nothing_released(self):
        # The release reaches the output folder whole, sums included, so the
        # watcher never finds a signed program there before it is complete.
        self.assertFalse(os.path.exists(self.swapped), "the watcher swapped the program during the release")
        ok, said = verify(self.exe, self.ca)
        self.assertTrue(ok, f"{self.exe}:\n{said}")
        self.assertEqual(sha256(self.exe), self.sums["Tarnwick.exe"])

    def test_sums_and_manifests_describe_the_signed_files(self):
        listed = sorted(self.sums)
        self.assertEqual(listed, ["Tarnwick.exe", "Tarnwick.msi", "manifests/Dorvenmoor.Tarnwick.installer.yaml",
                                  "manifests/Dorvenmoor.Tarnwick.locale.en-US.yaml",
                                  "manifests/Dorvenmoor.Tarnwick.yaml"])
        for name in listed:
            self.assertEqual(sha256(os.path.join(self.out, name)), self.sums[name], name)
        installer_manifest = os.path.join(self.out, "manifests", "Dorvenmoor.Tarnwick.installer.yaml")
        with open(installer_manifest) as file:
            manifest = file.read()
        self.assertIn(f"InstallerSha256: {sha256(self.msi).upper()}", manifest,
                      "the manifest does not name the signed package's hash")
        self.assertIn(f"https://{self.APP_HOST}/download/{INPUTS.version}/Tarnwick.msi", manifest)

    def test_hosts_given_are_built_in_and_the_ordinary_build_never_used(self):
        self.assertIn(f"release: hosts built in: app {self.APP_HOST}, sign-in {self.SIGNIN_HOST}\n", self.stdout)
        with open(self.exe, "rb") as file:
            program = file.read()
        self.assertIn(f"https://{self.APP_HOST}/".encode(), program)
        self.assertIn(self.SIGNIN_HOST.encode(), program)
        if INPUTS.app_host != self.APP_HOST:
            self.assertNotIn(INPUTS.app_host.encode(), program, "the ordinary build's host reached the release")

        with open(self.seen) as file:
            environments = file.read()
        calls = [line.split()[1:] for line in environments.splitlines() if line.startswith("args: ")]
        configures = [args for args in calls if "-S" in args]
        self.assertEqual(len(configures), 1, calls)
        for setting in ("CMAKE_BUILD_TYPE=MinSizeRel", f"TARNWICK_APP_HOST={self.APP_HOST}",
                        f"TARNWICK_SIGNIN_HOST={self.SIGNIN_HOST}", "TARNWICK_BUILD_TESTS=OFF",
                        "TARNWICK_SANITIZE=OFF", "TARNWICK_FUZZ=OFF", "TARNWICK_IMAGE_THREAD_DATA_BYTES=256",
                        "TARNWICK_WEBVIEW2_LOADER_DLL=", "TARNWICK_NLOHMANN_JSON_DIR="):
            self.assertIn(f"-D{setting}", configures[0])
        # Every build folder the release names is a new one beside its output.
        folders = [args[args.index(flag) + 1] for args in calls for flag in ("-B", "--build") if flag in args]
        self.assertGreaterEqual(len(folders), 2, calls)
        for args in calls:
            self.assertNotIn("--preset", args)
        for path in folders:
            self.assertEqual(os.path.dirname(os.path.dirname(path)), self.folder, f"built in {path}")
            self.assertTrue(os.path.basename(os.path.dirname(path)).startswith(".tarnwick-release."), path)

    def test_build_steps_never_see_the_signing_secrets(self):
        with open(self.seen) as file:
            environments = file.read()
        for tool in ("cmake", "wixl", "msibuild"):
            self.assertIn(f"== {tool}\n", environments, f"{tool} did not run")
        leaked = [line.split("=", 1)[0] for line in environments.splitlines()
                  if line.startswith("TARNWICK_SIGN_") and not line.startswith("TARNWICK_SIGN_WITHOUT")]
        self.assertEqual(leaked, [], "a build step saw the signing variables")
        self.assertNotIn(self.password, environments)
        self.assertNotIn("signing.pfx", environments)


class Release(unittest.TestCase):
    """What scripts/release.sh refuses before it builds anything, leaving
    every folder and the record as they were."""

    def test_refusals_leave_everything_as_it_was(self):
        folder = tempfile.mkdtemp(prefix="tarnwick-release-refused-")
        try:
            password = secrets.token_urlsafe(18)
            make_authority(folder, password)
            pfx = os.path.join(folder, "signing.pfx")

            def made(name, files=(), owner=None, mode=0o755):
                path = os.path.join(folder, name)
                os.makedirs(path)
                for file in files:
                    with open(os.path.join(path, file), "w") as out:
                        out.write("not the release's")
                os.chmod(path, mode)
                if owner is not None:
                    os.chown(path, owner, owner)
                return path

            foreign = made("someone-elses", ["keep.txt"])
            as_root = os.geteuid() == 0
            elsewhere = made("another-users-empty", owner=NOBODY) if as_root else None
            elsewhere_marked = made("another-users-release", [MARKER], owner=NOBODY) if as_root else None
            open_to_all = made("writable-by-all", mode=0o777)
            plain_file = os.path.join(folder, "a-file")
            with open(plain_file, "w") as file:
                file.write("not a folder")
            fresh = os.path.join(folder, "not-yet-made")
            cases = [
                # name, last release recorded, output folder, variables, what it says
                ("signing without a time-stamp server", None, fresh,
                 dict(TARNWICK_SIGN_PFX=pfx, TARNWICK_SIGN_PASSWORD=password), "no time-stamp server"),
                ("a folder it did not make", None, foreign, {}, "is not empty and was not made by scripts/release.sh"),
                ("an empty folder of another user", None, elsewhere, {}, "belongs to nobody"),
                ("an earlier release's folder owned by another user", None, elsewhere_marked, {},
                 "belongs to nobody"),
                ("an empty folder others can write to", None, open_to_all, {}, "can be written by other users"),
                ("a file", None, plain_file, {}, "is not a folder"),
                ("the version of the last release", INPUTS.version, fresh, {},
                 f"version {INPUTS.version} is not newer than the last release, {INPUTS.version}"),
                ("an older version than the last release", INPUTS.next_version, fresh, {},
                 f"is not newer than the last release, {INPUTS.next_version}"),
                ("a record that is not a version", "latest", fresh, {}, "not a version"),
            ]
            before = {path: (sorted(os.listdir(path)) if os.path.isdir(path) else None, os.stat(path))
                      for path in (foreign, elsewhere, elsewhere_marked, open_to_all, plain_file) if path}
            for index, (name, last, out, variables, says) in enumerate(cases):
                with self.subTest(case=name):
                    if out is None:
                        self.skipTest("only root can make a folder another user owns")
                    record = os.path.join(folder, f"last-release-{index}")
                    if last is not None:
                        with open(record, "w") as file:
                            file.write(last + "\n")
                    status, stdout, stderr = release(TARNWICK_RELEASE_DIR=out, TARNWICK_RELEASE_RECORD=record,
                                                     **variables)
                    self.assertNotEqual(status, 0, stdout + stderr)
                    self.assertIn(says, stderr)
                    self.assertNotIn(password, stdout + stderr)
                    self.assertNotIn("== release: build", stdout, "a refused release started building")
                    self.assertFalse(os.path.exists(fresh), "a refused release made its folder")
                    for path, (entries, stat) in before.items():
                        self.assertEqual(sorted(os.listdir(path)) if entries is not None else None, entries, path)
                        self.assertEqual((os.stat(path).st_uid, os.stat(path).st_mode), (stat.st_uid, stat.st_mode))
                    self.assertEqual([n for n in os.listdir(folder) if n.startswith(".tarnwick-release")], [])
                    if last is None:
                        self.assertFalse(os.path.exists(record), "a refused release was recorded")
                    else:
                        with open(record) as file:
                            self.assertEqual(file.read(), last + "\n", "the record changed")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(support.run(__name__, sys.argv[1:]))

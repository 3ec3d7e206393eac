"""Shared by the installer tests: command-line inputs, a JUnit report so the
test command counts each case, reading MSI tables, Windows shortcuts and
version records, and Wine prefixes of their own."""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from junit_report import run_suite  # noqa: E402

# Filled by run() from the command line.
INPUTS = argparse.Namespace()


def parse_inputs(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository's root")
    parser.add_argument("--exe", required=True, help="the build's Tarnwick.exe")
    parser.add_argument("--msi", help="the build's Tarnwick.msi")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--next-exe", help="a Tarnwick.exe of the next version")
    parser.add_argument("--next-version", help="that next version")
    parser.add_argument("--simulated-browser", help="the simulated runtime's folder, as an installed runtime's")
    parser.add_argument("--app-host", help="the build's app host")
    parser.add_argument("--app-id", help="the build's application id")
    parser.add_argument("--webview2-package", help="the build's unpacked Microsoft.Web.WebView2 package")
    parser.add_argument("--updating-exe", help="a Tarnwick.exe that updates itself (the tests' record key)")
    parser.add_argument("--updating-next-exe", help="the same at the next version")
    parser.add_argument("--report", help="JUnit report to write")
    return parser.parse_args(argv)


def run(module_name, argv):
    global INPUTS
    INPUTS.__dict__.update(vars(parse_inputs(argv)))
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[module_name])
    return run_suite(suite, module_name, INPUTS.report, stream=sys.stdout)


def tool(*names):
    return os.path.join(INPUTS.source, *names)


def run_tool(command, env=None, stdin=None, timeout=240):
    """Runs a command to completion; its status, standard output and error.
    The output goes through files, not pipes: Wine's helper processes inherit
    them and outlive the command, and a pipe would not close before they end."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(command, stdout=out, stderr=err, env=env, timeout=timeout,
                              input=stdin.encode() if stdin is not None else None,
                              stdin=None if stdin is not None else subprocess.DEVNULL)
        out.seek(0)
        err.seek(0)
        return (done.returncode, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace"))


def build_msi(version, exe, out):
    status, stdout, stderr = run_tool(["bash", tool("installer", "build-msi.sh"), version, exe, out])
    if status != 0:
        raise AssertionError(f"build-msi.sh {version} failed ({status}):\n{stdout}{stderr}")
    return out


def msi_table(msi, table):
    """The rows of one MSI table as dicts, from msiinfo's tab-separated export."""
    status, stdout, stderr = run_tool(["msiinfo", "export", msi, table])
    if status != 0:
        raise AssertionError(f"msiinfo export {msi} {table}: {stderr}")
    lines = stdout.split("\r\n") if "\r\n" in stdout else stdout.split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def msi_properties(msi):
    return {row["Property"]: row["Value"] for row in msi_table(msi, "Property")}


def version_record(exe):
    """(FileVersion text, ProductVersion text, fixed file version as four numbers)."""
    pe = pefile.PE(exe, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    return strings.get("FileVersion"), strings.get("ProductVersion"), numbers


def read_shortcut(path):
    """{'target', 'working_dir', 'icon', 'icon_index', 'description'} of a .lnk
    file (the shell link binary format: header, ID list, link info, strings)."""
    data = open(path, "rb").read()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 76:
        raise AssertionError(f"{path}: not a shell link")
    flags = struct.unpack_from("<I", data, 20)[0]
    icon_index = struct.unpack_from("<i", data, 56)[0]
    offset = 76
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & 0x2:  # HasLinkInfo
        info_size, header_size, info_flags, _, base_offset = struct.unpack_from("<IIIII", data, offset)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath
            start = offset + base_offset
            target = data[start:data.index(b"\0", start)].decode("mbcs" if os.name == "nt" else "latin-1")
        offset += info_size
    unicode = bool(flags & 0x80)
    strings = {}
    for bit, name in ((0x4, "description"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            size = count * 2 if unicode else count
            raw = data[offset:offset + size]
            # Wine counts the terminating NUL in the length; Windows does not.
            strings[name] = (raw.decode("utf-16-le") if unicode else raw.decode("latin-1")).rstrip("\0")
            offset += size
    return {"target": target, "icon_index": icon_index, **strings}


def trace_lines(trace):
    """The simulated runtime's trace lines so far (a line still being written is left out)."""
    lines = []
    if os.path.exists(trace):
        for line in open(trace, encoding="utf-8", errors="replace"):
            try:
                lines.append(json.loads(line))
            except ValueError:
                pass  # still being written
    return lines


def documents(trace):
    """The pages whose documents the simulated runtime created, in order."""
    return [line.get("uri") for line in trace_lines(trace)
            if line.get("type") == "outcome" and line.get("event") == "DocumentCreated"]


class WinePrefix:
    """A Wine prefix of its own in a temporary folder, with its own wineserver,
    removed again by close(). Shortcut menus are not mirrored to the build
    machine's desktop (winemenubuilder is off)."""

    def __init__(self, label):
        self.root = tempfile.mkdtemp(prefix=f"tarnwick-{label}-")
        self.path = os.path.join(self.root, "prefix")
        self.env = dict(os.environ)
        self.env.update({"WINEPREFIX": self.path, "WINEDEBUG": "-all", "WINEARCH": "win64",
                         "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"})
        self.wine = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else shutil.which("wine")
        server = "/usr/lib/wine/wineserver"
        self.wineserver = server if os.path.exists(server) else shutil.which("wineserver")
        # One wineserver for the prefix's whole life, as in a Windows session,
        # so the times measured are msiexec's, not the server's start.
        subprocess.run([self.wineserver, "-p"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        status, _, stderr = self.run(["wineboot", "-i"])
        if status != 0:
            self.close()
            raise AssertionError(f"wineboot failed: {stderr}")
        self.user_folder = self.unix_path(self.windows_env("USERPROFILE"))

    def run(self, args, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        return run_tool([self.wine] + args, env=env)

    def timed(self, args):
        started = time.monotonic()
        status, stdout, stderr = self.run(args)
        return status, stdout, stderr, time.monotonic() - started

    def windows_env(self, name):
        status, stdout, _ = self.run(["cmd", "/c", f"echo %{name}%"])
        value = stdout.strip()
        if status != 0 or not value or value == f"%{name}%":
            raise AssertionError(f"%{name}% is not defined in the prefix")
        return value

    def unix_path(self, windows_path):
        drive, rest = windows_path[0].lower(), windows_path[2:].replace("\\", "/")
        if drive == "z":
            return rest
        parts = [p for p in rest.split("/") if p]
        # Wine's drive_c is case-insensitive for Windows, not for us: resolve
        # each part as it is spelled on disk.
        path = os.path.join(self.path, f"drive_{drive}")
        for part in parts:
            entries = {e.lower(): e for e in os.listdir(path)} if os.path.isdir(path) else {}
            path = os.path.join(path, entries.get(part.lower(), part))
        return path

    @staticmethod
    def windows_path(unix_path):
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def msiexec(self, *args):
        """msiexec with its status, output and wall time; /qn: no UI at all."""
        return self.timed(["msiexec", *args, "/qn"])

    def reg_values(self, key):
        """{name: (type, data)} of a registry key, or None when it is missing."""
        status, stdout, _ = self.run(["reg", "query", key])
        if status != 0:
            return None
        values = {}
        for line in stdout.splitlines():
            # "    <name>    <type>    <data>": a name may hold spaces ("URL Protocol").
            parts = re.match(r"^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$", line.rstrip("\r"))
            if parts:
                values[parts.group(1)] = (parts.group(2), (parts.group(3) or "").rstrip())
        return values

    def reg_subkeys(self, key):
        status, stdout, _ = self.run(["reg", "query", key])
        if status != 0:
            return []
        prefix = key.lower().replace("hkcu\\", "hkey_current_user\\").replace("hklm\\", "hkey_local_machine\\")
        return [line.strip().split("\\")[-1] for line in stdout.splitlines()
                if line.strip().lower().startswith(prefix + "\\")]

    def close(self):
        if self.wineserver and os.path.isdir(self.path):
            subprocess.run([self.wineserver, "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.root, ignore_errors=True)


def winget_schemas():
    """The manifest schemas 1.10.0, read where CI keeps them: ../shared beside
    the repository's main checkout (the same folder for every worktree), or
    TARNWICK_WINGET_SCHEMAS. Never copied into the repository."""
    if os.environ.get("TARNWICK_WINGET_SCHEMAS"):
        return os.environ["TARNWICK_WINGET_SCHEMAS"]
    status, stdout, _ = run_tool(["git", "-C", INPUTS.source, "rev-parse", "--path-format=absolute",
                                  "--git-common-dir"])
    main_checkout = os.path.dirname(stdout.strip()) if status == 0 else INPUTS.source
    return os.path.normpath(os.path.join(main_checkout, "..", "shared", "winget-schemas", "1.10.0"))

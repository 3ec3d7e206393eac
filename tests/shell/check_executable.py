#!/usr/bin/python3
"""Reads the built Tarnwick.exe as a PE file and checks what ships in it:
the image kind, the manifest, both icon groups, the version record and the
imported DLLs.

  check_executable.py Tarnwick.exe [report.xml [WebView2Loader.dll packed-image.bin]]

Writes a JUnit-style report when asked, so the test command counts each check.
"""
import io
import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ET
import zlib

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from junit_report import run_suite  # noqa: E402

EXE = None
LOADER = None
PACKED = None
EN_US = 0x0409
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]
WINDOW_SIZES = SIZES[:-1]  # a window icon is never asked for at 256


def resources(pe):
    """{(type, name): (language, bytes)} for every resource."""
    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                found[(rtype.id, name.id)] = (lang.id, data)
    return found


def png_rgba(data):
    """(width, height, color type, bit depth, rows of RGBA bytes) of a PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    rows = []
    if color == 6 and depth == 8 and interlace == 0:
        raw = zlib.decompress(idat)
        stride = width * 4
        prev = bytearray(stride)
        for y in range(height):
            f = raw[y * (stride + 1)]
            line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - 4] if i >= 4 else 0
                b = prev[i]
                c = prev[i - 4] if i >= 4 else 0
                if f == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif f == 2:
                    line[i] = (line[i] + b) & 0xFF
                elif f == 3:
                    line[i] = (line[i] + (a + b) // 2) & 0xFF
                elif f == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            rows.append(bytes(line))
            prev = line
    return width, height, color, depth, rows


def opaque_box(width, rows):
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x in range(width):
            if row[x * 4 + 3] > 0:
                xs.append(x)
                ys.append(y)
    return min(xs), max(xs), min(ys), max(ys)


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.res = resources(cls.pe)

    def test_image_is_a_64_bit_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x8664)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, 0x20B)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2)

    def test_carries_the_whole_loader_image_packed(self):
        if LOADER is None or PACKED is None:
            self.skipTest("no loader image named")
        image = open(LOADER, "rb").read()
        packed = open(PACKED, "rb").read()
        self.assertGreater(len(image), 100000)
        self.assertIn(packed, open(EXE, "rb").read())
        self.assertLess(len(packed), len(image), "carried packed")
        # Python's zlib, the twin of the program's inflate, reads the raw stream.
        self.assertEqual(zlib.decompress(packed, -15), image, "the packed bytes give the whole image back")

    def test_every_resource_is_us_english(self):
        for key, (lang, _) in self.res.items():
            self.assertEqual(lang, EN_US, key)

    def test_imports_only_system_dlls(self):
        names = sorted(entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT)
        for name in names:
            self.assertFalse(name.startswith(("libstdc++", "libgcc", "libwinpthread", "libssp")), name)
        allowed = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll", "shell32.dll",
                   "gdi32.dll", "ucrtbase.dll", "version.dll", "shlwapi.dll", "oleaut32.dll"}
        allowed |= {n for n in names if n.startswith("api-ms-win-")}
        self.assertEqual([n for n in names if n not in allowed], [])

    def test_manifest(self):
        lang, data = self.res[(RT_MANIFEST, 1)]
        text = data.decode("utf-8")
        self.assertTrue(text.startswith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'))
        root = ET.fromstring(data)
        v1 = "{urn:schemas-microsoft-com:asm.v1}"
        v3 = "{urn:schemas-microsoft-com:asm.v3}"
        compat = "{urn:schemas-microsoft-com:compatibility.v1}"
        ws2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
        ws2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
        self.assertEqual(root.tag, v1 + "assembly")
        self.assertEqual(root.get("manifestVersion"), "1.0")
        identity = root.find(v1 + "assemblyIdentity")
        self.assertEqual(dict(identity.attrib), {"version": "1.0.0.0", "processorArchitecture": "amd64",
                                                 "name": "Dorvenmoor.Tarnwick", "type": "win32"})
        self.assertEqual(root.find(v1 + "description").text, "Tarnwick Desktop")
        level = root.find(f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")
        self.assertEqual(dict(level.attrib), {"level": "asInvoker", "uiAccess": "false"})
        oses = root.findall(f"{compat}compatibility/{compat}application/{compat}supportedOS")
        self.assertEqual([o.get("Id") for o in oses], ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])
        settings = root.find(f"{v3}application/{v3}windowsSettings")
        self.assertEqual(settings.find(ws2005 + "dpiAware").text, "true/pm")
        self.assertEqual(settings.find(ws2016 + "dpiAwareness").text, "PerMonitorV2,PerMonitor")
        self.assertEqual(settings.find(ws2016 + "longPathAware").text, "true")

    def check_group(self, group_id, first_image_id, sizes):
        _, group = self.res[(RT_GROUP_ICON, group_id)]
        reserved, kind, count = struct.unpack("<HHH", group[:6])
        self.assertEqual((reserved, kind, count), (0, 1, len(sizes)))
        images = {}
        for i in range(count):
            w, h, colors, _, planes, bits, size, image_id = struct.unpack(
                "<BBBBHHIH", group[6 + 14 * i:6 + 14 * (i + 1)])
            expected = sizes[i]
            self.assertEqual((w or 256, h or 256), (expected, expected))
            self.assertEqual((colors, planes, bits), (0, 1, 32))
            self.assertEqual(image_id, first_image_id + i)
            _, data = self.res[(RT_ICON, image_id)]
            self.assertEqual(len(data), size)
            width, height, color, depth, rows = png_rgba(data)
            self.assertEqual((width, height), (expected, expected))
            self.assertEqual((color, depth), (6, 8), "32-bit RGBA")
            images[expected] = rows
        return images

    def test_program_icon_group_fills_the_square(self):
        images = self.check_group(2, 3, SIZES)
        left, right, top, bottom = opaque_box(256, images[256])
        self.assertLessEqual(left, 2)
        self.assertGreaterEqual(right, 253)
        self.assertLessEqual(top, 2)
        self.assertGreaterEqual(bottom, 253)

    def test_window_icon_group_has_a_transparent_margin(self):
        images = self.check_group(32512, 12, WINDOW_SIZES)
        for size, lo, hi in ((128, 17, 110), (16, 2, 13)):
            left, right, top, bottom = opaque_box(size, images[size])
            for value, want in ((left, lo), (top, lo), (right, hi), (bottom, hi)):
                self.assertLessEqual(abs(value - want), 1 if size == 16 else 3, (size, value, want))

    def test_version_record(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00000001, 0x00000000))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00000001, 0x00000000))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x00040004)
        self.assertEqual(fixed.FileType, 1)
        tables = {}
        translations = []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
            elif info.Key == b"VarFileInfo":
                for var in info.Var:
                    translations.append(var.entry)
        self.assertEqual(list(tables), ["040904B0"])
        self.assertEqual(tables["040904B0"], {
            "CompanyName": "Dorvenmoor",
            "FileDescription": "Tarnwick connected desktop app",
            "FileVersion": "0.1.0",
            "InternalName": "Tarnwick",
            "OriginalFilename": "Tarnwick.exe",
            "ProductName": "Tarnwick",
            "ProductVersion": "0.1.0",
            # The installer gives the Start-menu shortcut this id, read from here.
            "AppUserModelID": "Dorvenmoor.Tarnwick",
        })
        self.assertEqual([{k: (v.decode() if isinstance(v, bytes) else v) for k, v in t.items()} for t in translations],
                         [{b"Translation": "0x0409 0x04b0"}])


def main():
    global EXE, LOADER, PACKED
    EXE = sys.argv[1]
    report = sys.argv[2] if len(sys.argv) > 2 else None
    LOADER = sys.argv[3] if len(sys.argv) > 3 else None
    PACKED = sys.argv[4] if len(sys.argv) > 4 else None
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Executable)
    return run_suite(suite, "Executable", report)


if __name__ == "__main__":
    sys.exit(main())

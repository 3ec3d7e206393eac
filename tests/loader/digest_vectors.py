#!/usr/bin/python3
"""Writes the packer's digest (pack_image.digest) of the buffers that
image_digest_test.cpp builds, one "<size> <digest in hex>" line each, so the
test can show that the packer's twin and the program's ImageDigest agree."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "webview2" / "webviewloader"))
import pack_image  # noqa: E402

SIZES = list(range(0, 20)) + [4095, 4096, 4099]


def counting(size):
    return bytes((i * 7 + 3) & 0xFF for i in range(size))


with open(sys.argv[1], "w", encoding="ascii") as out:
    for size in SIZES:
        out.write(f"{size} {pack_image.digest(counting(size)):016x}\n")

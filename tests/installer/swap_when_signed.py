#!/usr/bin/python3
"""Another process in the output folder of a release: the moment a signed
Tarnwick.exe is there while the release is not finished (no SHA256SUMS yet),
it puts another program in its place, once, and says so in its report.

    swap_when_signed.py <folder> <other program> <report> <seconds>

It polls every millisecond until it has swapped or the time is up.
"""

import os
import shutil
import struct
import sys
import time

CERTIFICATE_TABLE = 4  # the data directory entry of an Authenticode signature


def signed(path):
    """Whether a PE file carries a certificate table, or None while it cannot
    be read whole (it is being written or replaced)."""
    try:
        with open(path, "rb") as file:
            data = file.read(4096)
    except OSError:
        return None
    if len(data) < 0x40 or data[:2] != b"MZ":
        return None
    header = struct.unpack_from("<I", data, 0x3C)[0]
    optional = header + 24
    if len(data) < optional + 2 or data[header:header + 4] != b"PE\0\0":
        return None
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    entry = directories + 8 * CERTIFICATE_TABLE
    if len(data) < entry + 8:
        return None
    return struct.unpack_from("<II", data, entry)[1] > 0


def main(folder, other, report, seconds):
    target = os.path.join(folder, "Tarnwick.exe")
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if signed(target) and not os.path.exists(os.path.join(folder, "SHA256SUMS")):
            staged = os.path.join(folder, ".swap-in-progress")
            shutil.copyfile(other, staged)
            os.replace(staged, target)
            with open(report, "w") as file:
                file.write("swapped\n")
            return 0
        time.sleep(0.001)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])))

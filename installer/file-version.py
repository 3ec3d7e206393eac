#!/usr/bin/env python3
"""Prints the file version of a Windows executable, from the fixed part of its
version record, as Windows Installer writes a file's version: four numbers.

    file-version.py <Tarnwick.exe>

Fails, saying so, when the file has no version record.
"""

import sys

import pefile


def file_version(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        return None
    ms, ls = fixed[0].FileVersionMS, fixed[0].FileVersionLS
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main(argv):
    if len(argv) != 2:
        print("usage: file-version.py <executable>", file=sys.stderr)
        return 2
    try:
        version = file_version(argv[1])
    except (OSError, pefile.PEFormatError) as error:
        print(f"file-version: {argv[1]}: {error}", file=sys.stderr)
        return 1
    if version is None:
        print(f"file-version: {argv[1]} has no version record", file=sys.stderr)
        return 1
    print(version)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Prints the file version of a Windows executable, from the fixed part of its
version record, as Windows Installer writes a file's version: four numbers.

    file-version.py <Tarnwick.exe>
    file-version.py --string <name> <Tarnwick.exe>

The second form prints one string of the version record instead (the
application id the program was built with, say). Fails, saying so, when the
file has no version record or no such string.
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


def version_string(path, name):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            value = table.entries.get(name.encode())
            if value is not None:
                return value.decode()
    return None


def main(argv):
    if len(argv) == 4 and argv[1] == "--string":
        read, path, what = (lambda p: version_string(p, argv[2])), argv[3], f"no '{argv[2]}' in its version record"
    elif len(argv) == 2:
        read, path, what = file_version, argv[1], "no version record"
    else:
        print("usage: file-version.py [--string <name>] <executable>", file=sys.stderr)
        return 2
    try:
        value = read(path)
    except (OSError, pefile.PEFormatError) as error:
        print(f"file-version: {path}: {error}", file=sys.stderr)
        return 1
    if not value:
        print(f"file-version: {path} has {what}", file=sys.stderr)
        return 1
    print(value)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Writes the program's own icon as an .ico file, for the installer's shortcut
and its Add/Remove Programs entry.

    extract-icon.py <Tarnwick.exe> <out.ico>

The icon is taken from the executable rather than from the source images, so
the Start menu shows exactly what Explorer shows for the file: the icon group
with the lowest id (Explorer's choice), every image in it, in its order.
"""

import struct
import sys

import pefile

RT_ICON, RT_GROUP_ICON = 3, 14
GROUP_HEADER = struct.Struct("<HHH")          # reserved, type (1: icon), count
GROUP_ENTRY = struct.Struct("<BBBBHHIH")      # w, h, colours, reserved, planes, bits, size, id
FILE_ENTRY = struct.Struct("<BBBBHHII")       # the same, with the image's offset in the file instead of the id


def resources_of_type(pe, type_id):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == type_id:
            return {item.id: item for item in entry.directory.entries if item.id is not None}
    return {}


def resource_bytes(pe, item):
    data = item.directory.entries[0].data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def icon_file(exe_path):
    pe = pefile.PE(exe_path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        raise ValueError(f"{exe_path}: no resources")
    groups = resources_of_type(pe, RT_GROUP_ICON)
    images = resources_of_type(pe, RT_ICON)
    if not groups:
        raise ValueError(f"{exe_path}: no icon group")
    group = resource_bytes(pe, groups[min(groups)])
    reserved, kind, count = GROUP_HEADER.unpack_from(group)
    if reserved != 0 or kind != 1 or count == 0 or len(group) < GROUP_HEADER.size + count * GROUP_ENTRY.size:
        raise ValueError(f"{exe_path}: icon group {min(groups)} is malformed")

    entries, blobs = [], []
    offset = GROUP_HEADER.size + count * FILE_ENTRY.size
    for index in range(count):
        w, h, colours, res, planes, bits, size, image_id = GROUP_ENTRY.unpack_from(
            group, GROUP_HEADER.size + index * GROUP_ENTRY.size)
        if image_id not in images:
            raise ValueError(f"{exe_path}: icon group names image {image_id}, which is missing")
        blob = resource_bytes(pe, images[image_id])
        if len(blob) != size:
            raise ValueError(f"{exe_path}: icon image {image_id} is {len(blob)} bytes, its group says {size}")
        entries.append(FILE_ENTRY.pack(w, h, colours, res, planes, bits, size, offset))
        blobs.append(blob)
        offset += size
    return GROUP_HEADER.pack(0, 1, count) + b"".join(entries) + b"".join(blobs)


def main(argv):
    if len(argv) != 3:
        print("usage: extract-icon.py <program.exe> <out.ico>", file=sys.stderr)
        return 2
    try:
        data = icon_file(argv[1])
    except (OSError, ValueError, pefile.PEFormatError) as error:
        print(f"extract-icon: {error}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Packs a loader image for the program to carry: LZNT1, the format Windows'
own RtlDecompressBuffer (COMPRESSION_FORMAT_LZNT1) expands, as Microsoft
documents it in [MS-XCA]. Wine's ntdll reads this format too; it has no other.

    pack_image.py --image FILE --blob OUT [--source OUT.cpp [--incbin]] [--fixture]

--blob writes the packed bytes. --source writes the C++ definition of
EmbeddedLoaderImage() (webview2/webviewloader/embedded_image.h) over them:
a byte array, or with --incbin the GNU assembler's .incbin of the blob (fast
for the test builds' images of megabytes). --fixture writes OUT.record for the
tests: FILE's size, its digest (16 hex digits) and its size in memory (0 when
it is no PE image), separated by spaces.

Every packing is expanded again by a decoder of ours before anything is
written; a mismatch stops the build.
"""
import argparse
import os
import struct
import sys

CHUNK = 4096
SIGNATURE = 0x3000  # bits 12-14 of every chunk header
COMPRESSED = 0x8000
MIN_MATCH = 3
MAX_CANDIDATES = 48
# A whole chunk that packs to more than this share of its size is stored as it
# is. Such chunks (most of them code) save the least and cost Wine's
# decompressor the most time per byte they save; stored, they are a copy.
# Measured on the 194,912-byte loader under Wine: at 0.6 it packs to 156,347
# bytes and loads from memory in 0.48 ms; at 0.8 to 123,068 bytes in 0.82 ms
# (1.0 saves only 1.3 KB more). A third of a millisecond at start buys 33 KB
# of every download.
STORE_ABOVE = 0.8


def split_bits(pos):
    """Bits of a back-reference token that hold the offset and the length, for
    a token at `pos` bytes into its chunk: the offset field widens as the
    chunk's output grows."""
    offset_bits = 4
    i = pos - 1
    while i >= 0x10:
        offset_bits += 1
        i >>= 1
    return offset_bits, 16 - offset_bits


def match_length(data, q, p, limit):
    """Longest L <= limit with data[q:q+L] == data[p:p+L]. A source that runs
    into the bytes being written is what the decoder repeats byte by byte,
    which the plain comparison of the input already describes."""
    if data[q:q + limit] == data[p:p + limit]:
        return limit
    lo, hi = 0, limit  # data[q:q+lo] matches, data[q:q+hi] does not
    step = 8
    while lo + step < hi and data[q:q + lo + step] == data[p:p + lo + step]:
        lo += step
        step *= 2
    hi = min(hi, lo + step)
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if data[q:q + mid] == data[p:p + mid]:
            lo = mid
        else:
            hi = mid
    return lo


def best_match(chunk, p, heads):
    n = len(chunk)
    if p + MIN_MATCH > n:
        return 0, 0
    _, length_bits = split_bits(p)
    limit = min((1 << length_bits) - 1 + MIN_MATCH, n - p)
    best_len, best_off = 0, 0
    for q in reversed(heads.get(chunk[p:p + MIN_MATCH], ())[-MAX_CANDIDATES:]):
        if chunk[q + best_len:q + best_len + 1] != chunk[p + best_len:p + best_len + 1]:
            continue
        length = match_length(chunk, q, p, limit)
        if length > best_len:
            best_len, best_off = length, p - q
            if length == limit:
                break
    return (best_len, best_off) if best_len >= MIN_MATCH else (0, 0)


def compress_chunk(chunk):
    """The body of one compressed chunk: flag bytes, each followed by up to
    eight items, a literal byte (flag bit 0) or a 16-bit back-reference
    (flag bit 1), least significant flag bit first."""
    heads = {}
    out = bytearray()
    items = []

    def add(pos):
        heads.setdefault(chunk[pos:pos + MIN_MATCH], []).append(pos)

    def flush():
        flags = 0
        body = bytearray()
        for i, item in enumerate(items):
            if isinstance(item, int):
                body.append(item)
            else:
                flags |= 1 << i
                body += item
        out.append(flags)
        out.extend(body)
        items.clear()

    p = 0
    n = len(chunk)
    while p < n:
        length, offset = best_match(chunk, p, heads)
        if length:
            # One step of lazy matching: a longer match at the next byte wins
            # over this one.
            add(p)
            next_length, _ = best_match(chunk, p + 1, heads)
            if next_length > length:
                items.append(chunk[p])
                p += 1
                if len(items) == 8:
                    flush()
                continue
            offset_bits, length_bits = split_bits(p)
            token = ((offset - 1) << length_bits) | (length - MIN_MATCH)
            items.append(token.to_bytes(2, "little"))
            for k in range(p + 1, p + length):
                add(k)
            p += length
        else:
            items.append(chunk[p])
            add(p)
            p += 1
        if len(items) == 8:
            flush()
    if items:
        flush()
    return bytes(out)


def compress(data, store_above):
    out = bytearray()
    for start in range(0, len(data), CHUNK):
        chunk = data[start:start + CHUNK]
        body = compress_chunk(chunk)
        if len(chunk) == CHUNK and len(body) > store_above * CHUNK:
            # Stored: a whole chunk as it is.
            out += (SIGNATURE | (CHUNK - 1)).to_bytes(2, "little") + chunk
        else:
            # A short last chunk that does not shrink stays in the compressed
            # form (all literals) that every decoder reads.
            out += (COMPRESSED | SIGNATURE | (len(body) - 1)).to_bytes(2, "little") + body
    out += b"\0\0"  # end of the stream
    return bytes(out)


def decompress(blob):
    """Our own reading of the format, for the round-trip check."""
    out = bytearray()
    i = 0
    while i + 2 <= len(blob):
        header = int.from_bytes(blob[i:i + 2], "little")
        i += 2
        if header == 0:
            break
        if header & 0x7000 != SIGNATURE:
            raise ValueError(f"chunk header {header:#06x} at {i - 2}: bad signature")
        size = (header & 0xFFF) + 1
        body = blob[i:i + size]
        if len(body) != size:
            raise ValueError(f"chunk at {i - 2} runs past the end")
        i += size
        if not header & COMPRESSED:
            out += body
            continue
        chunk = bytearray()
        j = 0
        while j < len(body):
            flags = body[j]
            j += 1
            for bit in range(8):
                if j >= len(body):
                    break
                if not flags & (1 << bit):
                    chunk.append(body[j])
                    j += 1
                    continue
                token = int.from_bytes(body[j:j + 2], "little")
                j += 2
                offset_bits, length_bits = split_bits(len(chunk))
                offset = (token >> length_bits) + 1
                length = (token & ((1 << length_bits) - 1)) + MIN_MATCH
                if offset > len(chunk):
                    raise ValueError("a back-reference before the chunk's start")
                for _ in range(length):
                    chunk.append(chunk[-offset])
        if len(chunk) > CHUNK:
            raise ValueError("a chunk expands beyond 4096 bytes")
        out += chunk
    return bytes(out)


def digest(data):
    """ImageDigest (webview2/webviewloader/image_digest.h): FNV-1a over
    little-endian 64-bit words, the last one padded with zeros, then over the
    length."""
    mask = (1 << 64) - 1
    h = 0xCBF29CE484222325
    prime = 0x100000001B3
    padded = data + b"\0" * (-len(data) % 8)
    for (word,) in struct.iter_unpack("<Q", padded):
        h = ((h ^ word) * prime) & mask
    return ((h ^ len(data)) * prime) & mask


def mapped_size(data):
    """The SizeOfImage of a PE32+ image, or 0 for anything else."""
    try:
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
            return 0
        if struct.unpack_from("<H", data, pe + 24)[0] != 0x20B:
            return 0
        return struct.unpack_from("<I", data, pe + 24 + 56)[0]
    except struct.error:
        return 0


def write_if_changed(path, data):
    """Writes `data` unless the file holds it already; either way the file is
    then newer than what it was made from, so the build does not run the
    packer again for it."""
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                os.utime(path)
                return
    with open(path, "wb") as f:
        f.write(data)


def source_text(args, blob, size, image_digest, in_memory):
    head = f"""// Generated by webview2/webviewloader/pack_image.py from
// {os.path.basename(args.image)}: {size} bytes, digest {image_digest:016x}, packed to {len(blob)}. Do not edit.
#include "webview2/webviewloader/embedded_image.h"

"""
    if args.incbin:
        blob_path = os.path.abspath(args.blob).replace("\\", "/")
        return head + f"""asm(".section .rdata,\\"dr\\"\\n"
    ".balign 16\\n"
    "tarnwick_packed_loader_image:\\n"
    ".incbin \\"{blob_path}\\"\\n"
    "tarnwick_packed_loader_image_end:\\n"
    ".text\\n");

extern "C" const std::uint8_t tarnwick_packed_loader_image[];
extern "C" const std::uint8_t tarnwick_packed_loader_image_end[];

namespace webview2::webviewloader {{

PackedImage EmbeddedLoaderImage() noexcept {{
  return {{{{tarnwick_packed_loader_image, tarnwick_packed_loader_image_end}}, {size}u, 0x{image_digest:016x}u, {in_memory}u}};
}}

}}  // namespace webview2::webviewloader
"""
    rows = []
    for start in range(0, len(blob), 24):
        rows.append("".join(f"0x{b:02x}," for b in blob[start:start + 24]))
    body = "\n".join(rows)
    return head + f"""namespace webview2::webviewloader {{
namespace {{
alignas(16) const std::uint8_t kPacked[{len(blob)}] = {{
{body}
}};
}}  // namespace

PackedImage EmbeddedLoaderImage() noexcept {{ return {{kPacked, {size}u, 0x{image_digest:016x}u, {in_memory}u}}; }}

}}  // namespace webview2::webviewloader
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--image", required=True)
    parser.add_argument("--blob", required=True)
    parser.add_argument("--source")
    parser.add_argument("--incbin", action="store_true")
    parser.add_argument("--fixture", action="store_true")
    parser.add_argument("--store-above", type=float, default=STORE_ABOVE)
    args = parser.parse_args()
    with open(args.image, "rb") as f:
        data = f.read()
    if len(data) >= 1 << 32:
        sys.exit(f"pack_image.py: {args.image} is too large ({len(data)} bytes)")
    blob = compress(data, args.store_above)
    try:
        same = decompress(blob) == data
    except ValueError as e:
        sys.exit(f"pack_image.py: the packing of {args.image} does not read back: {e}")
    if not same:
        sys.exit(f"pack_image.py: the packing of {args.image} reads back as other bytes")
    image_digest = digest(data)
    write_if_changed(args.blob, blob)
    if args.fixture:
        write_if_changed(args.blob + ".record", f"{len(data)} {image_digest:016x} {mapped_size(data)}\n".encode())
    if args.source:
        write_if_changed(args.source, source_text(args, blob, len(data), image_digest, mapped_size(data)).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())

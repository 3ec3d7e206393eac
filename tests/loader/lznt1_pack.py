#!/usr/bin/python3
"""Packs a file in LZNT1, the format Windows' own RtlDecompressBuffer
(COMPRESSION_FORMAT_LZNT1) expands, as Microsoft documents it in [MS-XCA],
the way the program carried its loader image before it carried a deflate
stream: whole 4 KB chunks that pack to more than 80 % of their size stored
as they are. Test code: the loader benchmark's floor, the system's own
decompressor expanding the same image.

    lznt1_pack.py IMAGE OUT
"""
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


def main(argv):
    with open(argv[1], "rb") as f:
        data = f.read()
    blob = compress(data, STORE_ABOVE)
    if decompress(blob) != data:
        sys.exit(f"lznt1_pack.py: the packing of {argv[1]} reads back as other bytes")
    with open(argv[2], "wb") as f:
        f.write(blob)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

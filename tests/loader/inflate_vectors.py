#!/usr/bin/python3
"""Writes raw deflate streams made by Python's zlib, for the inflate's tests
and the fuzzer's seeds. Deterministic: the same files every build.

    inflate_vectors.py OUTDIR [IMAGE]
        OUTDIR/NAME.bin (the bytes), OUTDIR/NAME.deflate (their stream) and
        OUTDIR/cases.txt (one NAME a line). IMAGE, when given, is packed as
        pack_image.py packs the program's loader image.
    inflate_vectors.py --corpus OUTDIR [IMAGE]
        OUTDIR/NAME: the expanded size (4 bytes, little-endian), then the
        stream, as the fuzz target reads its input; OUTDIR/NAME_zlibs_size:
        the same stream with the flag that takes the size zlib reads.
"""
import os
import random
import sys
import zlib


def deflate(data, level=9, wbits=-15, mem_level=9, strategy=zlib.Z_DEFAULT_STRATEGY, flush_every=0):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, mem_level, strategy)
    if not flush_every:
        return c.compress(data) + c.flush()
    out = b""
    for at in range(0, len(data), flush_every):
        # A sync flush ends the block and adds an empty stored one, which
        # leaves the stream on a byte boundary.
        out += c.compress(data[at:at + flush_every]) + c.flush(zlib.Z_SYNC_FLUSH)
    return out + c.flush()


def cases(image):
    rng = random.Random(20270101)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(300)]
    text = b" ".join(rng.choice(words) for _ in range(12000))[:50000]
    noise = bytes(rng.getrandbits(8) for _ in range(20000))
    long_text = b" ".join(rng.choice(words) for _ in range(70000))[:300000]
    yield "empty", b"", {}
    yield "one_byte", b"T", {}
    for level in (0, 1, 6, 9):
        yield f"words_level_{level}", text, {"level": level}
    yield "words_fixed_codes", text, {"strategy": zlib.Z_FIXED}
    yield "words_huffman_only", text, {"strategy": zlib.Z_HUFFMAN_ONLY}
    yield "words_runs_only", text, {"strategy": zlib.Z_RLE}
    yield "words_sync_flushes", text, {"flush_every": 999}
    yield "words_small_window", text, {"wbits": -9, "mem_level": 1}
    yield "many_blocks", long_text, {}
    yield "zeros", bytes(100000), {}
    yield "noise", noise, {}
    yield "noise_stored", noise, {"level": 0}
    yield "noise_then_again", noise[:16000] + noise[:16000], {}
    if image:
        with open(image, "rb") as f:
            yield "loader_image", f.read(), {}


def main(argv):
    corpus = argv[1:2] == ["--corpus"]
    if corpus:
        argv = argv[1:]
    outdir = argv[1]
    image = argv[2] if len(argv) > 2 else None
    os.makedirs(outdir, exist_ok=True)
    names = []
    for name, data, options in cases(image):
        stream = deflate(data, **options)
        if zlib.decompress(stream, -15) != data:
            sys.exit(f"inflate_vectors.py: {name} does not read back")
        names.append(name)
        if corpus:
            with open(os.path.join(outdir, name), "wb") as f:
                f.write(len(data).to_bytes(4, "little") + stream)
            # The same stream once more, told to take the size zlib reads.
            with open(os.path.join(outdir, name + "_zlibs_size"), "wb") as f:
                f.write((1 << 31).to_bytes(4, "little") + stream)
            continue
        with open(os.path.join(outdir, name + ".bin"), "wb") as f:
            f.write(data)
        with open(os.path.join(outdir, name + ".deflate"), "wb") as f:
            f.write(stream)
    if not corpus:
        with open(os.path.join(outdir, "cases.txt"), "w", encoding="ascii") as f:
            f.write("".join(name + "\n" for name in names))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

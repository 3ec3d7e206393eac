#!/usr/bin/python3
"""Writes the packed-image fixtures of the loader tests into OUTDIR: for each
NAME, NAME.bin (the bytes), NAME.deflate (packed by pack_image.py) and
NAME.deflate.record (size, digest, size in memory). The bytes are chosen to
reach every kind of block as zlib writes them: fixed codes (one byte), stored
blocks (noise), dynamic codes (text), long copies (zeros). Deterministic: the
same files every build.

    packed_fixtures.py OUTDIR
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "webview2", "webviewloader"))
import pack_image  # noqa: E402


def fixtures():
    rng = random.Random(20261216)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(300)]
    text = b" ".join(rng.choice(words) for _ in range(12000))[:50000]
    noise = bytes(rng.getrandbits(8) for _ in range(3 * 4096 + 100))
    return {
        "one_byte": b"T",
        "one_chunk": text[:4096],
        "one_chunk_and_a_byte": text[:4097],
        "zeros": bytes(20000),
        "noise": noise,
        "words": text,
    }


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, data in fixtures().items():
        blob = pack_image.compress(data)
        if pack_image.decompress(blob) != data:
            sys.exit(f"packed_fixtures.py: {name} does not read back")
        base = os.path.join(outdir, name)
        pack_image.write_if_changed(base + ".bin", data)
        pack_image.write_if_changed(base + ".deflate", blob)
        record = f"{len(data)} {pack_image.digest(data):016x} {pack_image.mapped_size(data)}\n"
        pack_image.write_if_changed(base + ".deflate.record", record.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

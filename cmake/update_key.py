#!/usr/bin/python3
"""Reads a PEM file holding an ECDSA P-256 public key (SubjectPublicKeyInfo,
as `openssl ec -pubout` writes it) and prints its point as 128 hexadecimal
digits (X then Y, 32 bytes each): the key the program is built with to check
update records. Any other key or file stops the build with a message."""
import base64
import sys

# SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (uncompressed point) }
P256_SPKI_PREFIX = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d030107034200")


def point_of(pem_text):
    lines = [line.strip() for line in pem_text.strip().splitlines()]
    if not lines or lines[0] != "-----BEGIN PUBLIC KEY-----" or lines[-1] != "-----END PUBLIC KEY-----":
        raise ValueError("not a PEM public key (BEGIN PUBLIC KEY)")
    der = base64.b64decode("".join(lines[1:-1]), validate=True)
    if len(der) != len(P256_SPKI_PREFIX) + 65 or not der.startswith(P256_SPKI_PREFIX):
        raise ValueError("not an ECDSA P-256 public key")
    point = der[len(P256_SPKI_PREFIX):]
    if point[0] != 0x04:
        raise ValueError("the key's point is not in uncompressed form")
    return point[1:]


def main():
    try:
        with open(sys.argv[1], encoding="ascii") as f:
            print(point_of(f.read()).hex())
    except (OSError, ValueError, UnicodeDecodeError) as error:
        print(f"{sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

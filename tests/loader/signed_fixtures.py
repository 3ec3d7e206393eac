#!/usr/bin/python3
"""Writes the files the signer-check tests put beside a program:

    signed_fixtures.py MICROSOFT_LOADER FAKE_LOADER OUT_DIR

microsoft.dll            Microsoft's loader as the package has it
microsoft_unsigned.dll   the same with its signature taken out
microsoft_changed.dll    the same, signed, with one byte of its code changed
microsoft_resigned.dll   its signature replaced by one of a certificate made
                         here that names itself Microsoft Corporation
fake_unsigned.dll        the tests' stand-in loader, unsigned as built
fake_resigned.dll        the stand-in signed by that certificate
test_signer.cer          that certificate (DER), for a test that trusts it

The certificate and its key are made for the build and thrown away.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def run(*command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit(f"signed_fixtures.py: {' '.join(command)} failed:\n{result.stdout}")


def main():
    microsoft, fake, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "3650",
            "-subj", "/C=US/ST=Washington/L=Redmond/O=Microsoft Corporation/CN=Microsoft Corporation",
            "-addext", "extendedKeyUsage=codeSigning")
        run("openssl", "x509", "-in", cert, "-outform", "DER", "-out", os.path.join(out, "test_signer.cer"))

        def sign(source, target):
            if os.path.exists(target):
                os.remove(target)
            run("osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-in", source, "-out", target)

        shutil.copyfile(microsoft, os.path.join(out, "microsoft.dll"))
        unsigned = os.path.join(out, "microsoft_unsigned.dll")
        if os.path.exists(unsigned):
            os.remove(unsigned)
        run("osslsigncode", "remove-signature", "-in", microsoft, "-out", unsigned)
        sign(unsigned, os.path.join(out, "microsoft_resigned.dll"))
        with open(microsoft, "rb") as f:
            changed = bytearray(f.read())
        changed[0x1000] ^= 0x01  # inside .text, which the signature covers
        with open(os.path.join(out, "microsoft_changed.dll"), "wb") as f:
            f.write(changed)
        shutil.copyfile(fake, os.path.join(out, "fake_unsigned.dll"))
        sign(fake, os.path.join(out, "fake_resigned.dll"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

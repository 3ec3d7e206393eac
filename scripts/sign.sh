#!/usr/bin/env bash
# Signs Windows files (Tarnwick.exe, Tarnwick.msi) in place with osslsigncode,
# Authenticode with SHA-256, when a code-signing certificate is given through
# the environment; says plainly that it did not sign when none is.
#
#   scripts/sign.sh <file>...
#
# Environment (nothing else is read; nothing is written but the files, by way
# of a scratch folder beside each that is removed again):
#   TARNWICK_SIGN_PFX            a PKCS#12 file holding the certificate, its chain and key, or
#   TARNWICK_SIGN_CERT           the certificate (and chain), PEM or DER, together with
#   TARNWICK_SIGN_KEY            its private key, PEM or DER
#   TARNWICK_SIGN_PASSWORD       the password of the PKCS#12 file or of the key (if it has one)
#   TARNWICK_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server, so the signature
#                                outlives the certificate
#
# The password goes to osslsigncode on a pipe, never on a command line (where
# any user's process list shows it) and never into a file or the output.
set +x   # `bash -x sign.sh` would otherwise trace the password
set -euo pipefail

password=${TARNWICK_SIGN_PASSWORD-}
has_password=${TARNWICK_SIGN_PASSWORD+yes}
unset TARNWICK_SIGN_PASSWORD   # not inherited by anything this script starts

if [ $# -eq 0 ]; then
  echo "usage: scripts/sign.sh <file>..." >&2
  exit 2
fi
for file in "$@"; do
  [ -f "$file" ] || { echo "sign: $file: no such file" >&2; exit 1; }
done

pfx=${TARNWICK_SIGN_PFX-} cert=${TARNWICK_SIGN_CERT-} key=${TARNWICK_SIGN_KEY-}
if [ -z "$pfx" ] && [ -z "$cert" ] && [ -z "$key" ]; then
  echo "not signed: no certificate given"
  exit 0
fi

credentials=()
if [ -n "$pfx" ]; then
  if [ -n "$cert" ] || [ -n "$key" ]; then
    echo "sign: give either TARNWICK_SIGN_PFX or TARNWICK_SIGN_CERT with TARNWICK_SIGN_KEY, not both" >&2
    exit 1
  fi
  [ -f "$pfx" ] || { echo "sign: TARNWICK_SIGN_PFX: $pfx: no such file" >&2; exit 1; }
  credentials=(-pkcs12 "$pfx")
else
  [ -n "$cert" ] || { echo "sign: TARNWICK_SIGN_KEY is given without TARNWICK_SIGN_CERT" >&2; exit 1; }
  [ -n "$key" ] || { echo "sign: TARNWICK_SIGN_CERT is given without TARNWICK_SIGN_KEY" >&2; exit 1; }
  [ -f "$cert" ] || { echo "sign: TARNWICK_SIGN_CERT: $cert: no such file" >&2; exit 1; }
  [ -f "$key" ] || { echo "sign: TARNWICK_SIGN_KEY: $key: no such file" >&2; exit 1; }
  credentials=(-certs "$cert" -key "$key")
fi
command -v osslsigncode >/dev/null || { echo "sign: osslsigncode is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }

timestamp=()
[ -n "${TARNWICK_SIGN_TIMESTAMP_URL-}" ] && timestamp=(-ts "$TARNWICK_SIGN_TIMESTAMP_URL")

# Each file is signed into a folder made new for it beside the file (mktemp,
# mode 0700): nothing else can put a file or a link under the names written
# there, and the replacing rename stays on the file's own file system. A name
# made up, or made by mktemp and then deleted for osslsigncode to create
# again, could be taken by another process in between.
scratch=
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT
for file in "$@"; do
  # Signed into a copy that replaces the file only when signing succeeded: a
  # wrong password or an unreachable time-stamp server leaves it as it was.
  scratch=$(mktemp -d "$(dirname "$file")/.signing.XXXXXX")
  signed=$scratch/signed log=$scratch/log
  command=(osslsigncode sign "${credentials[@]}" -h sha256 -n Tarnwick "${timestamp[@]}" -in "$file" -out "$signed")
  if [ -n "$has_password" ]; then
    printf '%s' "$password" | "${command[@]}" -readpass - >"$log" 2>&1 && ok=1 || ok=0
  else
    "${command[@]}" </dev/null >"$log" 2>&1 && ok=1 || ok=0
  fi
  if [ $ok -eq 1 ] && [ -s "$signed" ]; then
    # The signed copy keeps the file's permissions, not the folder's.
    chmod --reference="$file" "$signed"
    mv -f "$signed" "$file"
    rm -rf "$scratch"
    scratch=
    echo "signed: $file"
  else
    echo "sign: $file was not signed, it is unchanged; osslsigncode said:" >&2
    sed 's/^/  /' "$log" >&2
    exit 1
  fi
done

#!/usr/bin/env bash
# Builds Tarnwick's release artefacts in one go:
#
#   build/release/Tarnwick.exe      the program (signed when a certificate is given)
#   build/release/Tarnwick.msi      the per-user installer holding that program (signed likewise)
#   build/release/manifests/        the winget manifests of that package (version, locale, installer)
#   build/release/SHA256SUMS        the SHA-256 of each of them
#
# Signing: see scripts/sign.sh (TARNWICK_SIGN_PFX, or TARNWICK_SIGN_CERT and
# TARNWICK_SIGN_KEY, with TARNWICK_SIGN_PASSWORD; TARNWICK_SIGN_TIMESTAMP_URL).
# Without a certificate everything is built unsigned, and it says so. With
# one, a release without a time-stamp server is refused (its signatures would
# die with the certificate) unless TARNWICK_SIGN_WITHOUT_TIMESTAMP=1 asks for
# it. The signing variables are taken out of the environment at once and
# handed to scripts/sign.sh alone: no build step sees the password or the key.
#
# Versions: the version is project(Tarnwick VERSION ...) in CMakeLists.txt.
# Each release must be newer than the last one this script released, which it
# records in installer/last-release (commit it with the release): a rebuild at
# the same version would install beside the old one as a second product. To
# release again, raise the version in CMakeLists.txt first.
#
# TARNWICK_RELEASE_DIR   where the artefacts go (default build/release). A
#                        folder this script made (it holds its marker file) is
#                        emptied first; any other existing folder that is not
#                        empty is refused, never deleted.
# TARNWICK_RELEASE_RECORD  the record of the last release (default installer/last-release)
# TARNWICK_RELEASE_URL   where the package will be downloaded from, for the manifest
#                        (default https://<application host>/download/<version>/Tarnwick.msi)
# TARNWICK_WINGET_SCHEMAS  the manifest schemas 1.10.0 (default ../shared/winget-schemas/1.10.0
#                        beside the repository's main checkout)
set +x   # a trace would show the signing password
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${TARNWICK_JOBS:-2}

# The signing variables, kept in this shell only: every build step below
# runs without them, and sign_files hands them to scripts/sign.sh alone.
signing_names=(TARNWICK_SIGN_PFX TARNWICK_SIGN_CERT TARNWICK_SIGN_KEY TARNWICK_SIGN_PASSWORD
               TARNWICK_SIGN_TIMESTAMP_URL)
declare -A signing=()
for name in "${signing_names[@]}"; do
  [ -n "${!name+set}" ] && signing[$name]=${!name}
  unset "$name"
done
sign_files() (
  # Exported in this subshell only, never put on a command line.
  for name in "${!signing[@]}"; do export "$name=${signing[$name]}"; done
  bash scripts/sign.sh "$@"
)

certificate_given=
for name in TARNWICK_SIGN_PFX TARNWICK_SIGN_CERT TARNWICK_SIGN_KEY; do
  [ -n "${signing[$name]-}" ] && certificate_given=yes
done
if [ -n "$certificate_given" ] && [ -z "${signing[TARNWICK_SIGN_TIMESTAMP_URL]-}" ] &&
   [ "${TARNWICK_SIGN_WITHOUT_TIMESTAMP-}" != 1 ]; then
  echo "release: no time-stamp server: signatures would stop being valid when the certificate expires;" \
       "set TARNWICK_SIGN_TIMESTAMP_URL, or TARNWICK_SIGN_WITHOUT_TIMESTAMP=1 to sign without one" >&2
  exit 1
fi

out=${TARNWICK_RELEASE_DIR:-$root/build/release}
marker=.made-by-tarnwick-release
if [ -e "$out" ] && [ ! -f "$out/$marker" ] && [ -n "$(ls -A "$out" 2>/dev/null || echo unreadable)" ]; then
  echo "release: $out exists and was not made by scripts/release.sh; it is left alone." \
       "Remove it yourself or set TARNWICK_RELEASE_DIR to another folder" >&2
  exit 1
fi

record=${TARNWICK_RELEASE_RECORD:-$root/installer/last-release}

bash scripts/setup.sh || exit 1

echo "== release: build Tarnwick.exe"
build=$root/build/windows
if ! cmake --preset windows >"$root/build/release.build.log" 2>&1; then
  tail -n 40 "$root/build/release.build.log"
  echo "release: configuring the build failed (log: build/release.build.log)" >&2
  exit 1
fi
version=$(cat "$build/installer/version.txt")
app_host=$(sed -n 's/^TARNWICK_APP_HOST:STRING=//p' "$build/CMakeCache.txt")

# Newer than the last release, number by number.
if [ -f "$record" ]; then
  last=$(tr -d '[:space:]' <"$record")
  if ! [[ $last =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "release: $record holds '$last', not a version major.minor.build" >&2
    exit 1
  fi
  IFS=. read -r -a now_parts <<<"$version"
  IFS=. read -r -a last_parts <<<"$last"
  newer=
  for i in 0 1 2; do
    if [ "${now_parts[$i]}" -gt "${last_parts[$i]}" ]; then newer=yes; break; fi
    if [ "${now_parts[$i]}" -lt "${last_parts[$i]}" ]; then break; fi
  done
  if [ -z "$newer" ]; then
    echo "release: version $version is not newer than the last release, $last ($record);" \
         "raise project(Tarnwick VERSION ...) in CMakeLists.txt" >&2
    exit 1
  fi
fi

if ! cmake --build --preset windows -j "$jobs" --target Tarnwick >>"$root/build/release.build.log" 2>&1; then
  tail -n 40 "$root/build/release.build.log"
  echo "release: the build failed (log: build/release.build.log)" >&2
  exit 1
fi

# Only a folder with the marker is emptied; an empty one is taken over.
[ -f "$out/$marker" ] && rm -rf "$out"
mkdir -p "$out/manifests"
: >"$out/$marker"

# The program is signed before it is packed, so the installed file carries
# its own signature, and the package is signed after it is built.
cp "$build/bin/Tarnwick.exe" "$out/Tarnwick.exe"
echo "== release: sign Tarnwick.exe"
sign_files "$out/Tarnwick.exe"
echo "== release: build Tarnwick.msi $version"
bash installer/build-msi.sh "$version" "$out/Tarnwick.exe" "$out/Tarnwick.msi"
echo "== release: sign Tarnwick.msi"
sign_files "$out/Tarnwick.msi"

echo "== release: winget manifests"
url=${TARNWICK_RELEASE_URL:-https://$app_host/download/$version/Tarnwick.msi}
/usr/bin/python3 installer/winget.py write --msi "$out/Tarnwick.msi" --version "$version" \
    --installer-url "$url" --out "$out/manifests" >/dev/null
common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo "$root/.git")
schemas=${TARNWICK_WINGET_SCHEMAS:-$(dirname "$common")/../shared/winget-schemas/1.10.0}
if [ -d "$schemas" ]; then
  /usr/bin/python3 installer/winget.py check --schemas "$schemas" "$out"/manifests/*.yaml
else
  echo "manifests not validated: no schemas at $schemas (set TARNWICK_WINGET_SCHEMAS)"
fi

(cd "$out" && sha256sum Tarnwick.exe Tarnwick.msi manifests/*.yaml >SHA256SUMS)
printf '%s\n' "$version" >"$record"
echo "== release: $out"
echo "release: $version recorded in $record as the last release; commit it with the release"
(cd "$out" && ls -l Tarnwick.exe Tarnwick.msi && cat SHA256SUMS)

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
# Without a certificate everything is built unsigned, and it says so.
#
# TARNWICK_RELEASE_DIR   where the artefacts go (default build/release; emptied first)
# TARNWICK_RELEASE_URL   where the package will be downloaded from, for the manifest
#                        (default https://<application host>/download/<version>/Tarnwick.msi)
# TARNWICK_WINGET_SCHEMAS  the manifest schemas 1.10.0 (default ../shared/winget-schemas/1.10.0
#                        beside the repository's main checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${TARNWICK_JOBS:-2}

bash scripts/setup.sh || exit 1

echo "== release: build Tarnwick.exe"
build=$root/build/windows
if ! { cmake --preset windows && cmake --build --preset windows -j "$jobs" --target Tarnwick; } \
    >"$root/build/release.build.log" 2>&1; then
  tail -n 40 "$root/build/release.build.log"
  echo "release: the build failed (log: build/release.build.log)" >&2
  exit 1
fi
version=$(cat "$build/installer/version.txt")
app_host=$(sed -n 's/^TARNWICK_APP_HOST:STRING=//p' "$build/CMakeCache.txt")

out=${TARNWICK_RELEASE_DIR:-$root/build/release}
rm -rf "$out"
mkdir -p "$out/manifests"

# The program is signed before it is packed, so the installed file carries
# its own signature, and the package is signed after it is built.
cp "$build/bin/Tarnwick.exe" "$out/Tarnwick.exe"
echo "== release: sign Tarnwick.exe"
bash scripts/sign.sh "$out/Tarnwick.exe"
echo "== release: build Tarnwick.msi $version"
bash installer/build-msi.sh "$version" "$out/Tarnwick.exe" "$out/Tarnwick.msi"
echo "== release: sign Tarnwick.msi"
bash scripts/sign.sh "$out/Tarnwick.msi"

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
echo "== release: $out"
(cd "$out" && ls -l Tarnwick.exe Tarnwick.msi && cat SHA256SUMS)

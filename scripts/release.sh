#!/usr/bin/env bash
# Builds Tarnwick's release artefacts in one go:
#
#   build/release/Tarnwick.exe      the program (signed when a certificate is given)
#   build/release/Tarnwick.msi      the per-user installer holding that program (signed likewise)
#   build/release/manifests/        the winget manifests of that package (version, locale, installer)
#   build/release/SHA256SUMS        the SHA-256 of each of them
#
# Everything is built, signed, packed and summed in a folder of the release's
# own (mktemp -d: new, mode 0700, so no other user can change a file in it),
# configured afresh with every build-time setting given on the command line;
# the ordinary build folder (build/windows) is never read. The program packed
# into the package is checked to be, byte for byte, the program signed
# (installer/build-msi.sh reads the package back before it is signed), and
# the results are moved to the output folder only at the end.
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
# The build-time settings of a release (each passed to the fresh configure;
# unset, the default written in the source, never a cache's value):
# TARNWICK_APP_HOST, TARNWICK_SIGNIN_HOST   the hosts built in (printed)
# TARNWICK_APP_USER_MODEL_ID                the application id, the shortcut's too
# TARNWICK_UPDATE_URL, TARNWICK_UPDATE_PUBLIC_KEY, TARNWICK_UPDATE_SIGNER
#                                           the update settings built in (README, "Staying current")
#
# Update record: with TARNWICK_UPDATE_SIGNING_KEY (a PEM file holding the
# ECDSA P-256 private key whose public half is TARNWICK_UPDATE_PUBLIC_KEY),
# the release also has update.json (the signed package's version, address,
# SHA-256 and size) and update.json.sig (`openssl dgst -sha256 -sign`), the two
# files to host beside each other. The key's path is taken out of the
# environment at once, like the code-signing variables, and handed to the one
# openssl call that signs. Refused before anything is built: a key whose
# public half is not the one built in (a release that could never update) and
# the tests' own throwaway key.
# TARNWICK_WEBVIEW2_PACKAGE_DIR, TARNWICK_WEBVIEW2_LOADER_DLL,
# TARNWICK_NLOHMANN_JSON_DIR                where the inputs come from (README, "Build-time settings")
#
# TARNWICK_RELEASE_DIR   where the artefacts go (default build/release). It
#                        must be missing, or a folder of the user's that no one
#                        else can write to and that is empty or holds this
#                        script's marker file (a folder of an earlier release,
#                        emptied at the end); anything else is refused, never
#                        deleted.
# TARNWICK_RELEASE_RECORD  the record of the last release (default installer/last-release)
# TARNWICK_RELEASE_URL   where the package will be downloaded from, for the manifest
#                        (default https://<application host>/download/<version>/Tarnwick.msi)
# TARNWICK_WINGET_SCHEMAS  the manifest schemas 1.10.0 (default ../shared/winget-schemas/1.10.0
#                        beside the repository's main checkout)
# TARNWICK_JOBS          parallel build jobs (default 2)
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

# The update record's signing key, likewise kept in this shell only.
update_signing_key=${TARNWICK_UPDATE_SIGNING_KEY-}
unset TARNWICK_UPDATE_SIGNING_KEY
# An ECDSA P-256 public key's point (128 hex digits), from a PEM public key.
key_point() { /usr/bin/python3 "$root/cmake/update_key.py" "$1"; }
# The point of the private key's public half.
signing_point() (
  public=$(mktemp)
  trap 'rm -f "$public"' EXIT
  openssl pkey -in "$update_signing_key" -pubout -out "$public" 2>/dev/null || exit 1
  key_point "$public"
)
if [ -n "$update_signing_key" ]; then
  [ -f "$update_signing_key" ] || { echo "release: TARNWICK_UPDATE_SIGNING_KEY is not a file" >&2; exit 1; }
  update_point=$(signing_point) ||
    { echo "release: TARNWICK_UPDATE_SIGNING_KEY is not an ECDSA P-256 private key that openssl can read" >&2; exit 1; }
  tests_point=$(openssl pkey -in "$root/tests/shell/updates/keys/tests-own-update-key.pem" -pubout 2>/dev/null |
                /usr/bin/python3 "$root/cmake/update_key.py" /dev/stdin)
  if [ "$update_point" = "$tests_point" ]; then
    echo "release: TARNWICK_UPDATE_SIGNING_KEY is the tests' own throwaway key, which anyone can read;" \
         "sign releases with the company's own key" >&2
    exit 1
  fi
  if [ -z "${TARNWICK_UPDATE_PUBLIC_KEY-}" ]; then
    echo "release: TARNWICK_UPDATE_SIGNING_KEY is given but no TARNWICK_UPDATE_PUBLIC_KEY: the program would" \
         "have no key to check the record with, and updates would be off" >&2
    exit 1
  fi
  built_point=$(key_point "$TARNWICK_UPDATE_PUBLIC_KEY") || exit 1
  if [ "$update_point" != "$built_point" ]; then
    echo "release: TARNWICK_UPDATE_SIGNING_KEY's public half is not TARNWICK_UPDATE_PUBLIC_KEY: the program" \
         "built would refuse every record it signs" >&2
    exit 1
  fi
fi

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

# Says why the output folder cannot take the release, or nothing when it can.
# Checked before the build and again just before the results are moved in.
output_refusal() {
  [ -e "$out" ] || [ -L "$out" ] || return 0
  if [ ! -d "$out" ]; then
    echo "$out exists and is not a folder"
  elif [ "$(stat -L -c %u "$out")" != "$(id -u)" ]; then
    echo "$out belongs to $(stat -L -c %U "$out"), not to $(id -un): whoever owns it could change the release in it"
  elif (( 8#$(stat -L -c %a "$out") & 8#022 )); then
    echo "$out can be written by other users (mode $(stat -L -c %a "$out")), who could change the release in it"
  elif [ ! -f "$out/$marker" ] && [ -n "$(ls -A "$out" 2>/dev/null || echo unreadable)" ]; then
    echo "$out is not empty and was not made by scripts/release.sh"
  fi
}
refusal=$(output_refusal)
if [ -n "$refusal" ]; then
  echo "release: $refusal; it is left alone. Remove it yourself or set TARNWICK_RELEASE_DIR to another folder" >&2
  exit 1
fi

record=${TARNWICK_RELEASE_RECORD:-$root/installer/last-release}

# Newer than the last release, number by number, before anything is built.
version=$(sed -n 's/^project(Tarnwick VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "release: no version major.minor.build in project(Tarnwick VERSION ...) of CMakeLists.txt" >&2
  exit 1
fi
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

# A setting's default as the source writes it: set(<name> <value> CACHE ...).
source_default() {
  local value
  value=$(sed -n "s/^set($1 \"\\{0,1\\}\\([^\" ]*\\)\"\\{0,1\\} CACHE .*/\\1/p" "$2")
  [ -n "$value" ] || { echo "release: no default of $1 in $2" >&2; return 1; }
  printf '%s\n' "$value"
}
app_host=${TARNWICK_APP_HOST:-$(source_default TARNWICK_APP_HOST cmake/HostSettings.cmake)}
signin_host=${TARNWICK_SIGNIN_HOST:-$(source_default TARNWICK_SIGNIN_HOST cmake/HostSettings.cmake)}
app_id=${TARNWICK_APP_USER_MODEL_ID:-$(source_default TARNWICK_APP_USER_MODEL_ID cmake/HostSettings.cmake)}
thread_data_bytes=$(source_default TARNWICK_IMAGE_THREAD_DATA_BYTES webview2/webviewloader/thread_data_region.cmake)
settings=(
  -DCMAKE_BUILD_TYPE=MinSizeRel
  "-DTARNWICK_APP_HOST=$app_host"
  "-DTARNWICK_SIGNIN_HOST=$signin_host"
  "-DTARNWICK_APP_USER_MODEL_ID=$app_id"
  -DTARNWICK_BUILD_TESTS=OFF
  -DTARNWICK_SANITIZE=OFF
  -DTARNWICK_FUZZ=OFF
  "-DTARNWICK_IMAGE_THREAD_DATA_BYTES=$thread_data_bytes"
  "-DTARNWICK_WEBVIEW2_PACKAGE_DIR=${TARNWICK_WEBVIEW2_PACKAGE_DIR-}"
  "-DTARNWICK_WEBVIEW2_LOADER_DLL=${TARNWICK_WEBVIEW2_LOADER_DLL-}"
  "-DTARNWICK_NLOHMANN_JSON_DIR=${TARNWICK_NLOHMANN_JSON_DIR-}"
  "-DTARNWICK_UPDATE_PUBLIC_KEY=${TARNWICK_UPDATE_PUBLIC_KEY-}"
  "-DTARNWICK_UPDATE_SIGNER=${TARNWICK_UPDATE_SIGNER-}"
)
# Unset, the record's address follows the app host (its default in the source).
[ -n "${TARNWICK_UPDATE_URL+set}" ] && settings+=("-DTARNWICK_UPDATE_URL=$TARNWICK_UPDATE_URL")

bash scripts/setup.sh || exit 1

# Beside the output folder, so that the results reach it by a rename: a
# release appears there whole or not at all.
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$(dirname "$out")/.tarnwick-release.XXXXXX")
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
build=$work/build stage=$work/release
mkdir -m 700 "$stage"
mkdir "$stage/manifests"
mkdir -p "$root/build"
log=$root/build/release.build.log
: >"$log"
failed() {
  tail -n 40 "$log"
  echo "release: $1 (log: build/release.build.log)" >&2
  exit 1
}

echo "== release: build Tarnwick.exe $version in a fresh build folder"
cmake -S "$root" -B "$build" -G "Unix Makefiles" --toolchain "$root/cmake/toolchain-mingw-w64.cmake" \
      "${settings[@]}" >>"$log" 2>&1 || failed "configuring the build failed"
[ "$(cat "$build/installer/version.txt")" = "$version" ] ||
  failed "the build's version $(cat "$build/installer/version.txt") is not $version"
# What the program was compiled with, read back from the build itself.
built_in() { sed -n "s/^inline constexpr char $1\[\] = \"\(.*\)\";$/\1/p" "$build/generated/tarnwick/build_settings.h"; }
echo "release: hosts built in: app $(built_in kAppHost), sign-in $(built_in kSignInHost)"
cmake --build "$build" -j "$jobs" --target Tarnwick >>"$log" 2>&1 || failed "the build failed"

# The program is signed before it is packed, so the installed file carries
# its own signature, and the package is signed after it is built.
cp "$build/bin/Tarnwick.exe" "$stage/Tarnwick.exe"
echo "== release: sign Tarnwick.exe"
sign_files "$stage/Tarnwick.exe"
signed_program=$(sha256sum "$stage/Tarnwick.exe" | cut -d' ' -f1)
echo "== release: build Tarnwick.msi $version"
bash installer/build-msi.sh --program-sha256 "$signed_program" "$version" "$stage/Tarnwick.exe" "$stage/Tarnwick.msi"
echo "== release: sign Tarnwick.msi"
sign_files "$stage/Tarnwick.msi"

echo "== release: winget manifests"
url=${TARNWICK_RELEASE_URL:-https://$app_host/download/$version/Tarnwick.msi}
/usr/bin/python3 installer/winget.py write --msi "$stage/Tarnwick.msi" --version "$version" \
    --installer-url "$url" --out "$stage/manifests" >/dev/null
common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo "$root/.git")
schemas=${TARNWICK_WINGET_SCHEMAS:-$(dirname "$common")/../shared/winget-schemas/1.10.0}
if [ -d "$schemas" ]; then
  /usr/bin/python3 installer/winget.py check --schemas "$schemas" "$stage"/manifests/*.yaml
else
  echo "manifests not validated: no schemas at $schemas (set TARNWICK_WINGET_SCHEMAS)"
fi

# The update record: the signed package as it will be downloaded, then its
# signature, checked against the key the program was built with.
record_files=()
if [ -n "$update_signing_key" ]; then
  echo "== release: update record"
  built_hex=$(sed -n 's/^inline constexpr std::array<std::uint8_t, 64> kUpdatePublicKey{\(.*\)};$/\1/p' \
                "$build/generated/tarnwick/update_settings.h" | tr -d ' ,' | sed 's/0x//g')
  [ "$built_hex" = "$update_point" ] || failed "the key built into the program is not the signing key's public half"
  case "$url" in
    "https://$app_host/"*) ;;
    *) failed "the package's address $url is not on the app host $app_host: the program would refuse it" ;;
  esac
  size=$(stat -c %s "$stage/Tarnwick.msi")
  digest=$(sha256sum "$stage/Tarnwick.msi" | cut -d' ' -f1)
  printf '{"version": "%s", "url": "%s", "sha256": "%s", "size": %s}' "$version" "$url" "$digest" "$size" \
      >"$stage/update.json"
  openssl dgst -sha256 -sign "$update_signing_key" -out "$stage/update.json.sig" "$stage/update.json" ||
      failed "signing update.json failed"
  public=$work/update-public.pem
  openssl pkey -in "$update_signing_key" -pubout -out "$public"
  openssl dgst -sha256 -verify "$public" -signature "$stage/update.json.sig" "$stage/update.json" >/dev/null ||
      failed "update.json.sig does not verify"
  record_files=(update.json update.json.sig)
else
  echo "no update record: no TARNWICK_UPDATE_SIGNING_KEY given"
fi

(cd "$stage" && sha256sum Tarnwick.exe Tarnwick.msi manifests/*.yaml "${record_files[@]}" >SHA256SUMS)
: >"$stage/$marker"

# The output folder may have changed during the build: judged again. An
# earlier release's folder is replaced, and a missing one made, by one rename
# of the whole release; an empty folder of the user's is filled file by file.
refusal=$(output_refusal)
if [ -n "$refusal" ]; then
  echo "release: $refusal (it changed during the release); nothing was moved there" >&2
  exit 1
fi
[ -f "$out/$marker" ] && rm -rf "$out"
if [ -e "$out" ]; then
  mv "$stage"/* "$stage/$marker" "$out/"
else
  chmod 755 "$stage"
  mv -T "$stage" "$out"
fi
(cd "$out" && sha256sum --check --quiet SHA256SUMS) ||
  { echo "release: the files in $out are not the ones signed" >&2; exit 1; }

printf '%s\n' "$version" >"$record"
echo "== release: $out"
echo "release: $version recorded in $record as the last release; commit it with the release"
(cd "$out" && ls -l Tarnwick.exe Tarnwick.msi "${record_files[@]}" && cat SHA256SUMS)

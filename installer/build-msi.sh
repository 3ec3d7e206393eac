#!/usr/bin/env bash
# Builds Tarnwick.msi from a built (and, for a release, already signed)
# Tarnwick.exe with wixl. The icon of the shortcut and of the Add/Remove
# Programs entry is taken from the executable itself.
#
#   installer/build-msi.sh [--program-sha256 <digest>] <version> <Tarnwick.exe> <out.msi>
#
# <version> is the project's version (CMake's PROJECT_VERSION, the same that
# goes into the executable's version record): three numbers, as Windows
# Installer compares only major.minor.build.
#
# The program is read once, into a folder of this script's own; the package
# is read back (msiextract) and kept only when the program inside is that
# copy byte for byte. With --program-sha256 the copy must also be the program
# the caller means (a release passes the digest of the file it signed), so a
# file changed between the caller's digest and this copy is never packed.
set -euo pipefail

usage="usage: installer/build-msi.sh [--program-sha256 <digest>] <version> <Tarnwick.exe> <out.msi>"
expected=
if [ "${1-}" = --program-sha256 ]; then
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  expected=$2
  shift 2
  if ! [[ $expected =~ ^[0-9a-f]{64}$ ]]; then
    echo "build-msi: '$expected' is not a SHA-256 digest (64 lower-case hexadecimal digits)" >&2
    exit 2
  fi
fi
if [ $# -ne 3 ]; then
  echo "$usage" >&2
  exit 2
fi
version=$1 exe=$2 out=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)

if ! [[ $version =~ ^[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,5}$ ]]; then
  echo "build-msi: version '$version' is not major.minor.build (at most 255.255.65535)" >&2
  exit 1
fi
IFS=. read -r major minor build <<<"$version"
if [ "$major" -gt 255 ] || [ "$minor" -gt 255 ] || [ "$build" -gt 65535 ]; then
  echo "build-msi: version '$version' is beyond Windows Installer's 255.255.65535" >&2
  exit 1
fi
if [ ! -f "$exe" ]; then
  echo "build-msi: $exe: no such file" >&2
  exit 1
fi
for tool in wixl msibuild msiextract; do
  command -v $tool >/dev/null || { echo "build-msi: $tool is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
partial=
trap 'rm -rf "$work"; [ -z "$partial" ] || rm -f "$partial"' EXIT
# wixl looks files up by relative name, from the folder it runs in.
cp "$exe" "$work/Tarnwick.exe"
program=$(sha256sum "$work/Tarnwick.exe" | cut -d' ' -f1)
if [ -n "$expected" ] && [ "$program" != "$expected" ]; then
  echo "build-msi: $exe is not the program expected (SHA-256 $program, expected $expected);" \
       "nothing was packed" >&2
  exit 1
fi
/usr/bin/python3 "$here/extract-icon.py" "$work/Tarnwick.exe" "$work/Tarnwick.ico"

# Written beside the target and moved into place only when complete, so a
# failed build never leaves a half-written package where the last good one was.
# The partial file is made new by mktemp and written over, never a name made
# up or deleted first for wixl to create again.
mkdir -p "$(dirname "$out")"
partial=$(mktemp "$out.partial.XXXXXX")
(cd "$work" && wixl -a x64 -D "Version=$version" -o "$partial" "$here/Tarnwick.wxs")
# wixl records no file version, and Windows Installer treats a file without
# one as data: it compares hashes and dates instead of versions when it
# decides whether to replace it. The version is the program's own, from its
# version record; a versioned file has no hash row.
file_version=$(/usr/bin/python3 "$here/file-version.py" "$work/Tarnwick.exe") \
  || { echo "build-msi: the program's file version cannot be read" >&2; exit 1; }
msibuild "$partial" \
  -q "UPDATE \`File\` SET \`Version\` = '$file_version' WHERE \`File\` = 'TarnwickExe'" \
  -q "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = 'TarnwickExe'" \
  || { echo "build-msi: the file version could not be written into the package" >&2; exit 1; }

# Windows names an unpackaged program's notifications, and groups its taskbar
# button, by the application id the process takes only when a Start-menu
# shortcut carries the same id. wixl cannot write a shortcut's properties, so
# the row is added to the package's MsiShortcutProperty table; the id is the
# one the program was built with, read from its version record.
app_id=$(/usr/bin/python3 "$here/file-version.py" --string AppUserModelID "$work/Tarnwick.exe") \
  || { echo "build-msi: the program's application id cannot be read" >&2; exit 1; }
[[ $app_id =~ ^[A-Za-z0-9]+(\.[A-Za-z0-9]+)+$ ]] \
  || { echo "build-msi: the program's application id '$app_id' is not Company.Product" >&2; exit 1; }
{
  printf 'MsiShortcutProperty\tShortcut_\tPropertyKey\tPropVariantValue\r\ns72\ts72\ts0\ts0\r\n'
  printf 'MsiShortcutProperty\tMsiShortcutProperty\r\n'
  printf 'TarnwickAppUserModelId\tTarnwickShortcut\tSystem.AppUserModel.ID\t%s\r\n' "$app_id"
} >"$work/MsiShortcutProperty.idt"
msibuild "$partial" -i "$work/MsiShortcutProperty.idt" \
  || { echo "build-msi: the shortcut's application id could not be written into the package" >&2; exit 1; }

# The package as written, read back: exactly one Tarnwick.exe, the program read above.
mkdir "$work/packed"
msiextract -C "$work/packed" "$partial" >/dev/null \
  || { echo "build-msi: the package just written cannot be read back" >&2; exit 1; }
mapfile -t packed < <(find "$work/packed" -type f -name Tarnwick.exe)
if [ ${#packed[@]} -ne 1 ]; then
  echo "build-msi: the package holds ${#packed[@]} files named Tarnwick.exe, not one" >&2
  exit 1
fi
packed_sum=$(sha256sum "${packed[0]}" | cut -d' ' -f1)
if [ "$packed_sum" != "$program" ]; then
  echo "build-msi: the program inside the package (SHA-256 $packed_sum) is not the one packed ($program)" >&2
  exit 1
fi
# mktemp made the file for its owner alone; the package is for anyone to read.
chmod 644 "$partial"
mv -f "$partial" "$out"
partial=

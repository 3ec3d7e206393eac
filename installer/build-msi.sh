#!/usr/bin/env bash
# Builds Tarnwick.msi from a built (and, for a release, already signed)
# Tarnwick.exe with wixl. The icon of the shortcut and of the Add/Remove
# Programs entry is taken from the executable itself.
#
#   installer/build-msi.sh <version> <Tarnwick.exe> <out.msi>
#
# <version> is the project's version (CMake's PROJECT_VERSION, the same that
# goes into the executable's version record): three numbers, as Windows
# Installer compares only major.minor.build.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: installer/build-msi.sh <version> <Tarnwick.exe> <out.msi>" >&2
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
for tool in wixl msibuild; do
  command -v $tool >/dev/null || { echo "build-msi: $tool is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl looks files up by relative name, from the folder it runs in.
cp "$exe" "$work/Tarnwick.exe"
/usr/bin/python3 "$here/extract-icon.py" "$work/Tarnwick.exe" "$work/Tarnwick.ico"

# Written beside the target and moved into place only when complete, so a
# failed build never leaves a half-written package where the last good one was.
mkdir -p "$(dirname "$out")"
partial="$out.partial"
rm -f "$partial"
(cd "$work" && wixl -a x64 -D "Version=$version" -o "$partial" "$here/Tarnwick.wxs")
# wixl records no file version, and Windows Installer treats a file without
# one as data: it compares hashes and dates instead of versions when it
# decides whether to replace it. The version is the program's own, from its
# version record; a versioned file has no hash row.
file_version=$(/usr/bin/python3 "$here/file-version.py" "$work/Tarnwick.exe") \
  || { rm -f "$partial"; echo "build-msi: the program's file version cannot be read" >&2; exit 1; }
msibuild "$partial" \
  -q "UPDATE \`File\` SET \`Version\` = '$file_version' WHERE \`File\` = 'TarnwickExe'" \
  -q "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = 'TarnwickExe'" \
  || { rm -f "$partial"; echo "build-msi: the file version could not be written into the package" >&2; exit 1; }
mv -f "$partial" "$out"

#!/usr/bin/env bash
# Installs what building and testing Tarnwick needs on a Debian machine, only
# what is missing, quietly. Safe to run again and again.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev     # native build, sanitizers, libFuzzer
  lld                                         # links the loader's native-TLS test DLLs
  mingw-w64 g++-mingw-w64-x86-64-posix        # the Windows cross build
  wine wine64 xvfb x11-utils x11-apps xauth   # running and testing it
  imagemagick                                 # screenshots as PNG
  xdotool                                     # real keyboard and mouse input for the window tests
  libx11-6                                    # the tests' X client (root_messages.py, by ctypes)
  googletest nlohmann-json3-dev               # test framework and JSON
  python3 python3-pefile                      # reading the built executable
  librsvg2-bin                                # icon rendering script
  unicode-data                                # checks the generated case table
  chromium                                    # runs the bridge's reply scripts in a real page,
                                              # and is the browser of the Chromium-backed stand-in
  wixl msitools                               # builds and reads the Windows Installer package
  osslsigncode openssl                        # signs it; test certificates and the stand-in site's
  python3-jsonschema python3-yaml             # checks the package-manager manifests
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]}; run as root or install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The .NET SDK restores Microsoft's WebView2 loader package for the build.
if ! command -v dotnet >/dev/null 2>&1; then
  echo "setup: the .NET SDK (dotnet) is needed to restore the WebView2 loader package" >&2
  exit 1
fi

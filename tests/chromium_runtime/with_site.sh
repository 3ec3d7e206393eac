#!/usr/bin/env bash
# Runs a command with the local HTTPS test site up and the Chromium-backed
# stand-in told how to reach it:
#   - a certificate made now for the app host, the sign-in host and the
#     third-party host, trusted by this run's Chromium only (its public key's
#     hash in --ignore-certificate-errors-spki-list; the product checks
#     certificates as always);
#   - Chromium's host resolver sending those three hosts to the site and
#     every other host nowhere.
#
#   with_site.sh <app host> <sign-in host> <command...>
#
# The command sees TARNWICK_SITE_REPORTS (the file the pages' reports go to),
# TARNWICK_SITE_SCENARIO (the file naming the app host's start page) and
# TARNWICK_CHROMIUM_ARGS. TARNWICK_SITE_START names the start page at first.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
app_host=$1 signin_host=$2; shift 2
third_party=elsewhere.example

work=$(mktemp -d /tmp/tarnwick-site.XXXXXX)
cleanup() {
  [ -n "${site_pid:-}" ] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -keyout "$work/key.pem" -out "$work/cert.pem" -subj "/CN=Tarnwick test site" \
    -addext "subjectAltName=DNS:$app_host,DNS:$signin_host,DNS:$third_party" >/dev/null 2>&1; then
  echo "with_site: openssl could not make the test certificate" >&2; exit 1
fi
# The certificate a misconfigured or intercepted server would give: another
# name, another key, trusted by no one. The site answers with it while the
# scenario's ".wrong-certificate" marker is there.
if ! openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -keyout "$work/wrong-key.pem" -out "$work/wrong-cert.pem" -subj "/CN=another.example" \
    -addext "subjectAltName=DNS:another.example" >/dev/null 2>&1; then
  echo "with_site: openssl could not make the wrong certificate" >&2; exit 1
fi
spki=$(openssl x509 -in "$work/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der \
       | openssl dgst -sha256 -binary | base64)

: >"$work/reports"
printf '%s\n' "${TARNWICK_SITE_START:-demo}" >"$work/scenario"
/usr/bin/python3 "$here/test_site.py" --cert "$work/cert.pem" --key "$work/key.pem" \
  --wrong-cert "$work/wrong-cert.pem" --wrong-key "$work/wrong-key.pem" --port-file "$work/port" --reports "$work/reports" --scenario-file "$work/scenario" \
  --third-party "$third_party" &
site_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
if [ ! -s "$work/port" ]; then echo "with_site: the test site did not start" >&2; exit 1; fi
port=$(cat "$work/port")

export TARNWICK_SITE_REPORTS="$work/reports"
export TARNWICK_SITE_SCENARIO="$work/scenario"
export TARNWICK_SITE_THIRD_PARTY="$third_party"
rules="MAP $app_host 127.0.0.1:$port, MAP $signin_host 127.0.0.1:$port, MAP $third_party 127.0.0.1:$port, MAP * ~NOTFOUND"
export TARNWICK_CHROMIUM_ARGS="\"--host-resolver-rules=$rules\" \"--ignore-certificate-errors-spki-list=$spki\"${TARNWICK_CHROMIUM_EXTRA_ARGS:+ $TARNWICK_CHROMIUM_EXTRA_ARGS}"
"$@"

#!/usr/bin/env bash
# Runs a command beside a local file-storage service (tools/service):
#
#   with-service.sh [--service BIN] [--config FILE] [--apikey KEY]
#                   [--line KEY=VALUE]... [--tls-cert FILE --tls-key FILE]
#                   [--] command [args...]
#
# The service runs on a free 127.0.0.1 port with a temporary root. Its
# configuration is FILE, or else the API key (default PARCELANE_TESTKEY,
# partner "parcelane"), the accounts alice:secret and bob:hunter2 and every
# --line. The command sees PARCELANE_TEST_HOST, PARCELANE_TEST_PORT and
# PARCELANE_TEST_APIKEY; the service is stopped and its root removed when
# the command ends, whose exit status is the script's. With --tls-cert and
# --tls-key it speaks HTTPS only (its control routes too).
#
# The service binary: --service, else $PARCELANE_SERVICE, else
# $PARCELANE_NATIVE_BUILD/tools/service/parcservice, else build/native's.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
service="${PARCELANE_SERVICE:-}"
config=""
apikey="PARCELANE_TESTKEY"
lines=()
tls=()
while [ $# -gt 0 ]; do
  case "$1" in
    --service) service="$2"; shift 2 ;;
    --config) config="$2"; shift 2 ;;
    --apikey) apikey="$2"; shift 2 ;;
    --line) lines+=("$2"); shift 2 ;;
    --tls-cert|--tls-key) tls+=("$1" "$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "with-service: no command given" >&2; exit 2; }
if [ -z "$service" ]; then
  service="${PARCELANE_NATIVE_BUILD:-$repo/build/native}/tools/service/parcservice"
fi
[ -x "$service" ] || { echo "with-service: no service binary at $service" >&2; exit 2; }

. "$repo/scripts/service-runner.sh"
runner_begin parcservice

if [ -z "$config" ]; then
  config="$work/service.conf"
  {
    echo "apikey=$apikey"
    echo "partner=parcelane"
    echo "user=alice:secret:Alice:Able:alice@example.test"
    echo "user=bob:hunter2:Bob:Baker:bob@example.test"
    for line in "${lines[@]+"${lines[@]}"}"; do echo "$line"; done
  } > "$config"
else
  apikey="$(sed -n 's/^apikey=//p' "$config" | head -n 1)"
fi

runner_start "$service" --port 0 --root "$work/root" --config "$config" "${tls[@]+"${tls[@]}"}"
[ -n "$port" ] || runner_fail "with-service: the service did not start"

export PARCELANE_TEST_HOST=127.0.0.1
export PARCELANE_TEST_PORT="$port"
export PARCELANE_TEST_APIKEY="$apikey"
runner_exec "$@"

#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the local service
# with a demo account and walks a session through the client library
# (log in, create a folder, upload, list, publish, share, download, delete,
# log out), printing each result; then stops the service. Each run starts
# from a fresh demo state.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${PARCELANE_BUILD:-$root/build}
native=$build/native
demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo"
cat >"$demo/service.conf" <<'CONF'
# Local demo accounts of the loopback service; not real credentials.
apikey=demo-api-key
partner=parcelane
user=demo:demo-password:Demo:User:demo@example.test
user=guest:guest-password:Guest:User:guest@example.test
CONF

"$native/tools/service/parcservice" --port 0 --root "$demo/state" --config "$demo/service.conf" \
  >"$demo/service.out" 2>"$demo/service.err" &
service=$!
stop_service() {
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
}
trap stop_service EXIT

port=""
for _ in $(seq 1 100); do
  line=$(head -n 1 "$demo/service.out" 2>/dev/null || true)
  if [[ $line =~ ^PORT\ ([0-9]+)$ ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "demo: the service did not start:" >&2
  cat "$demo/service.err" >&2
  exit 1
fi
echo "== local service on 127.0.0.1:$port"
"$native/tools/demo/parcdemo" --port "$port" --config "$demo/service.conf" --work "$demo/work"

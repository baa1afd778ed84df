#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the local service
# with a demo account and walks a session through the client library
# (log in, create a folder, upload, list, publish, share, download, delete,
# log out), printing each result. Then the shell side: Parcelane registered
# in the build's Wine prefix, its settings pointed at the service, and the
# folder used through the test shell host (parchost) under Xvfb: a file handed
# over, the list, a new folder, sharing and publishing, with pictures of
# the folder view, the item menu, the account dialog and the Properties
# window under build/demo/pictures; then the folder opened in Wine's own
# file browser (explorer.exe), with its picture too. Stops the service at
# the end. Each run starts from a fresh demo state.
#
#   scripts/demo.sh          the demo, then the service stops
#   scripts/demo.sh --show   then the folder stays open on $DISPLAY for a
#                            person to use; closing it stops the service
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=0
case "${1:-}" in
  "") ;;
  --show) show=1 ;;
  *) echo "usage: scripts/demo.sh [--show]" >&2; exit 2 ;;
esac
if [ "$show" = 1 ] && [ -z "${DISPLAY:-}" ]; then
  echo "demo: --show opens the folder on your display, and DISPLAY is not set" >&2
  exit 2
fi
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

# The shell side. The module's installation folder is the build's bin
# folder, so the demo user's cache is bin/demo: emptied for a fresh run.
bin=$build/win32/bin
parchost=("$root/scripts/winerun.sh" "$bin/parchost.exe.so")
echo "== Parcelane in the Wine prefix"
"$root/scripts/register.sh" "$bin/Parcelane.dll.so"
rm -rf "$bin/demo"
printf '%s\n' demo-password |
  "${parchost[@]}" configure --server 127.0.0.1 --port "$port" --api-key demo-api-key --user demo

mkdir -p "$demo/files"
echo "Handed over from the file system." >"$demo/files/handover.txt"
storage=$demo/state/storage/demo

echo "== upload through ShellInterface"
"$root/scripts/demo-host.sh" --hidden \
  link "$demo/files/handover.txt" \
  wait-file "$storage/handover.txt" 30000
cmp -s "$demo/files/handover.txt" "$storage/handover.txt"
echo "    the stored copy matches the file"

echo "== the folder in the test shell host: list, new folder, share, publish"
pictures=$demo/pictures
mkdir -p "$pictures"
"$root/scripts/demo-host.sh" --dismiss-after 2000 \
  wait-item handover.txt 30000 list \
  answer "New Folder" 204=Reports command new-folder wait-item Reports 30000 \
  select handover.txt answer "Parcelane - v0.7" 204=guest command share wait-idle 30000 \
  select handover.txt answer "Parcelane - v0.7" press=1 command publish wait-idle 30000 \
  list status \
  picture "$pictures/folder-view.png" \
  menu-picture handover.txt "$pictures/item-menu.png" \
  answer Parcelane "picture=$pictures/account-dialog.png,press=2" background-command Properties \
  select handover.txt command properties picture "$pictures/properties.png"
echo "== the folder in Wine's own file browser (explorer.exe)"
(
  . "$root/scripts/wine-env.sh"
  wineserver -w
  xvfb-run -a bash -c '
    status=0
    wine "$0" "$@" || status=$?
    wineserver -w
    exit $status' "$bin/parcexplorer.exe.so" --open "Parcelane v0.7" --wait-item handover.txt \
    --picture "$pictures/explorer-folder.png" --timeout 60000
)
[ -d "$storage/Reports" ] || { echo "demo: the new folder is not on the server" >&2; exit 1; }
echo "    the new folder is on the server"
meta=$demo/state/meta
grep -qP '^demo\thandover.txt\tguest$' "$meta/shares.tsv" ||
  { echo "demo: the file is not shared with guest" >&2; exit 1; }
echo "    the file is shared with guest"
grep -qP '\tdemo\thandover.txt$' "$meta/publications.tsv" ||
  { echo "demo: the file is not published" >&2; exit 1; }
echo "    the file is published"
echo "== pictures of what it did"
for picture in folder-view item-menu account-dialog properties explorer-folder; do
  [ -s "$pictures/$picture.png" ] || { echo "demo: no picture $picture.png" >&2; exit 1; }
  echo "    $pictures/$picture.png"
done
echo "== demo done"

if [ "$show" = 1 ]; then
  echo "== the folder is open on $DISPLAY: use it, close its window to stop the service"
  # Dialogs wait for the person at the screen, not for a timeout.
  "$root/scripts/demo-host.sh" --display --dismiss-after 2000000000 stay
fi

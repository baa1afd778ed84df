#!/usr/bin/env bash
# Two test shell hosts on one catalogue, against the local service beside
# this script (scripts/with-service.sh): the first hands over a folder of
# files, the second starts while that hand-over is still saved in the
# catalogue and hands over a folder of its own. Every file must reach the
# service once and be listed in the catalogue, no host may meet
# "Confirm File Replace", and no saved job may be left.
#
#   test_procs_handover.sh WINERUN BIN
set -euo pipefail
winerun=$1
bin=$2
host="$bin/parchost.exe.so"
control="http://$PARCELANE_TEST_HOST:$PARCELANE_TEST_PORT/_control"
user=bob
cache="$bin/$user"
work=$(mktemp -d "${TMPDIR:-/tmp}/procs-handover-XXXXXX")
files=10

unregister() {
  "$winerun" regsvr32 /s /u "$(winepath -w "$bin/Parcelane.dll.so")" >/dev/null 2>&1 || true
  rm -rf "$work" "$cache"
}
trap unregister EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.out; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}

"$winerun" regsvr32 /s "$(winepath -w "$bin/Parcelane.dll.so")" || fail "the module did not register"
printf '%s\n' hunter2 | "$winerun" "$host" configure --server "$PARCELANE_TEST_HOST" --port "$PARCELANE_TEST_PORT" \
  --api-key "$PARCELANE_TEST_APIKEY" --user "$user" || fail "configure"
rm -rf "$cache"
mkdir -p "$cache" "$work/first" "$work/second"
# A catalogue already there: no first full synchronisation.
printf '%s' '<parcelane><folders/></parcelane>' >"$cache/Parcelane.xml"
for i in $(seq 1 $files); do
  echo "first $i" >"$work/first/a$i.txt"
  echo "second $i" >"$work/second/b$i.txt"
done
# Slow uploads, so that the second host starts while the first one's
# hand-over is still saved.
curl -sf -d "method=PUT&route=/APIServer/authz/uploadfile&action=delay&ms=150&times=-1" "$control/script" >/dev/null ||
  fail "the service took no script"

"$winerun" "$host" --hidden --dismiss-after 2000 link "$work/first" wait-idle 120000 >"$work/first.out" 2>&1 &
first=$!
for _ in $(seq 1 600); do
  grep -q '<job ' "$cache/Parcelane.xml" 2>/dev/null && break
  sleep 0.1
done
grep -q '<job ' "$cache/Parcelane.xml" || fail "the first hand-over was never saved"
status=0
"$winerun" "$host" --hidden --dismiss-after 2000 link "$work/second" wait-idle 120000 >"$work/second.out" 2>&1 ||
  status=$?
wait $first || fail "the first host ended with $?"
[ $status -eq 0 ] || fail "the second host ended with $status"

! grep -q "Confirm File Replace" "$work"/*.out || fail "a host was asked to replace a file"
uploads=$(curl -sf "$control/requests" | awk -F'\t' '$1 == "PUT" && $2 ~ /uploadfile/' | wc -l)
[ "$uploads" -eq $((2 * files)) ] || fail "$uploads uploads for $((2 * files)) files"
for i in $(seq 1 $files); do
  for name in first/a$i.txt second/b$i.txt; do
    grep -q "name=\"$(basename "$name")\"" "$cache/Parcelane.xml" || fail "$name is not in the catalogue"
  done
done
! grep -q '<job ' "$cache/Parcelane.xml" || fail "saved jobs are left: $(cat "$cache/Parcelane.xml")"
echo "two hosts, $((2 * files)) files: each uploaded once and listed"

#!/usr/bin/env bash
# The registered module over TLS end to end, set up as a user sets it up:
# the settings through "parchost configure" (with a password beyond ASCII),
# "Use SSL" 1 and the authority's certificate as "ca-bundle.crt" beside the
# module. Against the local service beside this script (tests/support/
# with-tls-service.sh), the test shell host logs in, lists, downloads (the
# first synchronisation), uploads and publishes. Then the bundle of another
# authority: the login is refused with a message that says why.
#
#   test_app_tls_module.sh WINERUN BIN
set -euo pipefail
winerun=$1
bin=$2
host="$bin/parchost.exe.so"
service="https://$PARCELANE_TEST_HOST:$PARCELANE_TEST_PORT"
control=(curl -sf --cacert "$PARCELANE_TEST_CERTS/ca.pem")
user=carol
password='pässwort'
cache="$bin/$user"
bundle="$bin/ca-bundle.crt"
work=$(mktemp -d "${TMPDIR:-/tmp}/tls-module-XXXXXX")

cleanup() {
  "$winerun" regsvr32 /s /u "$(winepath -w "$bin/Parcelane.dll.so")" >/dev/null 2>&1 || true
  rm -rf "$work" "$cache" "$bundle"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.out; do [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
  exit 1
}

"${control[@]}" --data-binary "user=$user:$password:Carol:Clay:carol@example.test
file=$user:notes/seed.txt:seeded over TLS" "$service/_control/seed" >/dev/null || fail "the service took no seed"

"$winerun" regsvr32 /s "$(winepath -w "$bin/Parcelane.dll.so")" || fail "the module did not register"
printf '%s\n' "$password" | "$winerun" "$host" configure --server "$PARCELANE_TEST_HOST" \
  --port "$PARCELANE_TEST_PORT" --api-key "$PARCELANE_TEST_APIKEY" --user "$user" >"$work/configure.out" 2>&1 ||
  fail "configure"
"$winerun" reg add 'HKCU\Software\Parcelane\Settings' /v "Use SSL" /t REG_BINARY /d 01000000 /f >/dev/null 2>&1 ||
  fail "Use SSL could not be set"
rm -rf "$cache"
cp "$PARCELANE_TEST_CERTS/ca.pem" "$bundle"
echo "uploaded over TLS" >"$work/up.txt"

# No catalogue yet: the login queues a full synchronisation, which downloads.
"$winerun" "$host" --hidden --dismiss-after 2000 \
  wait-item notes 60000 wait-file "$cache/notes/seed.txt" 60000 wait-idle 60000 list \
  link "$work/up.txt" wait-item up.txt 60000 wait-idle 60000 \
  select up.txt answer "Parcelane - v0.7" press=1 command publish wait-idle 60000 \
  >"$work/session.out" 2>&1 || fail "the session over TLS ended with $?"
! grep -q 'Unable to connect' "$work/session.out" || fail "the login was refused"
[ "$(cat "$cache/notes/seed.txt")" = "seeded over TLS" ] || fail "the download is not in the cache"
grep -q '^  notes |' "$work/session.out" || fail "the listing does not show the folder notes"
requests=$("${control[@]}" "$service/_control/requests")
grep -qP '^PUT\t/APIServer/authz/uploadfile/carol' <<<"$requests" || fail "no upload: $requests"
grep -qP '^POST\t/APIServer/authz/publish/carol/up.txt' <<<"$requests" || fail "no publish: $requests"
grep -q 'publicurl="https://' "$cache/Parcelane.xml" || fail "no public address in the catalogue: $(cat "$cache/Parcelane.xml")"

# Another authority's bundle: refused, and the message says it is the certificate.
cp "$PARCELANE_TEST_CERTS/other-ca.pem" "$bundle"
"$winerun" "$host" --hidden --dismiss-after 1000 list >"$work/refused.out" 2>&1 || true
grep -q 'Unable to connect to server' "$work/refused.out" || fail "the other authority's bundle was not refused"
grep -q 'certificate' "$work/refused.out" || fail "the refusal does not name the certificate"
echo "login, list, download, upload and publish over TLS; another authority refused"

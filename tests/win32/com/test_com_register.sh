#!/usr/bin/env bash
# scripts/register.sh registers a module with its loadable path and removes
# it again; a missing module fails.
#   test_com_register.sh <register.sh> <test_com_server.dll.so>
set -uo pipefail
register=$1
server=$2
. "$(dirname "$register")/wine-env.sh"
key='HKCR\CLSID\{6B1C3A52-4E0B-4A53-9B52-0C3D2E7A1F01}\InprocServer32'
fail() { echo "FAILED: $*" >&2; exit 1; }

"$register" "$server" || fail "register"
expected=$(winepath -w "$server")
wine reg query "$key" /ve | tr -d '\r' | grep -qF "$expected" || fail "InprocServer32 is not $expected"

"$register" -u "${server%.so}" || fail "unregister by the .dll name"
wine reg query "$key" >/dev/null 2>&1 && fail "the class key is still there"

"$register" /nonexistent/Nothing.dll.so 2>/dev/null && fail "a missing module registered"
"$register" "$(dirname "$server")/../CMakeCache.txt" 2>/dev/null && fail "a file that is no module registered"
echo "register.sh: ok"

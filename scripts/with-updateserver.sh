#!/usr/bin/env bash
# Runs a command beside a local update server (tools/updateserver):
#
#   with-updateserver.sh [--server BIN] [--publish DIR --version V] [--] command [args...]
#
# The server runs on a free 127.0.0.1 port with newly made signing keys in a
# temporary folder; with --publish it also offers the folder's files as
# version V (see parcupdateserver). The command sees
#   PARCELANE_UPDATE_PORT       the server's port
#   PARCELANE_TRUST_KEYS        the trusted key file as a Windows path (Z:\...),
#                               the setting the updater reads
#   PARCELANE_TRUST_KEYS_UNIX   the same file as a Unix path
# The server is stopped and its folder removed when the command ends, whose
# exit status is the script's.
#
# The server binary: --server, else $PARCELANE_UPDATESERVER, else
# $PARCELANE_NATIVE_BUILD/tools/updateserver/parcupdateserver, else build/native's.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
server="${PARCELANE_UPDATESERVER:-}"
publish=()
while [ $# -gt 0 ]; do
  case "$1" in
    --server) server="$2"; shift 2 ;;
    --publish) publish+=(--publish "$2"); shift 2 ;;
    --version) publish+=(--version "$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "with-updateserver: no command given" >&2; exit 2; }
if [ -z "$server" ]; then
  server="${PARCELANE_NATIVE_BUILD:-$repo/build/native}/tools/updateserver/parcupdateserver"
fi
[ -x "$server" ] || { echo "with-updateserver: no server binary at $server" >&2; exit 2; }

. "$repo/scripts/service-runner.sh"
runner_begin parcupdate

runner_start "$server" --port 0 --keys "$work/keys" "${publish[@]+"${publish[@]}"}"
keyfile="$(runner_output KEYFILE)"
if [ -z "$port" ] || [ -z "$keyfile" ]; then
  runner_fail "with-updateserver: the server did not start"
fi

export PARCELANE_UPDATE_PORT="$port"
export PARCELANE_TRUST_KEYS_UNIX="$keyfile"
export PARCELANE_TRUST_KEYS="Z:${keyfile//\//\\}"
runner_exec "$@"

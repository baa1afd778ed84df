# Sourced by with-service.sh and with-updateserver.sh: runs one local server
# (which prints "PORT <n>" on stdout once it listens) beside a command.
#
#   runner_begin PREFIX   makes the temporary folder $work, removed on exit
#                         together with the server
#   runner_start CMD...   starts the server with its output in $work and
#                         waits for its port: $port, empty when it did not come
#   runner_output KEY     the rest of the server's first "KEY ..." line
#   runner_fail MESSAGE   says MESSAGE and the server's errors, exits 2
#   runner_exec CMD...    runs the command and exits with its status

runner_begin() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")"
  pid=""
  trap runner_cleanup EXIT
  trap 'exit 130' INT TERM
}

runner_cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

runner_output() {
  sed -n "s/^$1 //p" "$work/stdout" | head -n 1
}

runner_start() {
  "$@" > "$work/stdout" 2> "$work/stderr" &
  pid=$!
  port=""
  for _ in $(seq 1 200); do
    port="$(sed -n 's/^PORT \([0-9][0-9]*\)$/\1/p' "$work/stdout" | head -n 1)"
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
}

runner_fail() {
  echo "$1" >&2
  cat "$work/stderr" >&2 || true
  exit 2
}

runner_exec() {
  local status
  set +e
  "$@"
  status=$?
  set -e
  exit $status
}

#!/usr/bin/env bash
# Runs the randomized synchronisation test (tests/win32/syncmodel) over many
# seeds, to hunt faults that CI's handful of seeds does not meet:
#
#   soak-sync.sh [--seeds N] [--from S] [--seed S] [--batch B] [--display D]
#
# --seeds N runs the seeds S .. S+N-1 (--from, default 1; N default 100);
# --seed S replays one seed, the command a failing seed prints. Seeds run in
# batches of B (default 20) per program run, each beside a service of its
# own. Without DISPLAY the runs go under xvfb-run, on display D when given.
# Every failing seed's story is in the output; the summary at the end gives
# the seeds run, the time taken and the seeds that failed. The trees must be
# built (scripts/build.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
from=1
count=100
batch=20
display=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds) count="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --seed) from="$2"; count=1; shift 2 ;;
    --batch) batch="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    *) echo "soak-sync: unknown argument $1" >&2; exit 2 ;;
  esac
done
. "$root/scripts/wine-env.sh"
program="$PARCELANE_BUILD/win32/bin/test_syncmodel.exe.so"
service="$PARCELANE_BUILD/native/tools/service/parcservice"
[ -f "$program" ] && [ -x "$service" ] || { echo "soak-sync: build first (scripts/build.sh)" >&2; exit 2; }

run() {
  local command=("$root/scripts/with-service.sh" --service "$service" -- "$root/scripts/winerun.sh" "$program")
  if [ -n "${DISPLAY:-}" ]; then
    "${command[@]}"
  elif [ -n "$display" ]; then
    xvfb-run -n "$display" -s "-screen 0 1280x1024x24" "${command[@]}"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "${command[@]}"
  fi
}

log=$(mktemp "${TMPDIR:-/tmp}/soak-sync-XXXXXX")
trap 'rm -f "$log"' EXIT
start=$(date +%s)
last=$((from + count - 1))
for ((first = from; first <= last; first += batch)); do
  end=$((first + batch - 1))
  [ $end -le $last ] || end=$last
  PARC_SYNCMODEL_SEEDS="$first-$end" run 2>&1 | tee -a "$log" | grep -v '^\[' || true
done
seconds=$(($(date +%s) - start))
passed=$(grep -c '^syncmodel: seed [0-9]* passed' "$log")
failed=$(grep '^syncmodel: seed [0-9]* FAILED' "$log" | awk '{print $3}' | tr '\n' ' ')
echo "soak-sync: $count seeds from $from in ${seconds} s: $passed passed; failed: ${failed:-none}"
[ -z "$failed" ] && [ "$passed" -eq "$count" ]

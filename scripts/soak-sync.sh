#!/usr/bin/env bash
# Runs the randomized synchronisation test (tests/win32/syncmodel) over many
# seeds, to hunt faults that CI's handful of seeds does not meet:
#
#   soak-sync.sh [--seeds N] [--from S] [--seed S] [--batch B] [--jobs J]
#                [--display D]
#
# --seeds N runs the seeds S .. S+N-1 (--from, default 1; N default 100);
# --seed S replays one seed, the command a failing seed prints. Seeds run in
# batches of B (default 20) per program run, each beside a service of its
# own. --jobs J (default 1, at most 3: the machine is shared) runs J batches
# at a time, each in a Wine prefix of its own (a copy of the build's, kept
# as build/wineprefix-soak<j>: the runs write the registry) on a display of
# its own. Without DISPLAY the runs go under xvfb-run, on display D when
# given (with J jobs: D .. D+J-1), else on free ones. Seeds of a batch that
# did not start are named in the summary and fail the run.
# Every failing seed's story is in the output; the summary at the end gives
# the seeds run, the time taken and the seeds that failed. The trees must be
# built (scripts/build.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
from=1
count=100
batch=20
jobs=1
display=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds) count="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --seed) from="$2"; count=1; shift 2 ;;
    --batch) batch="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    *) echo "soak-sync: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ "$jobs" -ge 1 ] && [ "$jobs" -le 3 ] || { echo "soak-sync: --jobs is 1 to 3" >&2; exit 2; }
. "$root/scripts/wine-env.sh"
program="$PARCELANE_BUILD/win32/bin/test_syncmodel.exe.so"
service="$PARCELANE_BUILD/native/tools/service/parcservice"
[ -f "$program" ] && [ -x "$service" ] || { echo "soak-sync: build first (scripts/build.sh)" >&2; exit 2; }

# run <display or ""> : the program over PARC_SYNCMODEL_SEEDS.
run() {
  local command=("$root/scripts/with-service.sh" --service "$service" -- "$root/scripts/winerun.sh" "$program")
  if [ -n "${DISPLAY:-}" ] && [ "$jobs" -eq 1 ]; then
    "${command[@]}"
  elif [ -n "$1" ]; then
    xvfb-run -n "$1" -s "-screen 0 1280x1024x24" "${command[@]}"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "${command[@]}"
  fi
}

# With J jobs and no display given: the first J free displays from 150 on,
# so that two soaks on one machine (another worktree's) do not share one.
if [ "$jobs" -gt 1 ] && [ -z "$display" ]; then
  display=150
  while :; do
    free=1
    for ((d = display; d < display + jobs; d++)); do
      if [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ]; then free=0; break; fi
    done
    [ $free -eq 1 ] && break
    display=$((display + jobs))
  done
fi

log=$(mktemp -d "${TMPDIR:-/tmp}/soak-sync-XXXXXX")
trap 'rm -rf "$log"' EXIT
start=$(date +%s)
last=$((from + count - 1))

# worker <j>: every J-th batch, the j-th first.
worker() {
  local j=$1 first end index=0 screen=""
  if [ "$jobs" -gt 1 ]; then
    export WINEPREFIX="$PARCELANE_BUILD/wineprefix-soak$j"
    if [ ! -d "$WINEPREFIX" ] || [ "$PARCELANE_BUILD/wineprefix/system.reg" -nt "$WINEPREFIX/system.reg" ]; then
      rm -rf "$WINEPREFIX" && cp -a "$PARCELANE_BUILD/wineprefix" "$WINEPREFIX"
    fi
    screen=$((display + j - 1))
  else
    screen="$display"
  fi
  for ((first = from; first <= last; first += batch)); do
    index=$((index + 1))
    [ $(((index - 1) % jobs)) -eq $((j - 1)) ] || continue
    end=$((first + batch - 1))
    [ $end -le $last ] || end=$last
    PARC_SYNCMODEL_SEEDS="$first-$end" run "$screen" >>"$log/job$j" 2>&1 || true
  done
}

if [ "$jobs" -eq 1 ]; then
  touch "$log/job1"
  worker 1 &
  pid=$!
  tail -n +1 -f --pid=$pid "$log/job1" 2>/dev/null | grep -v '^\[' || true
  wait $pid
else
  pids=()
  for ((j = 1; j <= jobs; j++)); do
    touch "$log/job$j"
    worker $j &
    pids+=($!)
  done
  # Progress as the seeds end; the stories once all have run.
  tail -n +1 -q -f --pid=$$ "$log"/job* 2>/dev/null | grep --line-buffered '^syncmodel: seed' &
  progress=$!
  wait "${pids[@]}"
  kill $progress 2>/dev/null
  cat "$log"/job* | grep -v '^\[' | grep -v '^syncmodel: seed [0-9]* passed'
fi
seconds=$(($(date +%s) - start))
passed=$(cat "$log"/job* | grep -c '^syncmodel: seed [0-9]* passed')
failed=$(cat "$log"/job* | grep '^syncmodel: seed [0-9]* FAILED' | awk '{print $3}' | sort -n | tr '\n' ' ')
# A batch whose display or service did not start runs no seed: those are
# named, never counted as passed.
ran=$(cat "$log"/job* | grep -E '^syncmodel: seed [0-9]+ (passed|FAILED)' | awk '{print $3}' | sort -n | uniq)
missing=$(comm -23 <(seq "$from" "$last" | sort) <(echo "$ran" | sort) | sort -n | tr '\n' ' ')
echo "soak-sync: $count seeds from $from in ${seconds} s: $passed passed; failed: ${failed:-none}${missing:+; did not run: $missing}"
[ -z "$failed" ] && [ -z "$missing" ] && [ "$passed" -eq "$count" ]

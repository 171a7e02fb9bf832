#!/usr/bin/env bash
# PROCESS of one file of 32,766 records of 1,024 bytes (format codes, CR LF, every tenth
# deleted), its record count rewritten on the screen after every record:
#   piped     the transcript to /dev/null, beside `cp` of the source; PROCESS makes its output
#             durable before it marks the source, so also beside `cp` then `sync` of the copy
#   terminal  on a live terminal (a pseudo-terminal of `script`), beside the same run piped
#             inside `script`, so that both carry its cost
# Best of several runs, the ratio, peak memory. Usage: process.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-7}
work=$(mktemp -d "${TMPDIR:-/tmp}/bramble-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_bench_data" "$work"
cp BIG.DE P.DE
export TERM=${TERM:-xterm-256color}
[ "$TERM" = dumb ] && export TERM=xterm-256color

source "$here/timing.bash"

bramble=$build/bramble
piped() { "$bramble" PROCESS OUT P; }
copy() { cp BIG.DE COPY; }
copy_durable() { cp BIG.DE COPY && sync COPY; }
# One run in an 80x25 pseudo-terminal; with "piped" its output goes to /dev/null inside it.
in_terminal() {
  local redirect=""
  [ "${1:-}" = piped ] && redirect=" >/dev/null"
  script -qec "stty rows 25 cols 80; exec '$bramble' PROCESS OUT P$redirect" /dev/null
}

printf '%-22s %9s %9s %7s %9s\n' run ms "base ms" ratio "peak MB"
row() {
  local name=$1 base=$2 task=$3 peak=${4:-}
  awk -v n="$name" -v t="$task" -v b="$base" -v p="$peak" \
    'BEGIN { printf "%-22s %9.1f %9.1f %7.2f %9s\n", n, t / 1000, b / 1000, t / b, p == "" ? "" : sprintf("%.1f", p / 1024) }'
}

task=$(best_of "rm -f OUT" piped)
peak=$(peak_kb "rm -f OUT" "$bramble" PROCESS OUT P)
row "piped / cp" "$(best_of "rm -f COPY" copy)" "$task" "$peak"
row "piped / cp+sync" "$(best_of "rm -f COPY" copy_durable)" "$task"
row "terminal / piped" "$(best_of "rm -f OUT" in_terminal piped)" "$(best_of "rm -f OUT" in_terminal)"
echo "(input $(stat -c %s BIG.DE) bytes, output $(stat -c %s OUT) bytes; cp peak $(peak_kb "rm -f COPY" cp BIG.DE COPY) KB)"

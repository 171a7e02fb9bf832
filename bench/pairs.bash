# Paired timing for the benchmark scripts of bench/ (sourced, not run): a task and its baseline
# run in turn, A B A B ..., and a row of the table reports the median of each one's wall times,
# the median of the pairs' ratios (pairing keeps the ratio fair when the machine's speed drifts)
# and the task's peak memory. bench/run prints the table's heading once and the notes after it;
# a script run on its own prints them itself.
#
#   BENCH_PAIRS   pairs per row (default 15), after one pair that is not counted

bench_pairs=${BENCH_PAIRS:-15}
# The script's scratch directory, removed at its end; bench_work inside it is for its inputs.
bench_scratch=$(mktemp -d "${TMPDIR:-/tmp}/bramble-bench-XXXXXX")
bench_work=$bench_scratch/work
mkdir "$bench_work"
bench_own_notes=0
if [ -z "${BENCH_NOTES:-}" ]; then
  BENCH_NOTES=$bench_scratch/notes
  bench_own_notes=1
fi
trap 'bench_end' EXIT

bench_heading() {
  printf '%-28s %9s  %-24s %9s %6s %7s %8s\n' task ms baseline ms ratio goal "peak MB"
}
[ -n "${BENCH_HEADING_DONE:-}" ] || bench_heading

# bench_note TEXT: a line printed below the table.
bench_note() { echo "$*" >>"$BENCH_NOTES"; }

bench_end() {
  if [ "$bench_own_notes" = 1 ] && [ -s "$BENCH_NOTES" ]; then
    echo
    cat "$BENCH_NOTES"
  fi
  rm -rf "$bench_scratch"
}

# bench_time COMMAND: runs COMMAND (a command line, through eval) with no input and its output
# dropped, and leaves its wall time in microseconds in bench_us.
bench_time() {
  local start end
  start=${EPOCHREALTIME/./}
  eval "$1" </dev/null >/dev/null 2>&1 || true
  end=${EPOCHREALTIME/./}
  bench_us=$((10#$end - 10#$start))
}

# bench_peak_kb PREPARE TASK: the peak resident memory in KB of one run of TASK, a single
# command, after PREPARE; "-" without GNU time.
bench_peak_kb() {
  if [ ! -x /usr/bin/time ]; then
    echo -
    return
  fi
  eval "$1" </dev/null >/dev/null 2>&1 || true
  eval "/usr/bin/time -f %M -o '$bench_scratch/peak' $2" </dev/null >/dev/null 2>&1 || true
  tail -n 1 "$bench_scratch/peak"
}

# bench_row NAME GOAL PREPARE TASK BASELINE_NAME BASELINE_PREPARE BASELINE
# Times TASK against BASELINE, each after its own PREPARE (untimed; ":" for none), and prints
# the row. GOAL is the highest ratio that meets it ("1.2"), a time in ms ("5ms"), or "-".
bench_row() {
  local name=$1 goal=$2 prepare=$3 task=$4 base_name=$5 base_prepare=$6 base=$7
  local a=() b=() i
  for ((i = 0; i <= bench_pairs; i++)); do
    eval "$prepare" </dev/null >/dev/null 2>&1
    bench_time "$task"
    ((i > 0)) && a+=("$bench_us")
    eval "$base_prepare" </dev/null >/dev/null 2>&1
    bench_time "$base"
    ((i > 0)) && b+=("$bench_us")
  done
  local peak
  peak=$(bench_peak_kb "$prepare" "$task")
  awk -v name="$name" -v goal="$goal" -v base="$base_name" -v peak="$peak" -v a="${a[*]}" -v b="${b[*]}" '
    function median(list, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) {
        t = list[j]; list[j] = list[j - 1]; list[j - 1] = t
      }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    BEGIN {
      n = split(a, ta, " "); split(b, tb, " ")
      for (i = 1; i <= n; i++) r[i] = ta[i] / (tb[i] > 0 ? tb[i] : 1)
      ratio = median(r, n); ms = median(ta, n) / 1000; base_ms = median(tb, n) / 1000
      if (goal == "-") { met = 1; shown = "-" }
      else if (goal ~ /ms$/) { limit = goal + 0; met = ms <= limit; shown = "<" limit "ms" }
      else { met = ratio <= goal + 0; shown = "x" goal }
      printf "%-28s %9.1f  %-24s %9.1f %6.2f %7s %8s%s\n", name, ms, base, base_ms, ratio, shown,
        peak == "-" ? "-" : sprintf("%.1f", peak / 1024), met ? "" : "  missed"
    }'
}

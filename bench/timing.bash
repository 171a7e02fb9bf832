# Timing helpers of the benchmark scripts (sourced; they set $runs and $work first).

now_us() { local t=${EPOCHREALTIME/./}; echo "$((10#$t))"; }

# best_of PREPARE COMMAND...: the shortest wall time in microseconds of COMMAND over $runs runs,
# PREPARE run (untimed) before each.
best_of() {
  local prepare=$1 best="" start end
  shift
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"
    start=$(now_us)
    "$@" </dev/null >/dev/null
    end=$(now_us)
    if [ -z "$best" ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

# peak_kb PREPARE COMMAND...: the peak resident memory of one run, in KB.
peak_kb() {
  local prepare=$1
  shift
  eval "$prepare"
  /usr/bin/time -f '%M' -o "$work/peak" "$@" </dev/null >/dev/null
  tail -n 1 "$work/peak"
}

#!/usr/bin/env bash
# The reformat engine on 32,766 records of 1,024 bytes beside the plain copy of the process
# run, both in process through the same output writer: best of several runs, and the ratio.
# Usage: reformat.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export TMPDIR=${TMPDIR:-/tmp}
"$build/reformat_bench" "${BENCH_RUNS:-5}"

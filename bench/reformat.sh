#!/usr/bin/env bash
# The reformat engine on 32,766 records of 1,024 bytes and on the ledger beside the plain copy of
# the process run, all in process through the same output writer: best of several runs, and the
# ratio; the ledger's reformat also beside the same work written out by hand in C++.
# Usage: reformat.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export TMPDIR=${TMPDIR:-/tmp}
"$build/reformat_bench" "${BENCH_RUNS:-5}"

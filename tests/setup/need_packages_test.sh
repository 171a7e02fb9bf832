#!/usr/bin/env bash
# The package check of `make demo` and `make test`, against stand-in dpkg-query, id, apt-get
# and sudo commands: nothing to do, one line for a user (with sudo or without), a quiet install
# for root.
set -euo pipefail
script=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every package is installed but those listed in $stubs/missing. The script runs with the stubs
# alone on its PATH (and sudo only where a case puts it there), so the stubs find their own tools.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
PATH=/usr/bin:/bin
for p; do :; done
grep -qx "$p" "$(dirname "$0")/missing" 2>/dev/null && exit 1
printf 'install ok installed'
STUB
printf '#!/bin/sh\necho "${STUB_UID:-1000}"\n' >"$stubs/id"
printf '#!/bin/sh\nPATH=/usr/bin:/bin\necho "$*" >> "$(dirname "$0")/apt.log"\n' >"$stubs/apt-get"
mkdir "$stubs/with-sudo"
printf '#!/bin/sh\nexit 1\n' >"$stubs/with-sudo/sudo"
chmod +x "$stubs"/dpkg-query "$stubs"/id "$stubs"/apt-get "$stubs/with-sudo/sudo"
run() { PATH="$stubs${WITH_SUDO:+:$stubs/with-sudo}" "$BASH" "$script" "$@"; }

: >"$stubs/missing"
out=$(run build test 2>&1) || fail "all installed: status $?"
[ -z "$out" ] || fail "all installed: said '$out'"

printf 'libvterm-dev\nlibgtest-dev\n' >"$stubs/missing"
run build 2>/dev/null || fail "the build set does not need the test packages"
# A user is told the command in one line: through sudo where there is one, else as root.
for sudo in yes ""; do
  if err=$(WITH_SUDO=$sudo run build test 2>&1 >/dev/null); then fail "a user with missing packages went on"; fi
  [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "more than one line: $err"
  if [ -n "$sudo" ]; then
    want="missing Debian packages: libgtest-dev libvterm-dev; install them with: sudo apt-get install libgtest-dev libvterm-dev"
  else
    want="missing Debian packages: libgtest-dev libvterm-dev; install them as root with: apt-get install libgtest-dev libvterm-dev"
  fi
  [ "$err" = "$want" ] || fail "unexpected line: $err"
done
[ ! -e "$stubs/apt.log" ] || fail "apt-get ran for a user"

STUB_UID=0 run build test >/dev/null || fail "root install failed"
grep -qx "update -qq" "$stubs/apt.log" || fail "no apt-get update: $(cat "$stubs/apt.log")"
grep -qx "install -y -qq --no-install-recommends libgtest-dev libvterm-dev" "$stubs/apt.log" ||
  fail "wrong install: $(cat "$stubs/apt.log")"

if run nosuchset 2>/dev/null; then fail "an unknown set was accepted"; fi
echo "need-packages: ok"

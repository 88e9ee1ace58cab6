#!/usr/bin/env bash
# The setup waits while another package manager run holds dpkg's lock, and gives up
# with a message after its limit. Takes the real lock, so it needs root (CI has it);
# nothing else may run apt meanwhile.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
lock=/var/lib/dpkg/lock-frontend
if [ "$(id -u)" != 0 ] || [ ! -e "$lock" ]; then
  echo "apt-lock-wait: needs root and dpkg's lock file; skipped"
  exit 77
fi
fail() { echo "apt-lock-wait: $*" >&2; exit 1; }
# flock runs sleep as its child, which holds the lock too: stop both.
release() { pkill -P "$1" 2>/dev/null; kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

# Held for 7 s, the limit 30 s: waits it out and returns 0.
flock -x "$lock" sleep 7 &
holder=$!
sleep 1
start=$(date +%s)
out=$(BRONK_APT_LOCK_WAIT=30 bash -c 'source "$1/scripts/apt-locks.sh"; wait_for_apt_locks' _ "$here" 2>&1) \
  || fail "gave up on a lock released within the limit: $out"
waited=$(( $(date +%s) - start ))
wait $holder
[ "$waited" -ge 4 ] || fail "returned after ${waited} s while the lock was held"
grep -q "waiting for it" <<<"$out" || fail "said nothing while waiting: $out"

# Held beyond a 5 s limit: gives up with a message, non-zero.
flock -x "$lock" sleep 30 &
holder=$!
sleep 1
if out=$(BRONK_APT_LOCK_WAIT=5 bash -c 'source "$1/scripts/apt-locks.sh"; wait_for_apt_locks' _ "$here" 2>&1); then
  release $holder; fail "went on while the lock was still held"
fi
release $holder
grep -q "giving up" <<<"$out" || fail "no message on giving up: $out"
echo "apt-lock-wait: ok"

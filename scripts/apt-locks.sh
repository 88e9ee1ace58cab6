# Sourced by setup.sh. Another apt or dpkg run (on a fresh machine, often a background
# install) may hold the package locks: wait for it a bounded time, saying so, rather
# than fail at once. apt's own timeout covers a lock taken between the check and the run.
lock_wait=${BRONK_APT_LOCK_WAIT:-900}
apt_locks='^/var/lib/(dpkg/lock|dpkg/lock-frontend|apt/lists/lock)$'
wait_for_apt_locks() {
  local waited=0
  while ${SUDO:-} lslocks -n -o PATH 2>/dev/null | grep -qE "$apt_locks"; do
    if [ "$waited" -ge "$lock_wait" ]; then
      echo "setup: another package manager run still holds the lock after ${lock_wait} s; giving up" >&2
      return 1
    fi
    if [ $((waited % 30)) = 0 ]; then
      echo "setup: another package manager run holds the lock; waiting for it (${waited} of at most ${lock_wait} s)" >&2
    fi
    sleep 5
    waited=$((waited + 5))
  done
}
apt_get() {
  wait_for_apt_locks
  DEBIAN_FRONTEND=noninteractive ${SUDO:-} apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"
}

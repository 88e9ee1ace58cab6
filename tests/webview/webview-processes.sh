#!/usr/bin/env bash
# Neither side of the web view outlives or hangs the other, with real processes:
#   holder-killed STANDALONE  the Standalone is killed (SIGKILL, then SIGINT to its
#                             process group, as Ctrl-C does) with its panel open: its
#                             web-view helper and WebKit's processes are gone within 5 s.
#   host-sigint LV2_BUNDLE      a GTK LV2 host (jalv.gtk3 on a dummy JACK server) showing
#                             the panel gets SIGINT on its process group: it exits.
# Needs an X display (run under xvfb-run).
set -euo pipefail
mode=$1
target=$2

scratch=$(mktemp -d)
export HOME=$scratch WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
started=()
jack=""
cleanup() {
  for p in "${started[@]}"; do kill -KILL -- "-$p" 2>/dev/null || kill -KILL "$p" 2>/dev/null || true; done
  # JACK is asked to stop: a killed server leaves its entry in the shared registry,
  # and after a few of those no new server starts.
  if [ -n "$jack" ]; then kill -TERM "$jack" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Running processes below $1 (zombies left to a reaper that never comes count as gone).
descendants() {
  local kids
  kids=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
  for k in $kids; do
    [ "$(ps -o stat= -p "$k" 2>/dev/null | cut -c1)" = Z ] || echo "$k"
    descendants "$k"
  done
}

alive() {
  local n=0
  for p in "$@"; do
    if [ -e "/proc/$p" ] && [ "$(cut -d' ' -f3 "/proc/$p/stat" 2>/dev/null)" != Z ]; then n=$((n + 1)); fi
  done
  echo "$n"
}

# Waits until $1 has the web-view helper and WebKit's web process below it, and prints
# all their process ids.
waitForWebView() {
  local holder=$1 all helper
  for _ in $(seq 1 600); do
    kill -0 "$holder" 2>/dev/null || fail "the process holding the editor ended early"
    all=$(descendants "$holder")
    helper=""
    for p in $all; do
      if tr '\0' ' ' 2>/dev/null < "/proc/$p/cmdline" | grep -qE -- '--juce-gtkwebkitfork-child|juce_gtkWebkitMain'; then helper=$p; fi
    done
    if [ -n "$helper" ] && descendants "$helper" | while read -r w; do cat "/proc/$w/comm" 2>/dev/null; done | grep -q WebKitWebProces; then
      # A moment for the page to load inside it.
      sleep 3
      descendants "$holder"
      return 0
    fi
    sleep 0.1
  done
  fail "no web view appeared within 60 s"
}

waitGone() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 10))); do
    [ "$(alive "$@")" = 0 ] && return 0
    sleep 0.1
  done
  return 1
}

case "$mode" in
  holder-killed)
    for how in SIGKILL SIGINT-group; do
      setsid "$target" >"$scratch/standalone.log" 2>&1 &
      holder=$!
      started+=("$holder")
      pids=$(waitForWebView "$holder")
      echo "$how: the Standalone ($holder) holds the web view: $(echo $pids | wc -w) processes below it"
      if [ "$how" = SIGKILL ]; then kill -KILL "$holder"; else kill -INT -- "-$holder"; fi
      # shellcheck disable=SC2086
      waitGone 5 $pids || { ps -o pid,stat,comm -p "$(echo $pids | tr ' ' ,)" || true; fail "$how: left behind: processes of the web view"; }
      waitGone 5 "$holder" || fail "$how: the Standalone did not end"
      wait "$holder" 2>/dev/null || true
      echo "  gone"
    done ;;

  host-sigint)
    server=bronk-test-$$
    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 1024 >"$scratch/jackd.log" 2>&1 &
    jack=$!
    export JACK_DEFAULT_SERVER=$server LV2_PATH=$(dirname "$target")
    sleep 1
    setsid jalv.gtk3 urn:kaldoren:bronk >"$scratch/jalv.log" 2>&1 </dev/null &
    host=$!
    started+=("$host")
    pids=$(waitForWebView "$host")
    echo "jalv.gtk3 ($host) shows the panel: $(echo $pids | wc -w) processes below it"
    kill -INT -- "-$host"
    waitGone 10 "$host" || { cat "$scratch/jalv.log"; fail "the host did not exit within 10 s of SIGINT"; }
    status=0
    wait "$host" || status=$?
    # jalv ends with 0 on SIGINT; a signal's number (128 + n) means it crashed on the way out.
    [ "$status" -lt 128 ] || { cat "$scratch/jalv.log"; fail "the host ended with status $status"; }
    # shellcheck disable=SC2086
    waitGone 5 $pids || fail "left behind: processes of the web view"
    echo "  the host exited" ;;

  *) echo "webview-processes: unknown mode '$mode'" >&2; exit 2 ;;
esac
echo PASS

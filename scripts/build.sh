#!/usr/bin/env bash
# Configures and builds everything (plug-in formats, tests, tools, benchmarks).
# JUCE's LV2 step opens the editor, whose web view needs a display: run under Xvfb
# when there is none.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRONK_BUILD_DIR:-$here/build}
cache=${BRONK_CACHE:-$HOME/.cache/bronk}
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRONK_JUCE_DIR="$cache/juce" >/dev/null
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x800x24" cmake --build "$build" "$@"
else
  cmake --build "$build" "$@"
fi

#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ tests under ctest (under
# Xvfb, since one of them opens the editor's web view) and the page's tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRONK_BUILD_DIR:-$here/build}
cd "$here"

bash scripts/setup.sh
bash scripts/build.sh

status=0
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir "$build" --output-on-failure -j2 || status=1
else
  ctest --test-dir "$build" --output-on-failure -j2 || status=1
fi

BRONK_PAGE_HTML="$build/resources/BRONK_embed.html" BRONK_SCREENSHOT_DIR="$build/screenshots" \
  node --test --test-concurrency=1 tests/page/ || status=1

exit $status

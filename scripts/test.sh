#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ tests under ctest (under
# Xvfb, since one of them opens the editor's web view), the page's tests, the
# engine's path tests built for a processor with FMA, and the sanitizer and fuzzing
# stages (scripts/sanitize.sh). BRONK_SKIP_SANITIZERS=1 skips the last locally; CI
# (CI=true) always runs them.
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

# The engine alone, built for x86-64-v3 (FMA by default): its path tests hold the
# portable and AVX2 paths to each other and to the scalar formulas, as they must be
# whatever the compiler's default target.
if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then
  v3=$here/build-v3
  cmake -S "$here" -B "$v3" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRONK_ENGINE_ONLY=ON \
    -DCMAKE_CXX_FLAGS=-march=x86-64-v3 >/dev/null
  CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 cmake --build "$v3" -j2
  ctest --test-dir "$v3" --output-on-failure -j2 || status=1
else
  echo "test: this processor cannot run x86-64-v3 code; the engine's v3 build is skipped"
fi

if [ "${CI:-}" = "true" ] || [ "${BRONK_SKIP_SANITIZERS:-0}" != 1 ]; then
  bash scripts/sanitize.sh || status=1
else
  echo "test: BRONK_SKIP_SANITIZERS is set: sanitizer and fuzzing stages skipped"
fi

exit $status

#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, runs every test
# (unit, scenario, window and end-to-end), then the address+undefined sanitizer build's tests and
# a bounded fuzzing run. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON >/dev/null
ninja -C build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 600)

# The sanitizer build runs the layers whose threads and buffers matter most.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON -DVELMORA_GUI=OFF >/dev/null
ninja -C build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --timeout 600 -LE e2e)

if [ -x scripts/fuzz-smoke.sh ]; then
  bash scripts/fuzz-smoke.sh
fi

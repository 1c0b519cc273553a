#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, runs every test
# (unit, scenario, window and end-to-end), then the address+undefined sanitizer build's tests, the
# thread sanitizer on the threaded layers, the Windows build's tests under Wine and a bounded
# fuzzing run. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
jobs=$(nproc)
# A compiler cache makes a second run on the same machine fast; CMake takes the launcher from here.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

cmake --preset default >/dev/null
ninja -C build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 600)

# The sanitizer build runs the layers whose threads and buffers matter most.
cmake --preset asan >/dev/null
ninja -C build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --timeout 600 -LE e2e)

# The thread sanitizer runs the layers that hand work between threads: the loop, the runners,
# the relay and the whole client model.
cmake --preset tsan >/dev/null
ninja -C build-tsan -j"$jobs" vel_platform_tests vel_process_tests vel_net_tests vel_scenario_tests \
  print_lines shell_probe scripted_program velmora-mapport
for t in platform/vel_platform_tests process/vel_process_tests net/vel_net_tests scenario/vel_scenario_tests; do
  (cd "build-tsan/tests/$(dirname "$t")" && TSAN_OPTIONS=halt_on_error=1 "./$(basename "$t")" --gtest_brief=1)
done

# The Windows build: cross-built with mingw-w64, its tests under Wine (a private prefix and Xvfb).
bash scripts/test-windows.sh

if [ -x scripts/fuzz-smoke.sh ]; then
  bash scripts/fuzz-smoke.sh
fi

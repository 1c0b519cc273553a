#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, runs every test
# (unit, scenario, window and end-to-end), then the address+undefined sanitizer build's tests, the
# thread sanitizer on the threaded layers and a bounded fuzzing run. Exits non-zero when anything fails.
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

# The thread sanitizer runs the layers that hand work between threads: the loop, the runners,
# the relay and the whole client model.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON -DVELMORA_TSAN=ON -DVELMORA_GUI=OFF >/dev/null
ninja -C build-tsan -j"$jobs" vel_platform_tests vel_process_tests vel_net_tests vel_scenario_tests \
  print_lines shell_probe scripted_program velmora-mapport
for t in platform/vel_platform_tests process/vel_process_tests net/vel_net_tests scenario/vel_scenario_tests; do
  (cd "build-tsan/tests/$(dirname "$t")" && TSAN_OPTIONS=halt_on_error=1 "./$(basename "$t")" --gtest_brief=1)
done

if [ -x scripts/fuzz-smoke.sh ]; then
  bash scripts/fuzz-smoke.sh
fi

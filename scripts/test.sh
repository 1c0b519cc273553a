#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, runs every test
# (unit, scenario, window and end-to-end), then the address+undefined sanitizer build's tests, the
# thread sanitizer on the threaded layers and a bounded fuzzing run. Exits non-zero when anything fails.
# Then builds the Debian package (lintian, desktop-file-validate, appstreamcli) and installs it
# into a throwaway Debian 12 root (VELMORA_SKIP_INSTALL_TEST=1 leaves that phase out).
# Needs root: run as a normal user, it starts itself again through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "test: needs root (network namespaces, apt); run it as root" >&2; exit 1; }
  exec sudo --preserve-env=VELMORA_SKIP_INSTALL_TEST "$0" "$@"
fi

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

if [ -x scripts/fuzz-smoke.sh ]; then
  bash scripts/fuzz-smoke.sh
fi

# The package: built, then checked by lintian (no errors), desktop-file-validate and appstreamcli.
echo "== package"
bash scripts/package.sh

# The package installed into a throwaway Debian 12 root and purged again (several minutes: it
# fetches a minimal system from Debian's mirror).
if [ "${VELMORA_SKIP_INSTALL_TEST:-0}" != 1 ]; then
  echo "== install test"
  bash tests/package/install_test.sh
fi

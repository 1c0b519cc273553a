#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 20 s).
# Usage: scripts/fuzz-smoke.sh [seconds-per-target]
set -euo pipefail

seconds="${1:-20}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
corpus="$build/corpus"

(cd "$root" && cmake --preset fuzz >/dev/null)
ninja -C "$build" -j2 fuzz_profile_text fuzz_base64

# Seeds: a settings file as the client writes it, a hand-edited one, and the stored base64 texts.
mkdir -p "$corpus/profile_text" "$corpus/base64"
printf 'bob\x01[Configurations]\r\nUsername=alice\r\nPassword=cA==\r\nServer Location=4\r\nProtocol1=1\r\n' \
  >"$corpus/profile_text/seed-client"
printf '"q"\x01; note\n[configurations]\n  USERNAME = "x y" \nK\n[S]\nK=0x1F\n' >"$corpus/profile_text/seed-hand"
printf 'XEFwcFByb2ZpbGVcZHJpdmVyXHdpbjg2XGF1dG9pbnN0YWxsMVxPcGVudnBuMi41' >"$corpus/base64/seed-dir"
printf 'YW*j' >"$corpus/base64/seed-foreign"

status=0
for target in fuzz_profile_text fuzz_base64; do
  name="${target#fuzz_}"
  echo "== $target for ${seconds}s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus/$name" 2>"$build/$target.log"; then
    echo "$target found a failure; see $build/$target.log"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$build/$target.log" || tail -n 3 "$build/$target.log"
  fi
done
exit "$status"

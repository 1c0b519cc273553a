#!/usr/bin/env bash
# Relay benchmark: the same loads, interleaved in one run, against a direct connection to a
# loopback echo server, velmora-mapport, socat and haproxy; prints medians of ROUNDS rounds and
# the ratios to direct and to socat.
#   bench/relay_bench.sh [BUILD_DIR] [ROUNDS]
# Needs socat and haproxy (Debian packages). Loopback only; everything started here is stopped
# by its process id on exit.
set -euo pipefail

BUILD=${1:-build}
ROUNDS=${2:-3}
BULK_MIB=${BULK_MIB:-1024}
IDLE_CONNS=${IDLE_CONNS:-2000}
LOAD="$BUILD/bench/relay_load"
MAPPORT="$BUILD/src/net/velmora-mapport"
[[ -x $LOAD && -x $MAPPORT ]] || { echo "build relay_load and velmora-mapport in $BUILD first" >&2; exit 1; }

ulimit -n "$(ulimit -Hn)"
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# Below the ephemeral range (32768 and up), so that no outgoing connection holds one of them.
ECHO_PORT=27610 DIRECT_PORT=27610 MAPPORT_PORT=27611 SOCAT_PORT=27612 HAPROXY_PORT=27613

"$LOAD" server $ECHO_PORT > "$WORK/echo.out" & PIDS+=($!)
"$MAPPORT" 127.0.0.1:$MAPPORT_PORT 127.0.0.1:$ECHO_PORT > "$WORK/mapport.out" & MAPPORT_PID=$!; PIDS+=($MAPPORT_PID)
socat TCP-LISTEN:$SOCAT_PORT,bind=127.0.0.1,fork,reuseaddr,backlog=4096 TCP:127.0.0.1:$ECHO_PORT & SOCAT_PID=$!; PIDS+=($SOCAT_PID)
cat > "$WORK/haproxy.cfg" <<CFG
global
  maxconn 8000
  nbthread 2
defaults
  mode tcp
  timeout connect 5s
  timeout client 1h
  timeout server 1h
frontend relay
  bind 127.0.0.1:$HAPROXY_PORT
  maxconn 8000
  default_backend echo
backend echo
  server echo 127.0.0.1:$ECHO_PORT maxconn 8000
CFG
haproxy -db -f "$WORK/haproxy.cfg" > "$WORK/haproxy.out" 2>&1 & HAPROXY_PID=$!; PIDS+=($HAPROXY_PID)
sleep 1

declare -A PORT=([direct]=$DIRECT_PORT [mapport]=$MAPPORT_PORT [socat]=$SOCAT_PORT [haproxy]=$HAPROXY_PORT)
declare -A RPID=([direct]=0 [mapport]=$MAPPORT_PID [socat]=$SOCAT_PID [haproxy]=$HAPROXY_PID)
TARGETS=(direct mapport socat haproxy)
RESULTS=${RESULTS_FILE:-$BUILD/relay_bench_results.txt}
: > "$RESULTS"

record() { echo "$1 $2 $3 $4" >> "$RESULTS"; }  # round target metric value
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<< "$2"; }
cpu() { if [[ ${RPID[$1]} == 0 ]]; then echo 0; else field cpu_s "$("$LOAD" cpu "${RPID[$1]}")"; fi; }

for round in $(seq 1 "$ROUNDS"); do
  echo "round $round" >&2
  for t in "${TARGETS[@]}"; do
    p=${PORT[$t]}
    c0=$(cpu "$t")
    out=$(timeout 300 "$LOAD" bulk "$p" 1 "$BULK_MIB"); record "$round" "$t" bulk1_mib_s "$(field mib_per_s "$out")"
    out=$(timeout 300 "$LOAD" bulk "$p" 8 "$BULK_MIB"); record "$round" "$t" bulk8_mib_s "$(field mib_per_s "$out")"
    c1=$(cpu "$t")
    # Relayed: 9 connections x BULK_MIB each way.
    record "$round" "$t" cpu_s_per_gib "$(awk -v a="$c0" -v b="$c1" -v m="$BULK_MIB" 'BEGIN{printf "%.3f", (b-a)/(9*2*m/1024)}')"
    out=$(timeout 120 "$LOAD" pingpong "$p" 20000)
    record "$round" "$t" p50_us "$(field p50_us "$out")"; record "$round" "$t" p99_us "$(field p99_us "$out")"
    out=$(timeout 120 "$LOAD" connrate "$p" 2000 1); record "$round" "$t" conn_seq_per_s "$(field conn_per_s "$out")"
    out=$(timeout 120 "$LOAD" connrate "$p" 4000 32); record "$round" "$t" conn_32_per_s "$(field conn_per_s "$out")"
    if [[ $t != direct ]]; then
      out=$(timeout 120 "$LOAD" idle "$p" "$IDLE_CONNS" "${RPID[$t]}" || true)
      record "$round" "$t" idle_relayed "$(field relayed "$out")"
      record "$round" "$t" idle_rss_mib "$(field rss_mib "$out")"
      record "$round" "$t" idle_threads "$(field threads "$out")"
      sleep 1
    fi
  done
done

python3 - "$RESULTS" <<'PY'
import sys, statistics, collections
vals = collections.defaultdict(list)
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 4:  # a run that printed no figure leaves the value out
        vals[(parts[1], parts[2])].append(float(parts[3]))
targets = ["direct", "mapport", "socat", "haproxy"]
metrics = ["bulk1_mib_s", "bulk8_mib_s", "p50_us", "p99_us", "conn_seq_per_s", "conn_32_per_s",
           "idle_relayed", "idle_rss_mib", "idle_threads", "cpu_s_per_gib"]
med = {k: statistics.median(v) for k, v in vals.items()}
print(f"{'metric':16}" + "".join(f"{t:>24}" for t in targets))
for m in metrics:
    row = f"{m:16}"
    for t in targets:
        v = med.get((t, m))
        if v is None:
            row += f"{'-':>24}"; continue
        d, s = med.get(("direct", m)), med.get(("socat", m))
        rd = f"{v/d:.2f}xD" if d else "-"
        rs = f"{v/s:.2f}xS" if s else "-"
        row += f"{v:>10.1f} {rd:>6} {rs:>6}"
    print(row)
print(f"(median of {len(vals[('direct','bulk1_mib_s')])} rounds; xD = ratio to direct, xS = ratio to socat; raw: {sys.argv[1]})")
PY

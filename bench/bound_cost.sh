#!/usr/bin/env bash
# What the int arrays of a large bound cost a server (bench/pb.idl: a bound
# of 1,000,000 ints), Velorin's server against an rpcgen server of the same
# wire format (bench/pb_rpcgen.x), over TCP:
#
#  1. the CPU time per call, user and system, of out (fill) and inout
#     (twice) calls that carry 16 KiB, 64 KiB and 1 MiB (bench/loop_cost.sh
#     counts their user-space instructions);
#  2. out and inout calls of 16 KiB on a fresh server and on a server whose
#     first call of the procedure carried the whole bound (4 MB): the
#     instructions per call (callgrind), the CPU time per call and the
#     resident memory of the server after the last call;
#  3. the runtime's result storage alone (bench/block_cycle.c): the CPU time
#     of a block's cycle through a call of 16 KiB, fresh and after a cycle
#     that wrote the whole bound, and the resident memory after the cycles.
#
# Not a test: it prints figures for this machine. Needs valgrind.
#
# CPU time is the scheduler's count of the time the server spent on a
# processor (/proc/<pid>/schedstat), in user space and in the kernel,
# while a client loop makes its calls on one connection, after a first
# loop of the same calls (behind the call of the bound where there is one)
# has warmed the server up; each figure is the best of ROUNDS (7) rounds,
# in which the servers take turns at going first. Instructions per call
# are counted as bench/loop_cost.sh counts them.
#
#   bash bench/bound_cost.sh        uses ./install (built when missing)
#   VELORIN_PREFIX=dir ROUNDS=3 bash bench/bound_cost.sh
#   BENCH_CC=reno bash bench/bound_cost.sh   in a network namespace of its
#                                  own, as bench/bench.sh runs with it
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/lib.sh"
bench_private_network "$0" "$@"
bench_callgrind_setup

prog=$((${VELORIN_BENCH_PROGRAM:-0x20000500}))
rounds=${ROUNDS:-7}
bound=1000000
bench_build_velorin "$prefix" "$work/velorin" $prog pb "$top/bench/pb_impl.c" "$top/bench/pb_loop.c"
bench_build_rpcgen pb_rpcgen "$work/rpcgen" $((prog + 1))
server_of() { if [ "$1" = velorin ]; then echo "$work/velorin/pb_server"; else echo "$work/rpcgen/pb_rpcgen_server"; fi; }
number_of() { if [ "$1" = velorin ]; then echo $prog; else echo $((prog + 1)); fi; }

# loop <kind> <call> <ints> <calls> [first]: the client loop against a server.
loop() {
  "$work/velorin/pb_client" 127.0.0.1 "$(number_of "$1")" tcp "$2" "$3" "$4" ${5:+"$5"} </dev/null >/dev/null
}

on_cpu() { awk '{ print $1 }' "/proc/$1/schedstat"; }

# cpu_and_memory <kind> <call> <ints> <warm-up> <calls> [first]: "<ns per
# call> <resident KiB>" of one server, started for the measurement.
cpu_and_memory() {
  local kind=$1 call=$2 ints=$3 warm=$4 calls=$5 first=${6:-} a b rss
  "$(server_of "$kind")" </dev/null >/dev/null 2>&1 &
  server_pid=$!
  bench_wait_registered "$(number_of "$kind")"
  loop "$kind" "$call" "$ints" "$warm" $first
  a=$(on_cpu $server_pid)
  loop "$kind" "$call" "$ints" "$calls"
  b=$(on_cpu $server_pid)
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status")
  kill -TERM $server_pid
  wait $server_pid 2>/dev/null || true
  server_pid=""
  echo $(( (b - a) / calls )) "$rss"
}

# instructions <kind> <call> <ints> <calls> [first]: what a server under
# callgrind executes while the client loop makes its calls.
instructions() {
  local kind=$1 out
  out=$(mktemp "$work/callgrind.XXXXXX")
  valgrind --tool=callgrind --callgrind-out-file="$out" "$(server_of "$kind")" </dev/null >"$out.log" 2>&1 &
  server_pid=$!
  bench_wait_registered "$(number_of "$kind")" 900
  loop "$@"
  kill -TERM $server_pid
  wait $server_pid 2>/dev/null || true
  server_pid=""
  awk '/^summary:/ { print $2 }' "$out"
}

# per_call_instructions <kind> <call> <ints> <short> <long> [first]
per_call_instructions() {
  local a b
  a=$(instructions "$1" "$2" "$3" "$4" ${6:+"$6"})
  b=$(instructions "$1" "$2" "$3" "$5" ${6:+"$6"})
  echo $(( (b - a) / ($5 - $4) ))
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN{ print (b == "" || a + 0 < b + 0 ? a : b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.2f", a / b }'; }
us() { awk -v ns="$1" 'BEGIN{ printf "%.1f", ns / 1000 }'; }

# best <call> <ints> <warm-up> <calls> [first]: sets cpu[kind] and rss[kind],
# the best of the rounds, the servers taking turns at going first.
best() {
  local round kind order got
  cpu=([velorin]="" [rpcgen]="")
  rss=([velorin]="" [rpcgen]="")
  for round in $(seq 1 "$rounds"); do
    order="velorin rpcgen"
    if [ $((round % 2)) -eq 0 ]; then order="rpcgen velorin"; fi
    for kind in $order; do
      got=$(cpu_and_memory "$kind" "$@")
      cpu[$kind]=$(smaller "${got% *}" "${cpu[$kind]}")
      rss[$kind]=$(smaller "${got#* }" "${rss[$kind]}")
    done
  done
}
declare -A cpu rss

echo "== server CPU per call, user and system (best of $rounds rounds)"
printf "%-14s %12s %12s %6s\n" call Velorin rpcgen ratio
while read -r name call ints warm calls; do
  best "$call" "$ints" "$warm" "$calls"
  printf "%-14s %10s µs %10s µs %6s\n" "${name//_/ }" "$(us "${cpu[velorin]}")" \
    "$(us "${cpu[rpcgen]}")" "$(ratio "${cpu[velorin]}" "${cpu[rpcgen]}")"
done <<'ROWS'
out_16_KiB fill 4096 200 4000
out_64_KiB fill 16384 100 1000
out_1_MiB fill 262144 10 100
inout_16_KiB twice 4096 200 4000
inout_64_KiB twice 16384 100 1000
inout_1_MiB twice 262144 10 100
ROWS

echo
echo "== calls of 16 KiB on a fresh server and after one call of the bound"
printf "%-24s %12s %12s %6s %10s %10s %6s %9s %9s\n" "" "Velorin" "rpcgen" ratio \
  "CPU V" "CPU r" ratio "RSS V" "RSS r"
for call in fill twice; do
  for first in "" $bound; do
    label="$call, fresh"
    if [ -n "$first" ]; then label="$call, after the bound"; fi
    best "$call" 4096 200 4000 $first
    v=$(per_call_instructions velorin "$call" 4096 20 120 $first)
    g=$(per_call_instructions rpcgen "$call" 4096 20 120 $first)
    printf "%-24s %12s %12s %6s %7s µs %7s µs %6s %6s KiB %6s KiB\n" \
      "$label" "$v" "$g" "$(ratio "$v" "$g")" \
      "$(us "${cpu[velorin]}")" "$(us "${cpu[rpcgen]}")" "$(ratio "${cpu[velorin]}" "${cpu[rpcgen]}")" \
      "${rss[velorin]}" "${rss[rpcgen]}"
  done
done

echo
echo "== the runtime's storage of the bound alone, per call of 16 KiB (best of $rounds runs)"
cc -O2 -I"$prefix/include" $tirpc_cflags -o "$work/block_cycle" "$top/bench/block_cycle.c" \
  -L"$prefix/lib" -lvlrpc $tirpc_libs
printf "%-24s %10s %10s\n" "" CPU RSS
for call in out inout; do
  for first in fresh after; do
    best_cycle=""
    for round in $(seq 1 "$rounds"); do
      got=$("$work/block_cycle" $call $first 20000)
      if [ -z "$best_cycle" ] || awk -v a="${got% *}" -v b="${best_cycle% *}" 'BEGIN{ exit !(a < b) }'; then
        best_cycle=$got
      fi
    done
    printf "%-24s %7s µs %6s KiB\n" "$call, ${first/after/after the bound}" "${best_cycle% *}" "${best_cycle#* }"
  done
done

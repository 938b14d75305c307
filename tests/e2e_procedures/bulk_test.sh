#!/usr/bin/env bash
# Calls over TCP far larger than one record fragment (70,000 ints and
# 1 MiB), and a reply of 1 MiB, in every process model of a generated
# server: in place, forked per call, forked per connection and in the
# asynchronous mode; each through the generated C stub, through a plain
# handle of the RPC library (clnt_create, default buffers) and through one
# with 256 KiB buffers. The clients send records of 16 and more fragments.
# And a reply of 1 MiB without the 40 ms stall of a last short segment held
# back until the client acknowledges (the server's connections send small
# segments at once), in every model.
# And in each model, the storage of out and inout arrays and of an inout
# string, which the procedure reads before it writes, found zeroed.
source "$(dirname "$0")/proc_lib.sh"

e2e_setup bulk
proc_claim_program prog
proc_claim_program conn_prog
proc_claim_program async_prog
proc_prepare calls bulk.idl bulk -DBULK_PROGRAM_NUMBER=$prog
proc_prepare connection bulk.idl bulk -DBULK_PROGRAM_NUMBER=$conn_prog -DBULK_FORK_ON_CONNECTION
proc_prepare asynchronous bulk.idl bulk -DBULK_PROGRAM_NUMBER=$async_prog -DBULK_ASYNCHRONOUS
proc_prepared

e2e_start_server calls "$work/calls" "$(e2e_registered $prog 1)" ./bulk_server
e2e_start_server connection "$work/connection" "$(e2e_registered $conn_prog 1)" ./bulk_server
e2e_start_server asynchronous "$work/asynchronous" "$(e2e_registered $async_prog 1)" ./bulk_server

# model | server directory | procedure
models="in place|calls|sum
fork on call|calls|forked_sum
fork on connection|connection|sum
asynchronous|asynchronous|sum
in place, 1 MiB back|calls|negate
fork on connection, 1 MiB back|connection|negate
asynchronous, 1 MiB back|asynchronous|negate"
while IFS='|' read -r model dir proc; do
  for how in stub plain wide; do
    for n in 70000 262144; do
      e2e_expect "$model, $how client, $n ints" "ok $proc $n" \
        "$(timeout 60 "$work/$dir/bulk_client" 127.0.0.1 $how $proc $n 2>&1)"
    done
  done
done <<<"$models"

# The stall shows on many calls when server and client each keep a
# processor of their own; unpinned, the scheduler hides it on most calls.
# The first two processors this test may use, when it has two.
cpus=$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }' | head -n 2)
pinned=""
if command -v taskset >/dev/null && [ "$(echo "$cpus" | wc -l)" -eq 2 ]; then
  server_cpu=$(echo "$cpus" | head -n 1) client_cpu=$(echo "$cpus" | tail -n 1)
  for pid in "${e2e_server_pids[@]}"; do
    taskset -a -p -c "$server_cpu" "$pid" >/dev/null
  done
  pinned="taskset -c $client_cpu"
fi
stalls="in place|calls|echo
fork on call|calls|forked_echo
fork on connection|connection|echo
asynchronous|asynchronous|echo"
# A sanitized server takes longer to fork than the stall lasts, and as
# long again from one fork to the next: where a process is forked for
# every call (a child for the call, the next watcher), no timing can tell
# the stall.
case $VELORIN_TEST_CC_FLAGS in
*-fsanitize=*) stalls=$(grep -v '^fork on call\|^asynchronous' <<<"$stalls") ;;
esac
while IFS='|' read -r model dir proc; do
  e2e_expect "$model, 1 MiB back without a stall" "fast $proc 1048576" \
    "$(timeout 60 $pinned "$work/$dir/bulk_client" 127.0.0.1 timed $proc 1048576 2>&1)"
done <<<"$stalls"

# Storage zeroed up to the bound, on the first call and on one after a call
# that filled it (kept small blocks, fresh large ones, inout arrays decoded
# into their result storage).
blanks="in place|calls|
fork on call|calls|forked_
fork on connection|connection|
asynchronous|asynchronous|"
while IFS='|' read -r model dir prefix; do
  for storage in out inout string; do
    e2e_expect "$model, $storage storage found zeroed" "ok ${prefix}${storage}_blank" \
      "$(timeout 60 "$work/$dir/bulk_client" 127.0.0.1 stub ${prefix}${storage}_blank 1000 2>&1)"
  done
done <<<"$blanks"

e2e_servers_alive
e2e_finish

#!/usr/bin/env bash
# Strings measured by their own length at and around their bound, inout and
# out, back into the caller's storage over TCP and UDP, from a Velorin server
# and from rpcgen's; a string one character longer is not sent (1: cannot
# encode), and calls that time out (5) leave the caller's string as it was.
# Bytes inside inout data whose bound (a member) the server raises: taken
# into the caller's storage up to the room the caller gave, refused beyond
# it (2: cannot decode), the storage untouched. Ints of an inout array of a
# constant bound at and around it, and one more than were sent, refused.
source "$(dirname "$0")/proc_lib.sh"

command -v rpcgen >/dev/null || { echo "rpcgen is not installed"; exit 77; }

e2e_setup bound
proc_claim_program prog
proc_claim_program peer
proc_compile server bound.idl bound -DBOUND_PROGRAM_NUMBER=$prog
proc_build bound
e2e_start_server bound "$work/server" "$(e2e_registered $prog 1)" ./bound_server

mkdir -p "$work/peer" && cd "$work/peer" || e2e_abort "cd peer"
cp "$procs_dir/bound.x" "$procs_dir/bound_rpcgen_impl.c" .
rpcgen -DBOUND_PROGRAM_NUMBER=$peer -h -o bound.h bound.x &&
  rpcgen -DBOUND_PROGRAM_NUMBER=$peer -c -o bound_rpc_xdr.c bound.x &&
  rpcgen -DBOUND_PROGRAM_NUMBER=$peer -s udp -s tcp -o bound_rpc_svc.c bound.x ||
  e2e_abort "rpcgen bound.x failed"
cc -g $VELORIN_TEST_CC_FLAGS -I/usr/include/tirpc -o bound_peer bound_rpc_svc.c bound_rpc_xdr.c \
  bound_rpcgen_impl.c -ltirpc >make.log 2>&1 || { cat make.log >&2; e2e_abort "peer build failed"; }
# rpcgen's server leaves SIGPIPE as it is: its late answer to a client that
# has given up and closed would end it.
e2e_start_server peer "$work/peer" "$(e2e_registered $peer 1)" bash -c "trap '' PIPE; exec ./bound_peer"
peer_pid=${e2e_server_pids[-1]}
cd "$work/server" || e2e_abort "cd server"

expected="turn 0 [] status 0
turn 15 [AAAAAAAAAAAAAAA] status 0
turn 16 [AAAAAAAAAAAAAAAA] status 0
fill 0 [] status 0
fill 15 [ooooooooooooooo] status 0
fill 16 [oooooooooooooooo] status 0
turn 17 kept status 1
grow 0 into 4: 0 [] own status 0
grow 1 into 4: 1 [g] own status 0
grow 2 into 4: 2 [gg] own status 0
grow 3 into 4: 3 [ggg] own status 0
grow 4 into 4: 4 [gggg] own status 0
grow 5 into 4: own status 2
grow 64 into 1: own status 2
twice 0+0: 0 [1 2 3 4 5 6 7 8] status 0
twice 1+0: 1 [2 2 3 4 5 6 7 8] status 0
twice 7+0: 7 [2 4 6 8 10 12 14 8] status 0
twice 8+0: 8 [2 4 6 8 10 12 14 16] status 0
twice 9+0: kept status 1"
# A server of the interface sends back as many ints as came; rpcgen's sends
# one more when asked to, which the client refuses, within the bound as
# beyond it: the caller's array holds the count the request sent.
velorin_more="twice 7+1: 7 [2 4 6 8 10 12 14 8] status 0
twice 8+1: 8 [2 4 6 8 10 12 14 16] status 0"
rpcgen_more="twice 7+1: kept status 2
twice 8+1: kept status 2"
for proto in tcp udp; do
  e2e_expect "Velorin server over $proto" "$expected
$velorin_more" "$(timeout 20 ./bound_client 127.0.0.1 $proto $prog 2>&1)"
  e2e_expect "rpcgen server over $proto" "$expected
$rpcgen_more" "$(timeout 20 ./bound_client 127.0.0.1 $proto $peer 2>&1)"
done

# The peer stopped: it takes the calls and never answers them.
kill -STOP "$peer_pid"
for proto in tcp udp; do
  e2e_expect "silent server over $proto" "silent turn kept status 5
silent fill kept status 5" "$(timeout 20 ./bound_client 127.0.0.1 $proto $peer silent 2>&1)"
done
kill -CONT "$peer_pid"
e2e_servers_alive
e2e_finish

#!/usr/bin/env bash
# Arrays sized through pointers (null ones from an ordinary call, a
# NON_BLOCKING procedure's zeroed result), strings sized through a pointer
# that freeing releases, sized union arms and sized arguments: ordinary calls
# over TCP and UDP, then hand-made requests whose counts disagree with their
# sizes, each refused while the server keeps serving.
source "$(dirname "$0")/proc_lib.sh"
proc_need_python

e2e_setup sizes
proc_claim_program prog
proc_compile server sizes.idl sizes -DSIZES_PROGRAM_NUMBER=$prog
proc_build sizes CXX_CLIENT_SRCS=
e2e_start_server sizes "$work/server" "$(e2e_registered $prog 1)" ./sizes_server

expected="ptrsum of nothing 0 status 0
ptrsum of no size 0 status 0
ptrsum 6 -1 -2 -3 status 0
ptrnames of nothing 0 status 0
ptrnames of no size 0 status 0
namelen of nothing 0 status 0
ptrnames 3 a bc status 0
holdsum of nothing 0 status 0
holdsum -3 1 2 status 0
armsum ints 3 -1 -2 status 0
armsum bytes 294 abc status 0
countsum 6 status 0
later 7 1 2 3 status 0"
for proto in tcp udp; do
  e2e_expect "calls over $proto" "$expected" "$(timeout 20 ./sizes_client 127.0.0.1 $proto $prog 2>&1)"
done

proc_send_requests sizes "$work/server/sizes.h" "$prog" "requests with disagreeing sizes"

e2e_servers_alive
e2e_stop_servers
proc_sanitizer_quiet "$work/sizes.log"
e2e_finish

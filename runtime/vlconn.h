/* Connection transport of the server runtime: private to the runtime's
 * sources, not installed. */
#ifndef VLCONN_H
#define VLCONN_H

#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>
#include <rpc/rpc.h>

/* Makes a transport of connected stream socket fd and registers it with the
 * RPC library, which then serves its calls from svc_getreqset like those of
 * any other transport. The transport reads without blocking: it gathers
 * the fragments of a record as they arrive, however many there are, and
 * hands a call to the library when its record is whole; the call of a
 * large record that is arriving is decoded as it comes, with short,
 * bounded waits for its pieces, and served once whole when they are late. A
 * record longer than max_record bytes, a broken call header, the peer's
 * close or a failed read or write ends the connection. A reply that the
 * socket cannot take at once waits in the connection, which has no further
 * call served until the reply is out; it is closed when its peer takes
 * nothing of the reply for the stall time, as is one whose partial record
 * does not grow for that long. Of a long reply a window waits, the rest
 * goes to a child of its own. The records and waiting replies of all
 * connections together stay within VL_MAX_HELD_BYTES. Null when memory is
 * short or fd is beyond FD_SETSIZE; fd is then left as it was. */
SVCXPRT* vlsrv_conn_create(int fd, u_int max_record);

/* Set when the connections the loop must not read or must wait on to
 * write have changed: the loop then makes its wait again, and clears it. */
extern int vlsrv_conn_changed;
/* Non-zero while a connection needs the loop: a reply waits, or the
 * connection waits for the child serving its call (the loop then watches
 * for its end). */
extern int vlsrv_conn_waits;
/* Clears in the first descriptors below n of set the connections that are
 * not to be read now. */
void vlsrv_conn_leave_out_quiet(fd_set* set, int n);
/* Adds what the connections wait for to a wait: the descriptor that tells
 * of ended children to rd, the connections whose replies wait to wr (and
 * *writes becomes 1 when there is one). One above the highest descriptor
 * added, 0 when none is. */
int vlsrv_conn_add_waits(fd_set* rd, fd_set* wr, int* writes);
/* The time until the stall time of a waiting reply is up, in wait; null
 * when no reply waits. */
struct timeval* vlsrv_conn_stall_left(struct timeval* wait);
/* After a wait with what vlsrv_conn_add_waits added (wr null when the wait
 * had no write set): serves the connections whose child has ended, writes
 * the waiting replies their peers take, closes the stalled connections.
 * Clears in rd the descriptor it reads itself. */
void vlsrv_conn_after_wait(fd_set* rd, const fd_set* wr);
/* Makes the pipe through which the reaper wakes the loop, unless it is
 * there already: called as the server starts. 0 when it cannot be made
 * or watched. */
int vlsrv_conn_open_wake_pipe(void);
/* In a child that goes on serving connections of its own: a pipe of its
 * own, so that the wakes of its children and those of its parent's never
 * meet. */
void vlsrv_conn_renew_wake_pipe(void);
/* Whether a child may be forked for the call on xprt: a connection of the
 * runtime's own must be able to wait for it (the pipe is there, or can be
 * made now); other transports always may. */
int vlsrv_conn_can_hold(SVCXPRT* xprt);
/* In the parent, right after child was forked to serve the call on xprt
 * (which vlsrv_conn_can_hold allowed): the connection's next call waits
 * until the child has ended. Call with SIGCHLD blocked. Transports other
 * than the runtime's are left alone. */
void vlsrv_conn_hold(SVCXPRT* xprt, pid_t child);
/* Called by the reaper for every child that has ended, with its wait
 * status: a connection whose child a signal ended is closed, since its
 * reply may be cut. */
void vlsrv_conn_child_ended(pid_t pid, int status);
/* In a child that serves one call on xprt: its replies are written whole
 * before the child goes on, waiting for the peer as long as it reads. */
void vlsrv_conn_write_through(SVCXPRT* xprt);

#endif /* VLCONN_H */

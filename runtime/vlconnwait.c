/* Replies that wait for their peer, and children that serve a
 * connection's call or finish a long reply: the connections the loop must
 * not read for now, the ones it must wait on to write, the stall times of
 * waiting replies and partial records, and the pipe through which the
 * reaper tells the loop of an ended child. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>

#include <rpc/rpc.h>

#include "velorin.h"
#include "vlconn.h"
#include "vlconn_state.h"

/* The environment variable that sets the stall time of a waiting reply. */
#define VL_STALL_VARIABLE "VELORIN_REPLY_STALL_SECONDS"

int vlsrv_conn_changed = 0;
int vlsrv_conn_waits = 0;

/* Connections that are not read now: a reply of theirs waits, or a child
 * serves their call. The loop leaves them out of its read wait. */
static fd_set quiet_fds;
static int quiet_count = 0;
/* Connections whose reply waits for the peer: the loop waits for them to
 * become writable. */
static fd_set writing_fds;
static int writing_count = 0;
/* Connections with a partial record: the loop closes those whose record
 * has not grown for the stall time. */
static fd_set partial_fds;
static int partial_count = 0;
/* A pipe the reaper writes to when a child serving a connection's call
 * has ended: it wakes the loop, which then serves that connection again.
 * Made as the server starts, so that a full descriptor table later on
 * cannot keep a connection from waiting for its child; watched only
 * while a connection is quiet. */
static int wake_pipe[2] = {-1, -1};
/* Whether the last fork for a reply failed: reported once, until one
 * succeeds again. */
static int reply_fork_failed = 0;

/* ---- Connections the loop does not read now ---- */

/* Puts fd into set, or takes it out, and keeps the count of set; a
 * change makes the loop's wait stale. */
static void place(fd_set* set, int* count, int fd, int in)
{
    if (in == (FD_ISSET(fd, set) != 0))
        return;
    if (in)
        FD_SET(fd, set);
    else
        FD_CLR(fd, set);
    *count += in ? 1 : -1;
    /* The partial records change only the wait's time limit, which the
     * loop works out for every wait. */
    if (set != &partial_fds)
        vlsrv_conn_changed = 1;
    vlsrv_conn_waits = writing_count > 0 || partial_count > 0 || quiet_count > 0;
}

void vlsrv_conn_note_state(struct connection* c)
{
    int fd = c->xprt.xp_fd;

    place(&quiet_fds, &quiet_count, fd, vlsrv_conn_is_quiet(c));
    place(&writing_fds, &writing_count, fd, vlsrv_conn_reply_waits(c) && !c->dead);
    place(&partial_fds, &partial_count, fd, c->partial && !c->dead);
}

void vlsrv_conn_track_partial(struct connection* c)
{
    int partial = !c->dead && !c->whole && (c->record_len > 0 || c->mark_bytes > 0);

    if (partial && (!c->partial || c->record_len != c->partial_len)) {
        c->progress_ms = vlsrv_conn_now_ms();
        c->partial_len = c->record_len;
    }
    if (partial != c->partial) {
        c->partial = partial;
        vlsrv_conn_note_state(c);
    }
}

/* ---- Replies ---- */

/* Sends what the socket takes of the count parts without waiting: the
 * number of bytes sent, -1 when the connection has ended. */
static ssize_t send_parts_now(struct connection* c, struct iovec* parts, int count)
{
    struct msghdr message;
    ssize_t n;

    memset(&message, 0, sizeof message);
    message.msg_iov = parts;
    message.msg_iovlen = (size_t)count;
    do
        n = sendmsg(c->xprt.xp_fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n >= 0)
        return n;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

/* Sends what the socket takes of len bytes at at without waiting, as
 * send_parts_now does. */
static ssize_t send_now(struct connection* c, const char* at, size_t len)
{
    struct iovec part = {(void*)at, len};

    return send_parts_now(c, &part, 1);
}

/* Bytes the socket holds that the peer has not acknowledged;
 * (size_t)-1 when unknown. */
static size_t queued_bytes(const struct connection* c)
{
    int queued;

    if (ioctl(c->xprt.xp_fd, SIOCOUTQ, &queued) != 0 || queued < 0)
        return (size_t)-1;
    return (size_t)queued;
}

/* Bytes went into the socket, and part of the reply is left: the time
 * from which the peer's progress counts. What the socket holds is
 * looked at only once it has settled: what was sent already is
 * acknowledged by the peer's system without its reader taking anything. */
static void note_sent(struct connection* c)
{
    c->progress_ms = vlsrv_conn_now_ms();
    c->queue_settled = 0;
}

/* The least shrinking of the socket's queue that shows the peer's
 * reader at work: its system opens its window by a segment at a time,
 * while small changes come without the reader (a receive queue that the
 * peer's system packs tighter under memory pressure). */
static size_t least_progress(const struct connection* c)
{
    int segment;
    socklen_t len = sizeof segment;

    if (getsockopt(c->xprt.xp_fd, IPPROTO_TCP, TCP_MAXSEG, &segment, &len) != 0 || segment < 2)
        return 1;
    return (size_t)segment / 2;
}

/* Whether the peer has taken bytes from the socket since its queue was
 * last looked at. The socket takes more of a reply only once the peer
 * has freed much of its buffer, which a slow reader may take minutes
 * for; the queue shrinks with every segment the peer makes room for. */
static int peer_took_some(struct connection* c)
{
    size_t queued = queued_bytes(c);
    int took = c->queue_settled && queued != (size_t)-1 && c->queue_seen != (size_t)-1 &&
               queued + least_progress(c) <= c->queue_seen;

    c->queue_seen = queued;
    c->queue_settled = 1;
    return took;
}

/* Milliseconds from now until the waiting reply is to be looked at:
 * when the socket's queue has settled after a send, then when its stall
 * time is up. */
static long long reply_check_left(const struct connection* c, long long now)
{
    long long after = c->queue_settled ? c->stall_ms : VL_CONN_SETTLE_MS;

    return c->progress_ms + after - now;
}

/* Looks at the waiting reply at its check time: notes the settled queue,
 * or, once the stall time is up, whether the peer has taken some of it
 * meanwhile. 0 when the peer has taken nothing for the stall time. */
static int reply_check(struct connection* c, long long now)
{
    if (!c->queue_settled) {
        (void)peer_took_some(c);
        return 1;
    }
    if (now - c->progress_ms < c->stall_ms)
        return 1;
    if (!peer_took_some(c))
        return 0;
    c->progress_ms = now;
    return 1;
}

/* In a child serving one call: sends all of len bytes, waiting for the
 * peer as long as it takes some within the stall time. A peer that takes
 * nothing for that long has its connection shut down, which ends it for
 * the server too. */
static int send_waiting(struct connection* c, const char* at, size_t len)
{
    while (len > 0) {
        struct pollfd writable = {c->xprt.xp_fd, POLLOUT, 0};
        ssize_t n = send_now(c, at, len);
        int ready;

        if (n < 0)
            return 0;
        at += n;
        len -= (size_t)n;
        if (len == 0)
            break;
        if (n > 0)
            note_sent(c);
        do {
            long long now = vlsrv_conn_now_ms(), left = reply_check_left(c, now);

            ready = left > 0 ? poll(&writable, 1, (int)left) : 0;
        } while ((ready < 0 && errno == EINTR) ||
                 (ready == 0 && reply_check(c, vlsrv_conn_now_ms())));
        if (ready == 0) {
            vlsrv_conn_reset_on_close(c->xprt.xp_fd);
            shutdown(c->xprt.xp_fd, SHUT_RDWR);
            return 0;
        }
    }
    return 1;
}

/* Whether ended children are reaped by a handler, which tells the loop
 * of them: the one vl_serv_init installs. */
static int children_reaped(void)
{
    struct sigaction reaper;

    return sigaction(SIGCHLD, NULL, &reaper) == 0 && !(reaper.sa_flags & SA_SIGINFO) &&
           reaper.sa_handler != SIG_DFL && reaper.sa_handler != SIG_IGN;
}

static void report_reply_fork_failure(int error)
{
    char text[160];

    if (reply_fork_failed)
        return;
    reply_fork_failed = 1;
    snprintf(text, sizeof text, "Cannot fork for a reply: %s; its connection is closed\n",
             strerror(error));
    vlrpc_report_event(text);
}

/* Hands the rest of the reply to a child that writes it as the peer
 * takes it, while the loop serves the others; the connection's next call
 * waits for the child's end. The child sends the bytes that wait and goes
 * on encoding (1); the parent drops them and stops the encoding there
 * (0). */
static int hand_off(struct connection* c)
{
    sigset_t chld, previous;
    pid_t pid;

    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &previous);
    /* Without the reaper of vl_serv_init, or the pipe through which it
     * tells of the child's end, the connection would wait for good. */
    errno = EAGAIN;
    pid = children_reaped() && vlsrv_conn_open_wake_pipe() ? fork() : -1;
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &previous, NULL);
        c->write_through = c->reply_child = 1;
        /* Only the connection stays open here, so that the others end
         * when the server closes them. */
        close_fds(c->xprt.xp_fd);
        return vlsrv_conn_send_reply(c, 0);
    }
    if (pid < 0) {
        report_reply_fork_failure(errno);
        c->dead = 1;
    } else {
        reply_fork_failed = 0;
        c->child = pid;
        c->handed_off = 1;
    }
    vlsrv_conn_drop_pending(c);
    vlsrv_conn_note_state(c);
    sigprocmask(SIG_SETMASK, &previous, NULL);
    return 0;
}

void vlsrv_conn_end_reply_child(struct connection* c, int encoded)
{
    if (!encoded || c->dead) {
        vlsrv_conn_reset_on_close(c->xprt.xp_fd);
        shutdown(c->xprt.xp_fd, SHUT_RDWR);
        _exit(1);
    }
    _exit(0);
}

/* Moves the bytes that wait to the front of the reply buffer; whether a
 * fragment fits behind them then. */
static int move_to_front(struct connection* c)
{
    size_t waiting = c->pending_end - c->pending_at;

    memmove(c->pending, c->pending + c->pending_at, waiting);
    c->pending_at = 0;
    c->pending_end = waiting;
    return c->pending_end + VL_CONN_SEND_SIZE <= c->pending_cap;
}

int vlsrv_conn_fragment_room(struct connection* c)
{
    size_t waiting = c->pending_end - c->pending_at;

    if (c->pending_end + VL_CONN_SEND_SIZE <= c->pending_cap)
        return 1;
    /* The bytes that wait move rather than the buffer grows when that
     * costs no more than the room it makes. */
    if (c->pending_at > 0 && c->pending_at >= waiting && move_to_front(c))
        return 1;
    if (waiting + VL_CONN_SEND_SIZE > VL_CONN_REPLY_WINDOW)
        return hand_off(c);
    if (vlsrv_conn_reserve_pending(c, c->pending_end + VL_CONN_SEND_SIZE))
        return 1;
    if (c->pending_at > 0 && move_to_front(c))
        return 1;
    return hand_off(c);
}

/* The socket took sent bytes of those that wait (-1: the connection has
 * ended): when it took them all the buffer is empty again; else what is
 * left waits, the connection with it, and the peer's progress counts from
 * now; in a child that serves one call, it is written, waiting for the
 * peer. 0 when the connection cannot take them. */
static int took(struct connection* c, ssize_t sent)
{
    if (sent < 0) {
        c->dead = 1;
        return 0;
    }
    if ((size_t)sent == c->pending_end - c->pending_at) {
        c->pending_at = c->pending_end = 0;
        return 1;
    }
    c->pending_at += (size_t)sent;
    note_sent(c);
    if (c->write_through)
        return vlsrv_conn_send_reply(c, 0);
    vlsrv_conn_note_state(c);
    return 1;
}

int vlsrv_conn_send_reply(struct connection* c, size_t fresh)
{
    size_t waiting = c->pending_end - c->pending_at;

    if (c->write_through) {
        if (!send_waiting(c, c->pending + c->pending_at, waiting)) {
            c->dead = 1;
            return 0;
        }
        c->pending_at = c->pending_end = 0;
        return 1;
    }
    /* Behind bytes that wait already the socket was full a moment ago:
     * the fresh ones wait with them, and the loop sends them all once the
     * socket takes more. */
    if (waiting > fresh)
        return 1;
    return took(c, send_now(c, c->pending + c->pending_at, waiting));
}

int vlsrv_conn_send_joined(struct connection* c, size_t head, const char* tail, size_t len)
{
    char* fragment = c->pending + c->pending_end;
    struct iovec parts[2] = {{fragment, head}, {(void*)tail, len}};
    ssize_t sent = send_parts_now(c, parts, 2);

    /* What the socket did not take waits in the fragment's room, which
     * the buffer holds. */
    if (sent >= 0 && (size_t)sent < head + len)
        memcpy(fragment + head, tail, len);
    c->pending_end += head + len;
    return took(c, sent);
}

/* The stall time of a waiting reply: the environment's, else the
 * runtime's. */
long vlsrv_conn_stall_time_ms(void)
{
    const char* text = getenv(VL_STALL_VARIABLE);
    char* end;
    long seconds;

    if (text != NULL) {
        errno = 0;
        seconds = strtol(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && seconds > 0 && seconds <= 86400)
            return seconds * 1000;
    }
    return VL_REPLY_STALL_SECONDS * 1000L;
}

/* ---- What the loop asks of the connections ---- */

/* Lets the RPC library serve the connection again: a record read already
 * is served at once. The connection may be gone afterwards. */
static void serve_again(struct connection* c) { svc_getreq_common(c->xprt.xp_fd); }

/* Writes what the socket takes of the waiting reply; once it is all out,
 * the connection's next call is served. */
static void flush_pending(struct connection* c)
{
    ssize_t n =
        c->dead ? -1 : send_now(c, c->pending + c->pending_at, c->pending_end - c->pending_at);

    if (n < 0) {
        SVC_DESTROY(&c->xprt);
        return;
    }
    if (n > 0)
        c->pending_at += (size_t)n;
    if (vlsrv_conn_reply_waits(c)) {
        if (n > 0)
            note_sent(c);
        return;
    }
    vlsrv_conn_drop_pending(c);
    vlsrv_conn_note_state(c);
    serve_again(c);
}

long long vlsrv_conn_idle_ms(struct connection* c, long long now)
{
    if (vlsrv_conn_reply_waits(c) && c->queue_settled && peer_took_some(c))
        c->progress_ms = now;
    return now - c->progress_ms;
}

/* Milliseconds from now until the timed connection is to be looked at:
 * its waiting reply, or the stall time of its partial record. */
static long long check_left(const struct connection* c, int fd, long long now)
{
    if (FD_ISSET(fd, &writing_fds))
        return reply_check_left(c, now);
    return c->progress_ms + c->stall_ms - now;
}

/* Whether the timed connection, at its check time, may stay: its waiting
 * reply has not stalled; a partial record has none but its stall time. */
static int keeps_going(struct connection* c, int fd, long long now)
{
    return FD_ISSET(fd, &writing_fds) && reply_check(c, now);
}

/* Closes the connections whose waiting reply or partial record has made
 * no progress for their stall time; the time until the next one is to be
 * looked at, in ms, or -1 when none is timed. */
static long long expire_stalled(int close_due)
{
    long long now = vlsrv_conn_now_ms(), next = -1;
    int fd;

    for (fd = 0; writing_count + partial_count > 0 && fd < vlsrv_conn_top; fd++) {
        struct connection* c = vlsrv_conn_table[fd];
        long long left;

        if (c == NULL || !(FD_ISSET(fd, &writing_fds) || FD_ISSET(fd, &partial_fds)))
            continue;
        left = check_left(c, fd, now);
        if (left <= 0 && close_due) {
            if (!keeps_going(c, fd, now)) {
                vlsrv_conn_reset_on_close(fd);
                SVC_DESTROY(&c->xprt);
                continue;
            }
            left = check_left(c, fd, now);
        }
        if (left < 0)
            left = 0;
        if (next < 0 || left < next)
            next = left;
    }
    return next;
}

void vlsrv_conn_leave_out_quiet(fd_set* set, int n)
{
    int w, words = (n + __NFDBITS - 1) / __NFDBITS;

    if (quiet_count == 0)
        return;
    for (w = 0; w < words; w++)
        __FDS_BITS(set)[w] &= ~__FDS_BITS(&quiet_fds)[w];
}

int vlsrv_conn_add_waits(fd_set* rd, fd_set* wr, int* writes)
{
    int top = 0, fd;

    if (quiet_count > 0 && wake_pipe[0] >= 0) {
        FD_SET(wake_pipe[0], rd);
        top = wake_pipe[0] + 1;
    }
    for (fd = 0; writing_count > 0 && fd < vlsrv_conn_top; fd++)
        if (FD_ISSET(fd, &writing_fds)) {
            FD_SET(fd, wr);
            *writes = 1;
            if (fd >= top)
                top = fd + 1;
        }
    return top;
}

struct timeval* vlsrv_conn_stall_left(struct timeval* wait)
{
    long long left;

    if (writing_count + partial_count == 0)
        return NULL;
    left = expire_stalled(0);
    if (left < 0)
        return NULL;
    wait->tv_sec = (time_t)(left / 1000);
    wait->tv_usec = (suseconds_t)(left % 1000 * 1000);
    return wait;
}

/* Whether the connection's socket is shut down or broken: a child whose
 * peer stopped reading shuts it down, and the records read already must
 * not be served on it. */
static int shut_down(struct connection* c)
{
    struct pollfd state = {c->xprt.xp_fd, 0, 0};

    return poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR)) != 0;
}

/* Serves again the connections whose child has ended, but those that
 * the child has found broken and those whose child was killed: its reply
 * may have been cut anywhere, and a record written after it would land
 * inside it. Those end at once, with a reset. */
static void serve_released(void)
{
    char bytes[64];
    int fd;

    while (read(wake_pipe[0], bytes, sizeof bytes) > 0)
        ;
    for (fd = 0; fd < vlsrv_conn_top; fd++) {
        struct connection* c = vlsrv_conn_table[fd];

        if (c != NULL && c->released) {
            int killed = c->child_killed;

            c->released = 0;
            c->child_killed = 0;
            vlsrv_conn_note_state(c);
            if (killed)
                vlsrv_conn_reset_on_close(fd);
            if (killed || shut_down(c))
                SVC_DESTROY(&c->xprt);
            else
                serve_again(c);
        }
    }
}

void vlsrv_conn_after_wait(fd_set* rd, const fd_set* wr)
{
    fd_set writable;
    int fd;

    if (wake_pipe[0] >= 0 && FD_ISSET(wake_pipe[0], rd)) {
        FD_CLR(wake_pipe[0], rd);
        serve_released();
    }
    if (writing_count + partial_count == 0)
        return;
    /* The connections whose replies wait when the wait began: flushing
     * one may serve its next call, whose reply may wait again. */
    writable = writing_fds;
    for (fd = 0; wr != NULL && fd < vlsrv_conn_top; fd++)
        if (FD_ISSET(fd, &writable) && FD_ISSET(fd, wr) && vlsrv_conn_table[fd] != NULL &&
            vlsrv_conn_reply_waits(vlsrv_conn_table[fd]))
            flush_pending(vlsrv_conn_table[fd]);
    (void)expire_stalled(1);
}

int vlsrv_conn_open_wake_pipe(void)
{
    if (wake_pipe[0] >= 0)
        return 1;
    if (pipe(wake_pipe) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
        return 0;
    }
    for (int end = 0; end < 2; end++) {
        fcntl(wake_pipe[end], F_SETFL, O_NONBLOCK);
        fcntl(wake_pipe[end], F_SETFD, FD_CLOEXEC);
    }
    if (wake_pipe[0] >= FD_SETSIZE) {
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        errno = EMFILE;
        return 0;
    }
    vlsrv_conn_changed = 1;
    return 1;
}

void vlsrv_conn_renew_wake_pipe(void)
{
    if (wake_pipe[0] >= 0) {
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    (void)vlsrv_conn_open_wake_pipe();
}

int vlsrv_conn_can_hold(SVCXPRT* xprt)
{
    return vlsrv_conn_of(xprt) == NULL || vlsrv_conn_open_wake_pipe();
}

void vlsrv_conn_hold(SVCXPRT* xprt, pid_t child)
{
    struct connection* c = vlsrv_conn_of(xprt);

    if (c == NULL)
        return;
    c->child = child;
    vlsrv_conn_note_state(c);
}

void vlsrv_conn_child_ended(pid_t pid, int status)
{
    int fd;

    for (fd = 0; fd < vlsrv_conn_top; fd++) {
        struct connection* c = vlsrv_conn_table[fd];

        if (c != NULL && c->child == pid) {
            c->child = 0;
            c->child_killed = WIFSIGNALED(status);
            c->released = 1;
            (void)!write(wake_pipe[1], "", 1);
            return;
        }
    }
}

void vlsrv_conn_write_through(SVCXPRT* xprt)
{
    struct connection* c = vlsrv_conn_of(xprt);

    if (c != NULL)
        c->write_through = 1;
}

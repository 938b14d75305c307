/* The runtime's own transport for accepted TCP connections.
 *
 * The RPC library's connection transport reads a record with blocking
 * reads, so a client that sends part of a call stops a server that serves
 * in place until that client goes on; and its non-blocking mode takes the
 * first fragment of a record for the whole record. This transport reads
 * only what the socket holds at the time, keeps a record's fragments until
 * the last one is in, and only then lets the library decode the call
 * header and run its dispatch; a large call that is arriving is decoded
 * as it comes instead, each wait for its bytes short and bounded
 * (vlconnarrive.c). Replies leave as the library's own connection
 * transport writes them: records of 64 KiB fragments, encoded
 * straight into the connection's reply buffer (vlconnout.c); what the
 * socket cannot take at once waits there for the peer (vlconnwait.c),
 * and the memory that partial records and waiting replies hold is
 * bounded over all connections together (vlconnmem.c). */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <rpc/rpc.h>
#include <rpc/svc_mt.h>

#include "vlconn.h"
#include "vlconn_state.h"

/* Bytes one read takes from the socket. */
#define VL_CONN_CHUNK 65536
/* Bytes a connection may read in one serving pass before it lets the loop
 * serve the others: a peer that sends without end (fragments of length 0
 * never reach the record bound) cannot keep the loop for itself. A record
 * of a few MiB whose bytes are all there is still taken whole in one
 * pass, and decoded while its first bytes are in the processor's cache:
 * split over passes, the reads of the other connections in between push
 * them out (a record of 1 MiB and its marks took two passes of 1 MiB, and
 * its call cost 7 % more CPU time with four clients). */
#define VL_CONN_PASS_BYTES (64 * VL_CONN_CHUNK)
#define LAST_FRAGMENT 0x80000000u

struct connection* vlsrv_conn_table[FD_SETSIZE];
int vlsrv_conn_top = 0;

/* A record mark is complete: checks the fragment against the bound. */
static int begin_fragment(struct connection* c)
{
    u_int32_t mark;

    memcpy(&mark, c->mark, sizeof mark);
    mark = ntohl(mark);
    c->fragment_left = mark & ~LAST_FRAGMENT;
    c->fragment_last = (mark & LAST_FRAGMENT) != 0;
    return c->fragment_left <= c->max_record - c->record_len;
}

/* A fragment whose bytes are all in ends the record when it is the last;
 * the next bytes are a mark. */
static void end_fragment(struct connection* c)
{
    if (c->mark_bytes == 4 && c->fragment_left == 0) {
        c->whole = c->fragment_last;
        c->mark_bytes = 0;
    }
}

/* Moves read bytes into the record until it is whole or they are used up;
 * 0 when the record breaks the bound or memory is short. */
static int gather(struct connection* c)
{
    while (!c->whole && c->raw_at < c->raw_end) {
        size_t take;

        if (c->mark_bytes < 4) {
            c->mark[c->mark_bytes++] = (unsigned char)c->raw[c->raw_at++];
            if (c->mark_bytes == 4 && !begin_fragment(c))
                return 0;
        } else {
            take = c->raw_end - c->raw_at;
            if (take > c->fragment_left)
                take = c->fragment_left;
            if (!vlsrv_conn_reserve_record(c, c->record_len + take))
                return 0;
            memcpy(c->record + c->record_len, c->raw + c->raw_at, take);
            c->record_len += take;
            c->raw_at += take;
            c->fragment_left -= take;
        }
        end_fragment(c);
    }
    return 1;
}

/* Reads what the socket holds into the count buffers of parts, without
 * waiting: the number of bytes read, 0 when it holds nothing now, -1 when
 * the connection has ended. */
static ssize_t receive(struct connection* c, struct iovec* parts, int count)
{
    struct msghdr message;
    ssize_t n;

    memset(&message, 0, sizeof message);
    message.msg_iov = parts;
    message.msg_iovlen = (size_t)count;
    do
        n = recvmsg(c->xprt.xp_fd, &message, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return -1;
}

static size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

/* The bytes of a fragment that the next read may put straight into the
 * record: the room it has already while the mark is not known yet, else
 * room for at most a chunk of what the mark announces; 0 when memory is
 * short or the bound leaves no room. */
static int record_room(struct connection* c, size_t* room)
{
    /* A connection whose large buffer another took takes one before it
     * reads: its bytes then land straight in it. */
    if (c->record_cap == 0 && c->record_was_large && !vlsrv_conn_reserve_record(c, 1))
        return 0;
    if (c->mark_bytes == 4 && c->fragment_left > c->record_cap - c->record_len &&
        !vlsrv_conn_reserve_record(c, c->record_len + smaller(c->fragment_left, VL_CONN_CHUNK)))
        return 0;
    *room = smaller(c->record_cap - c->record_len, VL_CONN_CHUNK);
    if (c->mark_bytes == 4)
        *room = smaller(*room, c->fragment_left);
    return 1;
}

/* Takes in the n bytes a read brought: mark_part into the mark, up to
 * record_part into the record, the rest into the read buffer. What landed
 * in the record past the end of its fragment moves to the front of the
 * read buffer, where the next mark is looked for. 0 when the mark breaks
 * the bound. */
static int take_read(struct connection* c, size_t n, size_t mark_part, size_t record_part)
{
    size_t raw_part, past;

    c->raw_at = c->raw_end = 0;
    if (n < mark_part) {
        c->mark_bytes += (int)n;
        return 1;
    }
    if (mark_part > 0) {
        c->mark_bytes = 4;
        if (!begin_fragment(c))
            return 0;
    }
    record_part = smaller(n - mark_part, record_part);
    raw_part = n - mark_part - record_part;
    past = record_part - smaller(record_part, c->fragment_left);
    c->record_len += record_part - past;
    c->fragment_left -= record_part - past;
    if (past > 0) {
        memmove(c->raw + past, c->raw, raw_part);
        memcpy(c->raw, c->record + c->record_len, past);
    }
    c->raw_end = past + raw_part;
    end_fragment(c);
    return 1;
}

/* Reads the next bytes, once the read ones are used up, so that the body
 * of a fragment lands straight in the record wherever it can: a copy of
 * every byte of a large call saved. One read takes the rest of a record
 * mark, bytes of the fragment into the record, and the bytes after those
 * into the read buffer (the next mark, short fragments), up to a chunk of
 * bytes beyond the mark. */
static ssize_t read_socket(struct connection* c)
{
    size_t mark_part = 4 - (size_t)c->mark_bytes, record_part;
    struct iovec parts[3];
    ssize_t n;

    if (!record_room(c, &record_part))
        return -1;
    parts[0].iov_base = c->mark + c->mark_bytes;
    parts[0].iov_len = mark_part;
    /* A record without memory yet has no room either. */
    parts[1].iov_base = record_part > 0 ? c->record + c->record_len : NULL;
    parts[1].iov_len = record_part;
    parts[2].iov_base = c->raw;
    parts[2].iov_len = VL_CONN_CHUNK - record_part;
    n = receive(c, parts, 3);
    if (n > 0 && !take_read(c, (size_t)n, mark_part, record_part))
        return -1;
    return n;
}

int vlsrv_conn_read_direct(struct connection* c, char* to, size_t len, size_t* got)
{
    size_t body, mark_part = 0, rest, take, past;
    struct iovec parts[3];
    int count = 0;
    ssize_t n;

    *got = 0;
    /* Bytes read before go first: a mark into the mark, body into the
     * record, from which the decoder then takes them. */
    if (c->raw_at < c->raw_end) {
        size_t had = c->record_len;

        if (!gather(c)) {
            c->dead = 1;
            return -1;
        }
        if (c->record_len > had || c->raw_at < c->raw_end)
            return 2;
    }
    /* Room in the record for the bytes, should the decoding stop and
     * they have to be copied back; never past the record bound, which a
     * fragment that would pass it breaks anyway. */
    if (c->whole || len == 0 ||
        !vlsrv_conn_reserve_record(c, c->record_len + smaller(len, c->max_record - c->record_len)))
        return 2;
    body = c->mark_bytes == 4 ? smaller(len, c->fragment_left) : 0;
    if (body > 0) {
        parts[count].iov_base = to;
        parts[count++].iov_len = body;
    }
    /* The next mark, and the body behind it, where the fragment ends
     * before the bytes wanted do. */
    if (c->mark_bytes < 4)
        mark_part = 4 - (size_t)c->mark_bytes;
    else if (body == c->fragment_left && !c->fragment_last && len > body)
        mark_part = 4;
    if (mark_part > 0) {
        parts[count].iov_base = c->mark + (4 - mark_part);
        parts[count++].iov_len = mark_part;
        /* At most a chunk, which the read buffer takes whole when the
         * next fragment is shorter. */
        parts[count].iov_base = to + body;
        parts[count++].iov_len = smaller(len - body, VL_CONN_CHUNK);
    }
    n = receive(c, parts, count);
    if (n <= 0) {
        c->dead = n < 0;
        return (int)n;
    }
    if (body > 0) {
        take = smaller((size_t)n, body);
        c->record_len += take;
        c->fragment_left -= take;
        end_fragment(c);
        *got = take;
        if ((size_t)n <= body)
            return 1;
    }
    rest = (size_t)n - body;
    if (rest < mark_part) {
        c->mark_bytes = 4 - (int)(mark_part - rest);
        return 1;
    }
    c->mark_bytes = 4;
    if (!begin_fragment(c)) {
        c->dead = 1;
        return -1;
    }
    rest -= mark_part;
    take = smaller(rest, c->fragment_left);
    c->record_len += take;
    c->fragment_left -= take;
    past = rest - take;
    /* What came behind the fragment is the next mark and what follows. */
    if (past > 0) {
        memcpy(c->raw, to + body + take, past);
        c->raw_at = 0;
        c->raw_end = past;
    }
    end_fragment(c);
    *got = body + take;
    return 1;
}

/* Whether a whole record is ready; may_read lets it read the socket first
 * (within this pass's share). A connection that breaks is marked dead. */
static int record_ready(struct connection* c, int may_read)
{
    size_t budget = VL_CONN_PASS_BYTES;
    /* A record that starts now and proves large after its first read is
     * left there: its call may be decoded as it arrives, its bytes read
     * straight into the arguments. */
    int starts = may_read && c->record_len == 0 && c->mark_bytes == 0 && !c->whole;
    ssize_t n;

    for (;;) {
        if (!gather(c)) {
            c->dead = 1;
            return 0;
        }
        if (c->whole && c->discarding) {
            /* The rest of a record whose call was served before it was
             * whole: dropped, and the next record starts. */
            c->whole = 0;
            c->discarding = 0;
            c->record_len = 0;
            continue;
        }
        if (c->whole)
            return 1;
        if (!may_read || budget == 0 || (starts && c->record_len >= VL_CONN_ARRIVAL_START))
            return 0;
        n = read_socket(c);
        if (n <= 0) {
            c->dead = n < 0;
            return 0;
        }
        budget -= (size_t)n < budget ? (size_t)n : budget;
    }
}

void vlsrv_conn_read_record(struct connection* c)
{
    (void)record_ready(c, 1);
    vlsrv_conn_note_record(c);
}

/* The record served last is done with: the next one starts empty. A call
 * decoded while its record arrived may have stopped for want of bytes:
 * its record stays, to be served once whole; or it may have been served
 * before its record was whole: the rest is dropped as it comes. */
static void finish_record(struct connection* c)
{
    if (!c->served)
        return;
    xdr_destroy(&c->in);
    c->served = 0;
    if (c->arriving) {
        c->arriving = 0;
        if (c->arrival_stopped) {
            c->arrival_stopped = 0;
            c->whole_only = 1;
            return;
        }
        if (!c->whole) {
            c->discarding = 1;
            c->record_len = 0;
            c->whole_only = 0;
            return;
        }
    }
    c->whole = 0;
    c->whole_only = 0;
    vlsrv_conn_done_record(c);
}

static bool_t conn_recv(SVCXPRT* xprt, struct rpc_msg* msg)
{
    struct connection* c = vlsrv_connection_of(xprt);
    int ready;

    finish_record(c);
    if (c->dead || vlsrv_conn_is_quiet(c))
        return FALSE;
    ready = record_ready(c, 1);
    vlsrv_conn_note_record(c);
    if (ready)
        xdrmem_create(&c->in, c->record, (u_int)c->record_len, XDR_DECODE);
    else if (vlsrv_conn_may_decode_arriving(c))
        vlsrv_conn_open_arriving(c);
    else
        return FALSE;
    c->served = 1;
    if (!xdr_callmsg(&c->in, msg)) {
        c->dead = 1;
        return FALSE;
    }
    c->xid = msg->rm_xid;
    return TRUE;
}

/* After each call: a further record already read is served at once, as
 * the socket may hold nothing more that would wake the loop for it;
 * unless the reply waits for the peer or a child serves the call, which
 * the connection's next call waits for. */
static enum xprt_stat conn_stat(SVCXPRT* xprt)
{
    struct connection* c = vlsrv_connection_of(xprt);

    finish_record(c);
    if (c->dead)
        return XPRT_DIED;
    if (vlsrv_conn_is_quiet(c))
        return XPRT_IDLE;
    /* A record whose decoding stopped while it arrived may be whole by
     * now, with nothing left in the socket to wake the loop for it. */
    if (c->whole)
        return XPRT_MOREREQS;
    /* Only bytes read already can make a record whole, or partial. */
    if (c->raw_at < c->raw_end) {
        if (record_ready(c, 0))
            return XPRT_MOREREQS;
        vlsrv_conn_note_record(c);
    }
    return c->dead ? XPRT_DIED : XPRT_IDLE;
}

static bool_t conn_getargs(SVCXPRT* xprt, xdrproc_t xdr_args, void* args)
{
    struct connection* c = vlsrv_connection_of(xprt);

    SVCAUTH* auth = &SVC_XP_AUTH(xprt);

    if (!c->served)
        return FALSE;
    if (auth->svc_ah_ops == NULL)
        return xdr_args(&c->in, args);
    return SVCAUTH_UNWRAP(auth, &c->in, xdr_args, (caddr_t)args);
}

static bool_t conn_freeargs(SVCXPRT* xprt, xdrproc_t xdr_args, void* args)
{
    XDR release;

    (void)xprt;
    memset(&release, 0, sizeof release);
    release.x_op = XDR_FREE;
    return xdr_args(&release, args);
}

/* The results of a successful call, through the call's authentication. */
static bool_t wrap_results(SVCXPRT* xprt, xdrproc_t results, caddr_t where)
{
    SVCAUTH* auth = &SVC_XP_AUTH(xprt);

    if (auth->svc_ah_ops == NULL)
        return results(&vlsrv_connection_of(xprt)->out, where);
    return SVCAUTH_WRAP(auth, &vlsrv_connection_of(xprt)->out, results, where);
}

/* The encoding of a reply whose rest went to a child of its own is over:
 * the child ends; in the parent, which has left the reply to the child,
 * the stream, whose encoding stopped half-way, starts afresh for the
 * next reply. */
static __attribute__((noinline)) bool_t end_handed_reply(struct connection* c, bool_t encoded)
{
    if (c->reply_child)
        vlsrv_conn_end_reply_child(c, encoded);
    c->handed_off = 0;
    vlsrv_conn_open_reply(c);
    return TRUE;
}

/* Encodes the reply as the library's connection transport does. */
static bool_t conn_reply(SVCXPRT* xprt, struct rpc_msg* msg)
{
    struct connection* c = vlsrv_connection_of(xprt);
    xdrproc_t results = NULL;
    caddr_t where = NULL;
    bool_t ok;

    /* The answer to a decoding that stopped for want of bytes: the call
     * is served again once its record is whole. */
    if (c->arrival_stopped)
        return TRUE;

    if (msg->rm_reply.rp_stat == MSG_ACCEPTED && msg->rm_reply.rp_acpt.ar_stat == SUCCESS) {
        results = msg->acpted_rply.ar_results.proc;
        where = msg->acpted_rply.ar_results.where;
        msg->acpted_rply.ar_results.proc = (xdrproc_t)(void (*)(void))xdr_void;
        msg->acpted_rply.ar_results.where = NULL;
    }
    msg->rm_xid = c->xid;
    c->out.x_op = XDR_ENCODE;
    ok = xdr_replymsg(&c->out, msg) && (results == NULL || wrap_results(xprt, results, where));
    /* What was encoded goes out as a record, as the library's transport
     * sends it, even when encoding failed half-way. */
    (void)vlsrv_conn_end_reply(c);
    if (__builtin_expect(c->reply_child | c->handed_off, 0))
        return end_handed_reply(c, ok);
    /* A buffer that grew for a reply that went out whole gives back
     * what it took. */
    if (__builtin_expect(c->pending_cap > VL_CONN_SEND_SIZE, 0) && !vlsrv_conn_reply_waits(c))
        vlsrv_conn_drop_pending(c);
    return ok && !c->dead;
}

/* Takes the connection out of the table, the loop's sets and the count
 * of held memory, and releases what it holds. */
static void forget_connection(struct connection* c)
{
    int fd = c->xprt.xp_fd;

    c->dead = 1;
    c->child = 0;
    vlsrv_conn_drop_pending(c);
    vlsrv_conn_note_state(c);
    vlsrv_conn_table[fd] = NULL;
    while (vlsrv_conn_top > 0 && vlsrv_conn_table[vlsrv_conn_top - 1] == NULL)
        vlsrv_conn_top--;
    finish_record(c);
    vlsrv_conn_drop_record(c);
    free(c->pending);
    free(c->raw);
    free(c);
}

static void conn_destroy(SVCXPRT* xprt)
{
    int fd = xprt->xp_fd;

    xprt_unregister(xprt);
    forget_connection(vlsrv_connection_of(xprt));
    close(fd);
}

static bool_t conn_control(SVCXPRT* xprt, const u_int request, void* info)
{
    (void)xprt;
    (void)request;
    (void)info;
    return FALSE;
}

static const struct xp_ops conn_ops = {conn_recv,  conn_stat,     conn_getargs,
                                       conn_reply, conn_freeargs, conn_destroy};
static const struct xp_ops2 conn_ops2 = {conn_control};

/* Both ends of the connection, as the library's callers find them. */
static void note_addresses(struct connection* c, int fd)
{
    SVCXPRT* xprt = &c->xprt;
    socklen_t len = sizeof c->remote;

    if (getpeername(fd, (struct sockaddr*)&c->remote, &len) != 0)
        len = 0;
    xprt->xp_rtaddr.buf = &c->remote;
    xprt->xp_rtaddr.len = len;
    xprt->xp_rtaddr.maxlen = sizeof c->remote;
    xprt->xp_addrlen = (int)(len < sizeof xprt->xp_raddr ? len : sizeof xprt->xp_raddr);
    memcpy(&xprt->xp_raddr, &c->remote, (size_t)xprt->xp_addrlen);
    len = sizeof c->local;
    if (getsockname(fd, (struct sockaddr*)&c->local, &len) != 0)
        len = 0;
    xprt->xp_ltaddr.buf = &c->local;
    xprt->xp_ltaddr.len = len;
    xprt->xp_ltaddr.maxlen = sizeof c->local;
    if (c->local.ss_family == AF_INET)
        xprt->xp_port = ntohs(((struct sockaddr_in*)&c->local)->sin_port);
    else if (c->local.ss_family == AF_INET6)
        xprt->xp_port = ntohs(((struct sockaddr_in6*)&c->local)->sin6_port);
}

/* Segments leave as soon as they are written. The transport writes every
 * reply whole, in fragments, so nothing is gained by holding a short
 * segment back; and held back (Nagle's algorithm), the short end of a
 * reply of several fragments waits for the peer's acknowledgement of the
 * segments before it, which a client that delays its acknowledgements
 * sends only some 40 ms later. Not a TCP socket: nothing to set. */
static void send_at_once(int fd)
{
    int on = 1;

    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

SVCXPRT* vlsrv_conn_create(int fd, u_int max_record)
{
    struct connection* c;

    if (fd < 0 || fd >= FD_SETSIZE)
        return NULL;
    c = calloc(1, sizeof *c);
    if (c == NULL || (c->raw = malloc(VL_CONN_CHUNK)) == NULL ||
        (c->pending = malloc(VL_CONN_SEND_SIZE)) == NULL) {
        if (c != NULL)
            free(c->raw);
        free(c);
        return NULL;
    }
    c->pending_cap = VL_CONN_SEND_SIZE;
    c->max_record = max_record;
    c->stall_ms = vlsrv_conn_stall_time_ms();
    c->xprt.xp_fd = fd;
    c->xprt.xp_ops = &conn_ops;
    c->xprt.xp_ops2 = &conn_ops2;
    c->xprt.xp_netid = (char*)"tcp";
    c->xprt.xp_p1 = c;
    c->xprt.xp_p3 = &c->ext;
    note_addresses(c, fd);
    vlsrv_conn_open_reply(c);
    /* A connection of the same number that is still in the table was
     * closed without its transport, as a forked child closes those it
     * inherits. */
    if (vlsrv_conn_table[fd] != NULL)
        forget_connection(vlsrv_conn_table[fd]);
    vlsrv_conn_table[fd] = c;
    if (fd >= vlsrv_conn_top)
        vlsrv_conn_top = fd + 1;
    send_at_once(fd);
    xprt_register(&c->xprt);
    return &c->xprt;
}

struct connection* vlsrv_conn_of(SVCXPRT* xprt)
{
    return xprt != NULL && xprt->xp_ops == &conn_ops ? vlsrv_connection_of(xprt) : NULL;
}

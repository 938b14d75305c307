/* The state of the runtime's connections, which the files of the
 * connection transport share: private to them, not installed. Every name
 * starts with vlsrv_ so that none meets a name of the program linked with
 * the runtime.
 *
 * vlconn.c      reading records, the transport's operations, creation
 * vlconnout.c   the stream that encodes replies into the reply buffer
 * vlconnarrive.c  the stream that decodes a large call as it arrives
 * vlconnmem.c   the bound of the memory all connections hold
 * vlconnwait.c  replies that wait for their peer, children that serve a
 *               connection's call or finish a long reply, stall times,
 *               and what the loop asks of them */
#ifndef VLCONN_STATE_H
#define VLCONN_STATE_H

#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>

#include <rpc/rpc.h>
#include <rpc/svc_mt.h>

/* Reply fragments, as the library writes them by default. */
#define VL_CONN_SEND_SIZE 65536
/* The most bytes of one reply that wait in the connection: the rest of a
 * longer reply is written by a child of its own as the peer takes it. */
#define VL_CONN_REPLY_WINDOW (VL_MAX_HELD_BYTES / 16)
/* The record buffer a connection keeps between calls: one of this size,
 * or one that the record just served used at least a quarter of, so that
 * a client that calls with large records again and again finds a buffer
 * ready (fresh memory costs a page fault per page). Another is released
 * once its call is done. A record that outgrows this size may move into
 * the larger buffer that another connection keeps free (vlconnmem.c). */
#define VL_CONN_KEPT_RECORD 65536
/* A record that has brought this many bytes and is not whole is large:
 * its call may be decoded as it arrives (vlconnarrive.c). */
#define VL_CONN_ARRIVAL_START 32768
/* A connection that has moved no byte of its record or of its waiting
 * reply for this long is idle: under memory pressure it goes before the
 * ones that make progress. */
#define VL_CONN_IDLE_MS 1000
/* After a send, the time within which the peer's system acknowledges
 * what was sent without its reader: what the socket holds then is where
 * the reader's progress counts from. */
#define VL_CONN_SETTLE_MS 200

struct connection {
    SVCXPRT xprt;
    SVCXPRT_EXT ext; /* the library keeps the call's authentication here */
    struct sockaddr_storage remote, local;
    u_int max_record;
    int dead;
    /* Bytes read from the socket and not yet taken into the record. */
    char* raw;
    size_t raw_at, raw_end;
    /* The record being gathered: its mark as far as it has come, the bytes
     * of its current fragment still to come, and its contents. */
    unsigned char mark[4];
    int mark_bytes;
    size_t fragment_left;
    int fragment_last;
    char* record;
    size_t record_len, record_cap;
    /* When the record buffer, larger than a connection keeps for itself,
     * last held a record: a count that grows with every record done. */
    unsigned long record_done;
    /* The last record was large, and its buffer kept for the next: the
     * next record takes a large buffer before its first bytes. */
    int record_was_large;
    /* The record is whole; it is being served. */
    int whole, served;
    /* The call being served is decoded while its record arrives
     * (vlconnarrive.c), until the deadline; its decoding stopped as bytes
     * did not come in time; the record is served only once whole; the
     * rest of a record whose call was served before it was whole is read
     * and dropped. */
    int arriving, arrival_stopped, whole_only, discarding;
    long long arrival_deadline_ms;
    /* Bytes of the record that went straight into the decoded arguments
     * and are not in the record buffer: they are copied there when the
     * decoding stops, so that the record can be served whole. */
    struct {
        size_t at, len;
        const char* from;
    } holes[4];
    int hole_count;
    XDR in;        /* decodes the record being served */
    u_int32_t xid; /* of the call being served: its replies carry it */
    XDR out; /* encodes replies into the reply buffer (vlconnout.c) */
    /* The record is partial: some of it has come, and the loop waits for
     * the rest; the length it had when it last grew. */
    int partial;
    size_t partial_len;
    /* The reply buffer: the reply bytes the socket has not taken yet,
     * from pending_at to pending_end, then the fragment being encoded.
     * Its first VL_CONN_SEND_SIZE bytes are the connection's own, as
     * long as it lives; only what it holds beyond them counts towards the
     * bound of held memory. The bytes the socket held unacknowledged when
     * last looked at, once its queue had settled after the last send. */
    char* pending;
    size_t pending_at, pending_end, pending_cap;
    size_t queue_seen;
    int queue_settled;
    /* When the partial record last grew, or the peer last took bytes of
     * the waiting reply; after stall_ms without either the connection is
     * closed. */
    long long progress_ms;
    long stall_ms;
    /* In a child that serves one call: writes wait for the peer. */
    int write_through;
    /* The rest of the reply being encoded has gone to a child of its own:
     * in the child (which ends with the reply), and in the parent (whose
     * encoding stops). */
    int reply_child, handed_off;
    /* The child that serves this connection's call (0 when none),
     * whether one has ended since the loop last looked, and whether a
     * signal ended it: set by the reaper. */
    volatile pid_t child;
    volatile sig_atomic_t released;
    volatile sig_atomic_t child_killed;
};

/* Every connection by its descriptor, for the loop and the memory bound;
 * no descriptor at or above vlsrv_conn_top has one. */
extern struct connection* vlsrv_conn_table[FD_SETSIZE];
extern int vlsrv_conn_top;

/* The runtime's connection of xprt; null for a transport of another kind. */
struct connection* vlsrv_conn_of(SVCXPRT* xprt);

static inline struct connection* vlsrv_connection_of(SVCXPRT* xprt)
{
    return (struct connection*)xprt->xp_p1;
}

static inline long long vlsrv_conn_now_ms(void)
{
    struct timespec now;

    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* The connection's close, whenever it comes, resets it and drops what its
 * socket has not sent: the peer of a connection closed for what it does,
 * or does not, read learns of it at once, and the system keeps nothing
 * of it for a peer that would never take it. */
static inline void vlsrv_conn_reset_on_close(int fd)
{
    struct linger reset = {1, 0};

    (void)setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

static inline int vlsrv_conn_reply_waits(const struct connection* c)
{
    return c->pending_end > c->pending_at;
}

/* A connection whose reply waits, or whose call a child serves, has no
 * further call served until that is over. */
static inline int vlsrv_conn_is_quiet(const struct connection* c)
{
    return vlsrv_conn_reply_waits(c) || c->child != 0;
}

/* Connections whose partial record the loop times. */
void vlsrv_conn_track_partial(struct connection* c);

/* After each read of the connection: a record that stays partial is
 * timed, from the last time it grew. Cheap for a record that came
 * whole, the common case. */
static inline void vlsrv_conn_note_record(struct connection* c)
{
    if (c->partial || (!c->whole && (c->record_len > 0 || c->mark_bytes > 0)))
        vlsrv_conn_track_partial(c);
}

/* Reads what the socket holds into the record, within a serving pass's
 * share; a connection that breaks is marked dead. */
void vlsrv_conn_read_record(struct connection* c);
/* Reads bytes of the record's body from the socket straight into to, at
 * most len, taking the record marks between fragments as the record
 * does; what a read brings behind the last fragment wanted goes to the
 * read buffer. The record counts the bytes as its own, without holding
 * them. *got tells how many landed in to: 1 when the read brought bytes,
 * 0 when the socket holds none now, 2 when bytes must take the record's
 * own way (bytes of the body read before went into the record first, the
 * record is whole, or it has no room), -1 when the connection ended or
 * broke the record bound. */
int vlsrv_conn_read_direct(struct connection* c, char* to, size_t len, size_t* got);

/* ---- Calls decoded while their record arrives (vlconnarrive.c) ---- */

/* Whether the call of c's partial record may be decoded now: the record
 * is large and has not been tried before, and no other connection has a
 * whole record waiting. */
int vlsrv_conn_may_decode_arriving(const struct connection* c);
/* Makes c->in the stream that decodes the record as it arrives. */
void vlsrv_conn_open_arriving(struct connection* c);

/* ---- Held memory (vlconnmem.c) ---- */

/* Room for at least need bytes of record, respectively of reply buffer;
 * 0 when memory is short or the bound of held memory leaves none. */
int vlsrv_conn_reserve_record(struct connection* c, size_t need);
int vlsrv_conn_reserve_pending(struct connection* c, size_t need);
/* Releases the record; respectively drops the waiting reply and gives
 * back what the reply buffer holds beyond the connection's own bytes. */
void vlsrv_conn_drop_record(struct connection* c);
void vlsrv_conn_drop_pending(struct connection* c);
/* The record just served is done with; its buffer, when larger than
 * VL_CONN_KEPT_RECORD, is kept for the records to come when the record
 * used a quarter of it at least, else released. */
void vlsrv_conn_done_record(struct connection* c);
/* The bytes of memory c holds that count towards the bound. */
size_t vlsrv_conn_held(const struct connection* c);

/* ---- The reply stream (vlconnout.c) ---- */

/* Makes c->out the stream that encodes the connection's replies into its
 * reply buffer, which must be there. */
void vlsrv_conn_open_reply(struct connection* c);
/* Ends the record being encoded and offers it to the socket; 0 when the
 * connection cannot take it. */
int vlsrv_conn_end_reply(struct connection* c);

/* ---- Waiting replies and children (vlconnwait.c) ---- */

/* Brings the loop's sets up to date with the connection's state. */
void vlsrv_conn_note_state(struct connection* c);
/* Room in the reply buffer for a whole fragment behind the bytes that
 * wait. A reply that would keep more than VL_CONN_REPLY_WINDOW bytes
 * waiting, or more than the bound of held memory leaves room for, goes to
 * a child of its own, which goes on encoding (1) while the parent stops
 * (0). */
int vlsrv_conn_fragment_room(struct connection* c);
/* A fragment of fresh bytes was just encoded behind the reply bytes that
 * wait: when none waited before it, it is offered to the socket, and what
 * the socket does not take waits, the connection with it; behind bytes
 * that wait it waits too. In a child that serves one call, all are
 * written, waiting for the peer. 0 when the connection cannot take them. */
int vlsrv_conn_send_reply(struct connection* c, size_t fresh);
/* Nothing waits, and the open fragment, head bytes of which are in the
 * reply buffer, ends with the len bytes at tail: sends the two parts as
 * one fragment. What the socket does not take is copied behind the head
 * and waits, as in vlsrv_conn_send_reply. 0 when the connection cannot
 * take them. */
int vlsrv_conn_send_joined(struct connection* c, size_t head, const char* tail, size_t len);
/* In a child that finishes a reply, after its encoding: ends the child,
 * which closes the connection when the reply did not go out whole. */
void vlsrv_conn_end_reply_child(struct connection* c, int encoded) __attribute__((noreturn));
/* The stall time of a waiting reply, in ms. */
long vlsrv_conn_stall_time_ms(void);
/* Milliseconds since the connection last made progress: bytes of its
 * partial record came, or its peer took bytes of its waiting reply. */
long long vlsrv_conn_idle_ms(struct connection* c, long long now);

#endif /* VLCONN_STATE_H */

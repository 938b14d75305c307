/* The bound of the memory that the connections hold together: their
 * records and their waiting replies. A record that would pass it makes
 * room by taking what idle connections keep, then by closing the
 * connections that have made no progress for a while, the longest idle
 * first, then the connection that holds the most of a record not yet
 * whole. A waiting reply only takes what idle connections keep. Large
 * record buffers that connections keep free between calls pass from one
 * connection to the next that needs one, the warmest first. */
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "velorin.h"
#include "vlconn_state.h"

/* Bytes that the records and the reply buffers of all connections hold. */
static size_t held_bytes = 0;

/* The bound of what all connections hold together: never below two
 * records of the largest size a connection accepts, so that a program's
 * higher record bound still lets such a record in. */
static size_t held_limit(const struct connection* c)
{
    size_t twice = 2 * (size_t)c->max_record;

    return twice > (size_t)VL_MAX_HELD_BYTES ? twice : (size_t)VL_MAX_HELD_BYTES;
}

void vlsrv_conn_drop_record(struct connection* c)
{
    held_bytes -= c->record_cap;
    free(c->record);
    c->record = NULL;
    c->record_cap = 0;
}

/* What the reply buffer holds beyond the connection's own bytes. */
static size_t pending_held(const struct connection* c)
{
    return c->pending_cap > VL_CONN_SEND_SIZE ? c->pending_cap - VL_CONN_SEND_SIZE : 0;
}

size_t vlsrv_conn_held(const struct connection* c) { return c->record_cap + pending_held(c); }

void vlsrv_conn_drop_pending(struct connection* c)
{
    c->pending_at = c->pending_end = 0;
    if (c->pending_cap > VL_CONN_SEND_SIZE) {
        char* own = realloc(c->pending, VL_CONN_SEND_SIZE);

        held_bytes -= pending_held(c);
        if (own != NULL)
            c->pending = own;
        /* A buffer that could not shrink keeps its size uncounted: it is
         * the connection's, as its first bytes are. */
        c->pending_cap = VL_CONN_SEND_SIZE;
    }
}

/* Bytes of a record that has not come whole yet: what a peer can hold
 * without ever finishing a call. */
static size_t partial_bytes(const struct connection* c)
{
    return c->served || c->whole ? 0 : c->record_len;
}

/* Whether c may give up its memory: not the connection whose call runs,
 * nor one that is gone already. */
static int may_lose(const struct connection* c) { return !c->dead && !c->served; }

/* The connection holding the most partial bytes, or when none holds any,
 * the most memory in complete records and waiting replies; self counts
 * too but loses a tie. Null when nobody holds anything. */
static struct connection* largest_holder(struct connection* self)
{
    struct connection* best = NULL;
    size_t best_partial = 0, best_held = 0;
    int fd;

    for (fd = 0; fd < vlsrv_conn_top; fd++) {
        struct connection* c = vlsrv_conn_table[fd];
        size_t partial, held;

        if (c == NULL || (c != self && !may_lose(c)))
            continue;
        partial = partial_bytes(c);
        held = vlsrv_conn_held(c);
        if (held == 0)
            continue;
        if (best == NULL || partial > best_partial ||
            (partial == best_partial &&
             (held > best_held || (held == best_held && best == self)))) {
            best = c;
            best_partial = partial;
            best_held = held;
        }
    }
    return best;
}

/* The connection, other than self, that has made no progress for the
 * longest time, at least VL_CONN_IDLE_MS, and holds memory; the one
 * holding most among equals. Null when there is none. */
static struct connection* idlest_holder(struct connection* self)
{
    long long now = vlsrv_conn_now_ms(), best_idle = VL_CONN_IDLE_MS - 1;
    struct connection* best = NULL;
    size_t best_held = 0;
    int fd;

    for (fd = 0; fd < vlsrv_conn_top; fd++) {
        struct connection* c = vlsrv_conn_table[fd];
        size_t held;
        long long idle;

        if (c == NULL || c == self || !may_lose(c) || c->child != 0)
            continue;
        held = vlsrv_conn_held(c);
        if (held == 0 || !(c->partial || vlsrv_conn_reply_waits(c)))
            continue;
        idle = vlsrv_conn_idle_ms(c, now);
        if (idle > best_idle || (idle == best_idle && held > best_held)) {
            best = c;
            best_idle = idle;
            best_held = held;
        }
    }
    return best;
}

/* The connection is closed for the memory it holds: its memory goes at
 * once; shut down, it is destroyed the next time the loop looks at it. */
static void abandon(struct connection* c)
{
    c->dead = 1;
    vlsrv_conn_drop_record(c);
    c->record_len = 0;
    c->whole = 0;
    vlsrv_conn_drop_pending(c);
    vlsrv_conn_note_state(c);
    vlsrv_conn_reset_on_close(c->xprt.xp_fd);
    shutdown(c->xprt.xp_fd, SHUT_RDWR);
}

/* Makes room for extra more bytes held by self within the bound: first
 * records kept for calls to come are released, then, when may_close,
 * connections are closed: those idle for a while, the longest idle
 * first, so that the one making progress wins over the ones that
 * stopped; then the one with the most partial bytes. 0 when there is no
 * room, or self is that connection: it must give up instead. */
static int make_room(struct connection* self, size_t extra, int may_close)
{
    size_t limit = held_limit(self);
    int fd;

    if (held_bytes + extra <= limit)
        return 1;
    for (fd = 0; fd < vlsrv_conn_top && held_bytes + extra > limit; fd++) {
        struct connection* c = vlsrv_conn_table[fd];

        if (c != NULL && c != self && may_lose(c) && c->record_len == 0 && c->record_cap > 0)
            vlsrv_conn_drop_record(c);
    }
    while (held_bytes + extra > limit) {
        struct connection* victim;

        if (!may_close)
            return 0;
        victim = idlest_holder(self);
        if (victim == NULL)
            victim = largest_holder(self);
        if (victim == NULL || victim == self)
            return 0;
        abandon(victim);
    }
    return 1;
}

/* Grows one of c's held buffers to at least need bytes, doubling from
 * first, but to no more than ceiling where need fits within it; the growth
 * is counted in what all connections hold, and may close others when
 * may_close. 0 when there is no room. */
static int grow_held(struct connection* c, char** buffer, size_t* cap, size_t first, size_t need,
                     size_t ceiling, int may_close)
{
    size_t grown_cap = *cap > 0 ? *cap : first;
    char* grown;

    if (need <= *cap)
        return 1;
    while (grown_cap < need)
        grown_cap *= 2;
    if (grown_cap > ceiling && need <= ceiling)
        grown_cap = ceiling;
    if (!make_room(c, grown_cap - *cap, may_close) || (grown = realloc(*buffer, grown_cap)) == NULL)
        return 0;
    held_bytes += grown_cap - *cap;
    *buffer = grown;
    *cap = grown_cap;
    return 1;
}

/* Counts the records done in large buffers. */
static unsigned long records_done = 0;

void vlsrv_conn_done_record(struct connection* c)
{
    c->record_was_large = c->record_cap > VL_CONN_KEPT_RECORD && c->record_cap <= 4 * c->record_len;
    if (c->record_was_large)
        c->record_done = ++records_done;
    else if (c->record_cap > VL_CONN_KEPT_RECORD)
        vlsrv_conn_drop_record(c);
    c->record_len = 0;
}

/* The connection whose large buffer, free now, held a record last: its
 * memory is the likeliest still in the processor's cache. Null when no
 * other connection has one free. */
static struct connection* warmest_free_record(const struct connection* self)
{
    struct connection* best = NULL;
    int fd;

    for (fd = 0; fd < vlsrv_conn_top; fd++) {
        struct connection* c = vlsrv_conn_table[fd];

        if (c != NULL && c != self && may_lose(c) && c->child == 0 && c->record_len == 0 &&
            !c->whole && c->record_cap > VL_CONN_KEPT_RECORD &&
            (best == NULL || c->record_done > best->record_done))
            best = c;
    }
    return best;
}

/* A record outgrows what its connection keeps for itself, or starts on
 * a connection whose last record was large and whose buffer another
 * took: it moves into the warmest large buffer free, and the connection
 * it leaves finds one again the same way for its next record. With many
 * clients of large calls, each record read whole in one go, the few
 * buffers they pass round stay in the processor's cache, where a buffer
 * of each connection would be written cold every time (the system's copy
 * into cold memory cost half as much again as into warm). */
static void take_warm_record(struct connection* c)
{
    struct connection* from = warmest_free_record(c);

    if (from == NULL)
        return;
    if (c->record_len > 0)
        memcpy(from->record, c->record, c->record_len);
    vlsrv_conn_drop_record(c);
    c->record = from->record;
    c->record_cap = from->record_cap;
    from->record = NULL;
    from->record_cap = 0;
}

int vlsrv_conn_reserve_record(struct connection* c, size_t need)
{
    if (need > c->record_cap && c->record_cap <= VL_CONN_KEPT_RECORD &&
        (need > VL_CONN_KEPT_RECORD || (c->record_cap == 0 && c->record_was_large)))
        take_warm_record(c);
    return grow_held(c, &c->record, &c->record_cap, 4096, need, c->max_record, 1);
}

int vlsrv_conn_reserve_pending(struct connection* c, size_t need)
{
    /* A reply closes nobody: what finds no room goes to a child. The
     * buffer's first bytes, which are always there, are not counted. */
    return grow_held(c, &c->pending, &c->pending_cap, VL_CONN_SEND_SIZE, need, (size_t)-1, 0);
}

/* Decoding a large call while its record arrives.
 *
 * A record is normally served once it is whole, so that no peer can stop
 * the server with half a call. For a large record whose peer is sending
 * it right now, that leaves the server idle while the bytes come and the
 * whole decoding for after the last one; and every large record went
 * through the record buffer, a copy more and as many bytes more through
 * the processor's cache. So when a record has brought
 * VL_CONN_ARRIVAL_START bytes at its first read without being whole,
 * and no other connection has a whole record waiting, its call is
 * decoded from what has come, and the stream reads the rest as the
 * decoder needs it, waiting for it a short time. Runs of bytes the
 * decoder wants at once (opaque data, strings) are read from the socket
 * straight into the argument's storage, the record marks between
 * fragments into the mark: the record counts them without holding them.
 *
 * The wait is bounded twice: for the next bytes (VL_CONN_ARRIVAL_WAIT_MS)
 * and for the whole decoding (VL_CONN_ARRIVAL_MS). When either runs out,
 * the decoding stops: the bytes read straight into the arguments, which
 * are still there, are copied into the record; the library's answer to
 * the failed decoding is not sent, the arguments decoded so far are
 * freed, and the record, which now holds every byte read, is served once
 * it is whole, from its start, as any other; it is not decoded while
 * arriving again. A decoding that ends before the record does (bytes the
 * arguments do not use, or arguments that break a bound) is answered as
 * for a whole record, and the rest of the record is read and dropped. */
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <arpa/inet.h>

#include "vlconn_state.h"

/* The longest wait for a call's next bytes while it is decoded. */
#define VL_CONN_ARRIVAL_WAIT_MS 2
/* The longest a call is decoded while it arrives. */
#define VL_CONN_ARRIVAL_MS 20
/* Bytes the decoder wants at once from which they are read straight
 * into the arguments, past the record buffer; and how many such runs
 * one call may have (the rest take the record's way). */
#define VL_CONN_STRAIGHT_BYTES 4096
#define VL_CONN_HOLES 4

static struct connection* arriving_of(XDR* x) { return (struct connection*)x->x_private; }

/* Waits for bytes on the connection until deadline_ms at most, and at
 * most VL_CONN_ARRIVAL_WAIT_MS: whether some came. */
static int await_bytes(struct connection* c, long long deadline_ms)
{
    long long left = deadline_ms - vlsrv_conn_now_ms();
    struct pollfd ready;
    int n;

    if (left <= 0)
        return 0;
    ready.fd = c->xprt.xp_fd;
    ready.events = POLLIN;
    ready.revents = 0;
    do
        n = poll(&ready, 1, (int)(left < VL_CONN_ARRIVAL_WAIT_MS ? left : VL_CONN_ARRIVAL_WAIT_MS));
    while (n < 0 && errno == EINTR);
    return n > 0;
}

/* The decoding stops for want of bytes: the bytes that went straight
 * into the arguments, which are still there, are copied into the record,
 * which then holds every byte read, to be served once whole. */
static void stop_arrival(struct connection* c)
{
    int i;

    for (i = 0; i < c->hole_count; i++)
        memcpy(c->record + c->holes[i].at, c->holes[i].from, c->holes[i].len);
    c->hole_count = 0;
    c->arrival_stopped = 1;
}

/* Notes that the len bytes of the record at at went straight to from. */
static void note_hole(struct connection* c, size_t at, const char* from, size_t len)
{
    int last = c->hole_count - 1;

    if (last >= 0 && c->holes[last].at + c->holes[last].len == at &&
        c->holes[last].from + c->holes[last].len == from) {
        c->holes[last].len += len;
        return;
    }
    c->holes[c->hole_count].at = at;
    c->holes[c->hole_count].from = from;
    c->holes[c->hole_count].len = len;
    c->hole_count++;
}

/* Waits for the next bytes of the call: 1 when some came; else the
 * decoding stops (0). */
static int await_or_stop(struct connection* c)
{
    if (await_bytes(c, c->arrival_deadline_ms))
        return 1;
    stop_arrival(c);
    return 0;
}

/* Reads until the record holds need bytes: 1 when it does; 0 when the
 * record or the connection ended first (the decoding fails as for a whole
 * record) or the bytes did not come in time (the decoding stops). */
static int arrive(struct connection* c, size_t need)
{
    while (c->record_len < need) {
        size_t before = c->record_len;

        if (c->whole || c->dead)
            return 0;
        vlsrv_conn_read_record(c);
        if (c->record_len > before || c->whole || c->dead)
            continue;
        if (!await_or_stop(c))
            return 0;
    }
    return 1;
}

/* Reads bytes the decoder wants, when none are in the record, straight
 * into where it wants them: 1 when the read brought some (*got of them
 * into to, possibly none), 0 when the decoding fails or stops, 2 when the
 * bytes must come through the record. */
static int read_straight(struct connection* c, char* to, size_t len, size_t* got)
{
    int read;

    if (len < VL_CONN_STRAIGHT_BYTES || c->hole_count == VL_CONN_HOLES)
        return 2;
    for (;;) {
        size_t at = c->record_len;

        read = vlsrv_conn_read_direct(c, to, len, got);
        if (read == 1 && *got > 0)
            note_hole(c, at, to, *got);
        if (read != 0)
            return read < 0 ? 0 : read;
        if (!await_or_stop(c))
            return 0;
    }
}

static bool_t arriving_getbytes(XDR* x, char* to, u_int len)
{
    struct connection* c = arriving_of(x);
    size_t at = x->x_handy;

    while (len > 0) {
        size_t have;
        int straight = c->record_len <= at ? read_straight(c, to, len, &have) : 2;

        if (straight == 0)
            return FALSE;
        if (straight == 2) {
            if (c->record_len <= at && !arrive(c, at + 1))
                return FALSE;
            have = c->record_len - at;
            if (have > len)
                have = len;
            memcpy(to, c->record + at, have);
        }
        to += have;
        at += have;
        len -= (u_int)have;
        x->x_handy = (u_int)at;
    }
    return TRUE;
}

static bool_t arriving_getlong(XDR* x, long* value)
{
    u_int32_t word;

    if (!arriving_getbytes(x, (char*)&word, sizeof word))
        return FALSE;
    *value = (long)(int32_t)ntohl(word);
    return TRUE;
}

static bool_t arriving_putlong(XDR* x, const long* value)
{
    (void)x;
    (void)value;
    return FALSE;
}

static bool_t arriving_putbytes(XDR* x, const char* from, u_int len)
{
    (void)x;
    (void)from;
    (void)len;
    return FALSE;
}

static u_int arriving_getpostn(XDR* x) { return x->x_handy; }

static bool_t arriving_setpostn(XDR* x, u_int position)
{
    if (position > arriving_of(x)->record_len)
        return FALSE;
    x->x_handy = position;
    return TRUE;
}

/* Only bytes that have come: a decoder refused goes through getbytes,
 * which waits for the rest. The record buffer may move as it grows, so a
 * pointer holds until the next read only, as in the library's record
 * stream. */
static int32_t* arriving_inline(XDR* x, u_int len)
{
    struct connection* c = arriving_of(x);
    int32_t* bytes;

    if (len > c->record_len - x->x_handy)
        return NULL;
    bytes = (int32_t*)(void*)(c->record + x->x_handy);
    x->x_handy += len;
    return bytes;
}

static void arriving_destroy(XDR* x) { (void)x; }

static bool_t arriving_control(XDR* x, int request, void* info)
{
    (void)x;
    (void)request;
    (void)info;
    return FALSE;
}

static const struct xdr_ops arriving_ops = {
    arriving_getlong,   arriving_putlong, arriving_getbytes, arriving_putbytes, arriving_getpostn,
    arriving_setpostn,  arriving_inline,  arriving_destroy,  arriving_control};

int vlsrv_conn_may_decode_arriving(const struct connection* c)
{
    int fd;

    if (c->dead || c->whole || c->whole_only || c->discarding ||
        c->record_len < VL_CONN_ARRIVAL_START)
        return 0;
    for (fd = 0; fd < vlsrv_conn_top; fd++) {
        const struct connection* other = vlsrv_conn_table[fd];

        if (other != NULL && other != c && other->whole && !other->served && !other->dead)
            return 0;
    }
    return 1;
}

void vlsrv_conn_open_arriving(struct connection* c)
{
    memset(&c->in, 0, sizeof c->in);
    c->in.x_op = XDR_DECODE;
    c->in.x_ops = (struct xdr_ops*)&arriving_ops;
    c->in.x_private = (char*)c;
    c->in.x_handy = 0;
    c->arriving = 1;
    c->arrival_stopped = 0;
    c->hole_count = 0;
    c->arrival_deadline_ms = vlsrv_conn_now_ms() + VL_CONN_ARRIVAL_MS;
}

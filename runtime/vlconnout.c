/* The stream that encodes a connection's replies. It writes records of
 * 64 KiB fragments, byte for byte as the RPC library's record stream does,
 * but straight into the connection's reply buffer: each fragment is
 * offered to the socket once it is complete, and what the socket does not
 * take stays where it was encoded, in front of the next fragment. A reply
 * whose peer reads slowly thus costs no copy of its waiting bytes, which
 * a stream with a buffer of its own must move aside before it can encode
 * further. A large array of bytes is not copied at all where the socket
 * takes it: the fragments it fills are sent from the caller's storage. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <arpa/inet.h>

#include <rpc/rpc.h>

#include "vlconn_state.h"

#define LAST_FRAGMENT 0x80000000u
/* The record mark in front of every fragment. */
#define MARK_BYTES 4
/* The fewest bytes of the caller's that leave from where they are: fewer
 * are copied, which costs less than a part of their own in the send. */
#define VL_CONN_JOIN_BYTES 2048

/* The stream keeps its place the way the library's memory stream does:
 * x_private is where the next byte of the open fragment goes and x_handy
 * the room left in it; x_private is null while no fragment is open. The
 * connection is the one the stream is part of. */
static struct connection* owner(XDR* xdrs)
{
    return (struct connection*)(void*)((char*)xdrs - offsetof(struct connection, out));
}

static char* next_byte(const struct connection* c) { return (char*)c->out.x_private; }

static int fragment_open(const struct connection* c) { return c->out.x_private != NULL; }

static void advance(struct connection* c, size_t bytes)
{
    c->out.x_private = next_byte(c) + bytes;
    c->out.x_handy -= (u_int)bytes;
}

static void no_fragment(struct connection* c)
{
    c->out.x_private = NULL;
    c->out.x_handy = 0;
}

/* Opens a fragment behind the bytes that wait: room for its mark and
 * body. 0 when the connection is gone, its reply went to a child, or no
 * room can be had. */
static int open_fragment(struct connection* c)
{
    if (c->dead || c->handed_off || !vlsrv_conn_fragment_room(c))
        return 0;
    c->out.x_private = c->pending + c->pending_end + MARK_BYTES;
    c->out.x_handy = VL_CONN_SEND_SIZE - MARK_BYTES;
    return 1;
}

/* Writes the mark of the open fragment, which ends with tail bytes still
 * to come behind what the buffer holds, and closes the fragment: the
 * bytes of it that the buffer holds. */
static size_t mark_fragment(struct connection* c, size_t tail, int last)
{
    char* mark = c->pending + c->pending_end;
    size_t head = (size_t)(next_byte(c) - mark);
    u_int32_t header =
        htonl((u_int32_t)(head + tail - MARK_BYTES) | (last ? LAST_FRAGMENT : 0));

    memcpy(mark, &header, sizeof header);
    no_fragment(c);
    return head;
}

/* Closes the open fragment, adds it to the bytes that wait and offers
 * them to the socket. */
static int close_fragment(struct connection* c, int last)
{
    size_t length = mark_fragment(c, 0, last);

    c->pending_end += length;
    return vlsrv_conn_send_reply(c, length);
}

/* A full fragment is closed when the next bytes come (a long, as the
 * library's stream does) or at once (bytes). */
static bool_t __attribute__((noinline)) put_long_slowly(struct connection* c, u_int32_t value)
{
    if ((fragment_open(c) && !close_fragment(c, 0)) || !open_fragment(c))
        return FALSE;
    memcpy(next_byte(c), &value, sizeof value);
    advance(c, sizeof value);
    return TRUE;
}

static bool_t reply_put_long(XDR* xdrs, const long* value)
{
    u_int32_t net = htonl((u_int32_t)*value);

    if (__builtin_expect(xdrs->x_handy < sizeof net, 0))
        return put_long_slowly(owner(xdrs), net);
    memcpy(xdrs->x_private, &net, sizeof net);
    xdrs->x_private = (char*)xdrs->x_private + sizeof net;
    xdrs->x_handy -= sizeof net;
    return TRUE;
}

static bool_t reply_put_bytes(XDR* xdrs, const char* at, u_int len)
{
    struct connection* c = owner(xdrs);

    while (len > 0) {
        size_t take;

        if (!fragment_open(c) && !open_fragment(c))
            return FALSE;
        take = c->out.x_handy;
        /* Bytes that fill the fragment leave from the caller's storage,
         * as long as nothing waits ahead of them: a copy of every byte of
         * a large array saved, for the same one send. */
        if (len >= take && take >= VL_CONN_JOIN_BYTES && c->pending_at == c->pending_end) {
            if (!vlsrv_conn_send_joined(c, mark_fragment(c, take, 0), at, take))
                return FALSE;
            at += take;
            len -= (u_int)take;
            continue;
        }
        if (take > len)
            take = len;
        memcpy(next_byte(c), at, take);
        advance(c, take);
        at += take;
        len -= (u_int)take;
        if (c->out.x_handy == 0 && !close_fragment(c, 0))
            return FALSE;
    }
    return TRUE;
}

static int32_t* reply_inline(XDR* xdrs, u_int len)
{
    struct connection* c = owner(xdrs);
    char* at = next_byte(c);

    if (!fragment_open(c) || c->out.x_handy < len || ((uintptr_t)at & 3) != 0)
        return NULL;
    advance(c, len);
    return (int32_t*)(void*)at;
}

/* The position in the record is not kept: nothing that encodes a reply
 * asks for it. */
static u_int reply_get_position(XDR* xdrs)
{
    (void)xdrs;
    return (u_int)-1;
}

static bool_t reply_set_position(XDR* xdrs, u_int position)
{
    (void)xdrs;
    (void)position;
    return FALSE;
}

/* The reply stream only encodes. */
static bool_t reply_get_long(XDR* xdrs, long* value)
{
    (void)xdrs;
    (void)value;
    return FALSE;
}

static bool_t reply_get_bytes(XDR* xdrs, char* at, u_int len)
{
    (void)xdrs;
    (void)at;
    (void)len;
    return FALSE;
}

static bool_t reply_control(XDR* xdrs, int request, void* info)
{
    (void)xdrs;
    (void)request;
    (void)info;
    return FALSE;
}

/* The buffer is the connection's: it goes with the connection. */
static void reply_destroy(XDR* xdrs) { (void)xdrs; }

static const struct xdr_ops reply_ops = {
    reply_get_long,     reply_put_long,     reply_get_bytes, reply_put_bytes, reply_get_position,
    reply_set_position, reply_inline,       reply_destroy,   reply_control,
};

void vlsrv_conn_open_reply(struct connection* c)
{
    memset(&c->out, 0, sizeof c->out);
    c->out.x_op = XDR_ENCODE;
    c->out.x_ops = &reply_ops;
    no_fragment(c);
}

int vlsrv_conn_end_reply(struct connection* c)
{
    /* A record ends with a fragment marked last, empty when the one
     * before was full, as the library's stream writes it. */
    if (!fragment_open(c) && !open_fragment(c))
        return 0;
    return close_fragment(c, 1);
}

/* The pb procedures for the rpcgen-generated server of the benchmark: the
 * same work as pb_impl.c, done as a careful rpcgen server does it. fill and
 * twice keep their result until the next call, as rpcgen servers do, and
 * then free its ints with free: xdr_free would call xdr_int on each of
 * them first, for nothing. */
#include <stdlib.h>

#include "pb_rpcgen.h"

void* ping_1_svc(void* in, struct svc_req* req)
{
    static char nothing;
    (void)in;
    (void)req;
    return &nothing;
}

str256* echo_1_svc(str256* in, struct svc_req* req)
{
    (void)req;
    return in;
}

int_block* fill_1_svc(int* n, struct svc_req* req)
{
    static int_block out;
    int i;
    (void)req;
    free(out.v.v_val);
    out.n = *n;
    out.v.v_len = (u_int)*n;
    out.v.v_val = malloc((size_t)*n * sizeof(int) + 1);
    for (i = 0; i < *n; i++)
        out.v.v_val[i] = i;
    return &out;
}

int_block* twice_1_svc(int_block* in, struct svc_req* req)
{
    static int_block out;
    u_int i;
    (void)req;
    for (i = 0; i < in->v.v_len; i++)
        in->v.v_val[i] *= 2;
    /* The ints change hands, so that the release of the arguments has no
     * elements to walk; they are freed with the next call. */
    free(out.v.v_val);
    out = *in;
    in->v.v_val = NULL;
    in->v.v_len = 0;
    return &out;
}

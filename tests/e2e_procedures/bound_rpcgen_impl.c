/* rpcgen's server of bound.x: what bound_impl.c does, in rpcgen's form. */
#include <ctype.h>
#include <string.h>

#include "bound.h"

static char text[16 + 1];
static bound_res res;

bound_res* turn_1_svc(s16* s, struct svc_req* req)
{
    size_t i;
    (void)req;
    strncpy(text, *s, 16);
    for (i = 0; text[i]; i++)
        text[i] = (char)toupper((unsigned char)text[i]);
    res.s = text;
    res.result = (int)strlen(text);
    return &res;
}

bound_res* fill_1_svc(int* n, struct svc_req* req)
{
    int count = *n < 0 || *n > 16 ? 0 : *n;
    (void)req;
    memset(text, 'o', (size_t)count);
    text[count] = 0;
    res.s = text;
    res.result = count;
    return &res;
}

grow_res* grow_1_svc(grow_args* a, struct svc_req* req)
{
    static char bytes[64];
    static blob grown;
    static grow_res answer;
    int want = a->want < 0 || a->want > 64 ? 0 : a->want;
    (void)req;
    memset(bytes, 'g', sizeof bytes);
    grown.n = grown.m = want;
    grown.bytes.bytes_len = (u_int)want;
    grown.bytes.bytes_val = bytes;
    answer.b = a->b ? &grown : 0;
    answer.result = a->b ? want : -1;
    return &answer;
}

/* The ints doubled, and extra ints more (100, 101, ...), beyond the bound
 * of the caller's array when the request filled it. */
twice_res* twice_1_svc(twice_args* a, struct svc_req* req)
{
    static int ints[8 + 8];
    static twice_res answer;
    u_int count = a->v.v_len, extra = a->extra < 0 || a->extra > 8 ? 0 : (u_int)a->extra, i;
    (void)req;
    for (i = 0; i < count; i++)
        ints[i] = a->v.v_val[i] * 2;
    for (i = 0; i < extra; i++)
        ints[count + i] = 100 + (int)i;
    answer.n = (int)(count + extra);
    answer.v.v_len = count + extra;
    answer.v.v_val = ints;
    answer.result = a->n;
    return &answer;
}

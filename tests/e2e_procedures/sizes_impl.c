/*
 * Server side of the sizes interface: each procedure sums what it was
 * given (0 for an absent size) and hands the integers back negated.
 */
#include <string.h>

#include "sizes.h"

static int sum_and_negate(int* v, int n)
{
    int i, sum = 0;
    for (i = 0; i < n; i++) {
        sum += v[i];
        v[i] = -v[i];
    }
    return sum;
}

int ptrsum(int* n, int* v) { return n && v ? sum_and_negate(v, *n) : 0; }

int ptrnames(int* n, str16* s)
{
    int i, total = 0;
    for (i = 0; n && s && i < *n; i++)
        total += (int)strlen(s[i]);
    return total;
}

int holdsum(struct holder* h) { return h && h->n && h->v ? sum_and_negate(h->v, *h->n) : 0; }

int armsum(struct rec* r)
{
    unsigned int i;
    int sum = 0;
    if (!r)
        return 0;
    if (r->kind == 1 && r->u.v)
        return sum_and_negate(r->u.v, (int)r->n);
    if (r->kind == 2 && r->u.b)
        for (i = 0; i < r->n; i++)
            sum += ((unsigned char*)r->u.b)[i];
    return sum;
}

int countsum(int n, int* v)
{
    int i, sum = 0;
    for (i = 0; v && i < n; i++)
        sum += v[i];
    return sum;
}

void later(int* n, int* v)
{
    if (n && v) {
        *n = 2;
        v[0] = 1;
        v[1] = 2;
    }
}

int namelen(char* s) { return s ? (int)strlen(s) : -1; }

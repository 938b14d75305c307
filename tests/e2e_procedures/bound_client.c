/* Client of the bound interface: strings of 0, 15 and 16 characters back
 * into its own storage of bound and terminator, inout and out; one of 17,
 * which the stub does not send; bytes of a blob whose bound the server
 * raises, back into storage of the blob's own bound (a heap block of just
 * that size) at and around it; ints back into the caller's array of the
 * bound, at and around it, and from a server that sends more than were
 * sent; with "silent", calls to a server that never answers, which leave
 * the storage as it was. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bound.h"

static void letters(char* s, int n, char c)
{
    memset(s, c, (size_t)n);
    s[n] = 0;
}

/* The caller's blob: m bytes x of its own, none sent; the server answers
 * with want bytes and a bound of want. Prints the status and, for a reply
 * taken, the bytes as they arrived in the caller's storage. */
static void grow_into(int m, int want)
{
    struct blob b;
    char* mine = malloc((size_t)m);
    int r;
    memset(mine, 'x', (size_t)m);
    b.n = 0;
    b.m = m;
    b.bytes = mine;
    r = grow(want, &b);
    if (bound_errno(0) == RPC_SUCCESS)
        printf("grow %d into %d: %d [%.*s] %s status 0\n", want, m, r, b.n, b.bytes,
               b.bytes == mine ? "own" : "moved");
    else
        printf("grow %d into %d: %s status %d\n", want, m, b.bytes == mine ? "own" : "moved",
               (int)bound_errno(0));
    free(mine);
}

/* n ints 1, 2, ... in the caller's array of the bound (a heap block of
 * just that size), or of n for a count beyond it; the server answers with
 * extra ints more where it can. Prints the whole array as it is after a
 * reply taken, else whether it was kept. */
static void twice_into(int n, int extra)
{
    int room = n > 8 ? n : 8, i, r;
    int* v = malloc((size_t)room * sizeof(int));
    for (i = 0; i < room; i++)
        v[i] = i + 1;
    r = twice(v, n, extra);
    printf("twice %d+%d:", n, extra);
    if (bound_errno(0) == RPC_SUCCESS) {
        printf(" %d [", r);
        for (i = 0; i < room; i++)
            printf(i ? " %d" : "%d", v[i]);
        printf("]");
    } else {
        for (i = 0; i < room && v[i] == i + 1; i++)
            ;
        printf(" %s", i == room ? "kept" : "changed");
    }
    printf(" status %d\n", (int)bound_errno(0));
    free(v);
}

int main(int argc, char** argv)
{
    static const int lengths[] = {0, 15, 16};
    char s[16 + 1], wide[17 + 1];
    int i, n;

    if (argc < 4 || !bound_bind(argv[1], strtoul(argv[3], 0, 10), 1, argv[2])) {
        printf("bind failed\n");
        return 1;
    }
    if (argc > 4) {
        BOUND_1_timeout.tv_sec = 2;
        strcpy(s, "kept");
        turn(s);
        printf("silent turn %s status %d\n", s, (int)bound_errno(0));
        fill(3, s);
        printf("silent fill %s status %d\n", s, (int)bound_errno(0));
        bound_unbind(0);
        return 0;
    }
    for (i = 0; i < 3; i++) {
        letters(s, lengths[i], 'a');
        n = turn(s);
        printf("turn %d [%s] status %d\n", n, s, (int)bound_errno(0));
    }
    for (i = 0; i < 3; i++) {
        letters(s, 16, 'x');
        n = fill(lengths[i], s);
        printf("fill %d [%s] status %d\n", n, s, (int)bound_errno(0));
    }
    letters(wide, 17, 'w');
    turn(wide);
    printf("turn 17 %s status %d\n", strcmp(wide, "wwwwwwwwwwwwwwwww") == 0 ? "kept" : wide,
           (int)bound_errno(0));
    for (n = 0; n <= 5; n++)
        grow_into(4, n);
    grow_into(1, 64);
    for (n = 0; n <= 9; n += n == 1 ? 6 : 1)
        twice_into(n, 0);
    twice_into(7, 1);
    twice_into(8, 1);
    bound_unbind(0);
    return 0;
}

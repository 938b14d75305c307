/*
 * C client of the sizes interface: ordinary calls whose sizes are read
 * through pointers (null ones among them), sized union arms and sized
 * arguments; one line per call, for the test to compare.
 *
 *   sizes_client <host> <protocol> [program number]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define VELORIN_XDR
#define VELORIN_CLIENT
#include "sizes.h"

static void print_ints(const char* what, int result, const int* v, int n)
{
    int i;
    printf("%s %d", what, result);
    for (i = 0; i < n; i++)
        printf(" %d", v[i]);
    printf(" status %d\n", (int)sizes_errno(0));
}

int main(int argc, char** argv)
{
    unsigned long prog = argc > 3 ? strtoul(argv[3], 0, 0) : 0;
    int n, v[4] = {1, 2, 3, 0}, two = 2, result;
    char first[17] = "a", second[17] = "bc";
    str16 names[4] = {first, second, 0, 0};
    struct holder h = {0, 0};
    struct rec r;
    char bytes[8] = "abc";

    if (argc < 3) {
        fprintf(stderr, "usage: %s host protocol [program]\n", argv[0]);
        return 2;
    }
    if (!sizes_bind(argv[1], prog, 0, argv[2])) {
        printf("bind failed\n");
        return 1;
    }
    /* A null size pointer: no elements travel either way. Without storage
       of the caller's, what the reply brings is released by the stub. */
    print_ints("ptrsum of nothing", ptrsum(0, 0), v, 0);
    print_ints("ptrsum of no size", ptrsum(0, v), v, 0);
    n = 3;
    print_ints("ptrsum", ptrsum(&n, v), v, n);
    print_ints("ptrnames of nothing", ptrnames(0, 0), v, 0);
    print_ints("ptrnames of no size", ptrnames(0, names), v, 0);
    print_ints("namelen of nothing", namelen(0), v, 0);
    n = 2;
    result = ptrnames(&n, names);
    printf("ptrnames %d %s %s status %d\n", result, names[0], names[1], (int)sizes_errno(0));
    /* The reply's empty array comes back into the holder; it is the
       caller's to free. */
    print_ints("holdsum of nothing", holdsum(&h), v, 0);
    free(h.v);
    h.n = &two;
    h.v = v;
    print_ints("holdsum", holdsum(&h), v, 2);
    /* An arm comes back in storage of its own, which the caller frees. */
    memset(&r, 0, sizeof r);
    r.kind = 1;
    r.n = 2;
    r.u.v = v;
    result = armsum(&r);
    print_ints("armsum ints", result, r.u.v, (int)r.n);
    if (r.u.v != v)
        free(r.u.v);
    r.kind = 2;
    r.n = 3;
    r.u.b = bytes;
    result = armsum(&r);
    printf("armsum bytes %d %.*s status %d\n", result, (int)r.n, (char*)r.u.b, (int)sizes_errno(0));
    if (r.u.b != bytes)
        free(r.u.b);
    v[0] = 1;
    v[1] = 2;
    v[2] = 3;
    print_ints("countsum", countsum(3, v), v, 0);
    /* The reply goes out before the procedure runs: the zeroed result, a
       null size pointer and no elements. */
    n = 7;
    later(&n, v);
    print_ints("later", n, v, 3);
    sizes_unbind(0);
    return 0;
}

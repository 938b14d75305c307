/*
 * What the runtime's result storage costs a call, alone: the CPU time,
 * user and system, of one cycle of a block of a bound of 1,000,000 ints as
 * a server's call takes it (out: vlrpc_alloc, the procedure's writes,
 * vlrpc_free; inout: vlrpc_alloc_room, the decoder's writes,
 * vlrpc_clear_room behind them, vlrpc_free), for 4,096 ints written (16
 * KiB), on a fresh block and after one cycle that wrote the whole bound,
 * and the memory the process holds after the cycles.
 *
 *   block_cycle out|inout fresh|after cycles
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "velorin.h"

enum { bound = 1000000, ints = 4096 };

static double cpu_us(void)
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
}

static long resident_kib(void)
{
    char line[256];
    long kib = -1;
    FILE* status = fopen("/proc/self/status", "r");
    while (status != NULL && fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, "VmRSS:", 6) == 0)
            kib = atol(line + 6);
    if (status != NULL)
        fclose(status);
    return kib;
}

static void cycle(int inout, int n)
{
    int i;
    int* v = (int*)(inout ? vlrpc_alloc_room(bound, sizeof(int)) : vlrpc_alloc(bound, sizeof(int)));
    if (v == NULL) {
        perror("vlrpc_alloc");
        exit(1);
    }
    for (i = 0; i < n; i++)
        v[i] = i + 1;
    if (inout)
        vlrpc_clear_room(v, n, bound, sizeof(int));
    vlrpc_free(v);
}

int main(int argc, char** argv)
{
    long cycles, done;
    int inout;
    double start;

    if (argc != 4) {
        fprintf(stderr, "usage: %s out|inout fresh|after cycles\n", argv[0]);
        return 2;
    }
    inout = strcmp(argv[1], "inout") == 0;
    cycles = atol(argv[3]);
    cycle(inout, strcmp(argv[2], "after") == 0 ? bound : ints);
    cycle(inout, ints);
    start = cpu_us();
    for (done = 0; done < cycles; done++)
        cycle(inout, ints);
    printf("%.3f %ld\n", (cpu_us() - start) / cycles, resident_kib());
    return 0;
}

/* Client of the strings interface. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "strings.h"

/* An inout array of strings and one of people whose elements the server
 * replaces; then as many calls again, over which the server's heap stays
 * as it was (both its old and its new strings freed, once). */
static void relabel_many(void)
{
    static char buffers[3][256 + 1];
    str256 names[3];
    struct person people[2];
    int i, before, after, steady = 1;
    for (i = 0; i < 200; i++) {
        /* Strings of 120 characters after the first call: what a call
           would leave behind is plain in the heap. */
        memset(buffers[0], 'a', 120);
        memset(buffers[1], 'c', 120);
        memset(buffers[2], 'e', 120);
        buffers[0][120] = buffers[1][120] = buffers[2][120] = 0;
        if (i == 0) {
            strcpy(buffers[0], "ab");
            strcpy(buffers[1], "cd");
            strcpy(buffers[2], "ef");
        }
        names[0] = buffers[0];
        names[1] = buffers[1];
        names[2] = buffers[2];
        relabel(3, names);
        if (i == 0)
            printf("relabel %s %s %s status %d\n", names[0], names[1], names[2],
                   (int)strings_errno(0));
        if (strings_errno(0) != RPC_SUCCESS)
            steady = 0;
        people[0].name = "ada";
        people[0].age = 36;
        people[1].name = "bob";
        people[1].age = 40;
        rename2(people);
        if (i == 0)
            printf("rename2 %s %s status %d\n", people[0].name, people[1].name,
                   (int)strings_errno(0));
        if (strings_errno(0) != RPC_SUCCESS)
            steady = 0;
        /* The names came back in storage decoding allocated. */
        person_freeres(&people[0]);
        person_freeres(&people[1]);
        /* The heap after the first calls, once the server's own buffers
           have grown to what a call takes. */
        if (i == 49)
            before = heapuse();
    }
    after = heapuse();
    printf("relabel heap %s\n",
           steady && after - before < 4096 ? "steady" : "grew");
}

int main(int argc, char** argv)
{
    char text[256] = "stressed";
    char name[64] = "ada";
    struct person p;
    int age;
    char file[256 + 1], path[1024 + 1];
    nfspath target;
    int lengths, longest;

    if (argc < 3 || !strings_bind(argv[1], 0, 0, argv[2])) {
        printf("bind failed\n");
        return 1;
    }
    reversestr(text);
    p.name = name;
    p.age = 36;
    age = birthday(&p);
    printf("reversestr %s birthday %d %s %d status %d\n", text, age, p.name, p.age,
           (int)strings_errno(0));

    /* Strings of their bound to the server and back, then one character
       more, which the stub does not send. */
    memset(file, 'f', 255);
    file[255] = 0;
    memset(path, 'p', 1024);
    path[1024] = 0;
    lengths = lookup(file, path);
    printf("lookup %d status %d\n", lengths, (int)strings_errno(0));
    target = readpath(1024);
    longest = target && strspn(target, "l") == 1024 && target[1024] == 0;
    printf("readpath %d status %d\n", longest, (int)strings_errno(0));
    free(target);
    strcat(file, "f");
    lengths = lookup(file, path);
    printf("longer name %d status %d\n", lengths, (int)strings_errno(0));
    relabel_many();
    strings_unbind(0);
    return 0;
}

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "strings.h"

void reversestr(str256 s)
{
    size_t n = s ? strlen(s) : 0, i;
    for (i = 0; i < n / 2; i++) {
        char c = s[i];
        s[i] = s[n - 1 - i];
        s[n - 1 - i] = c;
    }
}

int birthday(struct person* p)
{
    size_t i;
    for (i = 0; p->name && p->name[i]; i++)
        p->name[i] = toupper((unsigned char)p->name[i]);
    return ++p->age;
}

/* The lengths of both strings, as one number. */
int lookup(filename name, nfspath path) { return (int)(strlen(name) * 10000 + strlen(path)); }

/* A path of `length` characters, at most its bound. */
nfspath readpath(int length)
{
    static char target[1024 + 1];
    if (length < 0 || length > 1024)
        length = 0;
    memset(target, 'l', (size_t)length);
    target[length] = 0;
    return target;
}

/* Every string but the last replaced by a new one of its own, in upper
 * case and one character longer: the inout array is the procedure's, so it
 * frees the string it replaces. What it leaves there is freed after the
 * reply. */
void relabel(int n, str256* names)
{
    int i;
    size_t k, length;
    char* fresh;
    for (i = 0; i + 1 < n; i++) {
        length = strlen(names[i]);
        fresh = malloc(length + 2);
        if (!fresh)
            return;
        for (k = 0; k < length; k++)
            fresh[k] = (char)toupper((unsigned char)names[i][k]);
        fresh[length] = '!';
        fresh[length + 1] = 0;
        free(names[i]);
        names[i] = fresh;
    }
}

/* The first person renamed: the array is the procedure's, so it frees the
 * name it replaces; the second keeps the name it came with. */
void rename2(struct person people[2])
{
    char* fresh = malloc(8);
    if (!fresh)
        return;
    strcpy(fresh, "renamed");
    free(people[0].name);
    people[0].name = fresh;
}

/* The bytes the server's heap holds in use, as the allocator counts them
 * (the sanitizer's own in the sanitizer build). */
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STRINGS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define STRINGS_ASAN 1
#endif
#ifdef STRINGS_ASAN
/* The sanitizer runtime's count (its header does not come with every
 * compiler). */
size_t __sanitizer_get_current_allocated_bytes(void);
int heapuse(void) { return (int)__sanitizer_get_current_allocated_bytes(); }
#else
#include <malloc.h>
int heapuse(void)
{
    struct mallinfo2 m = mallinfo2();
    return (int)(m.uordblks + m.hblkhd);
}
#endif

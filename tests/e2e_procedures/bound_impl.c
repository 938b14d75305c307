#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "bound.h"

/* The string in upper case; its length. */
int turn(s16 s)
{
    size_t i;
    for (i = 0; s && s[i]; i++)
        s[i] = (char)toupper((unsigned char)s[i]);
    return s ? (int)strlen(s) : -1;
}

/* n letters o, at most the bound; n. */
int fill(int n, s16 s)
{
    static char letters[16 + 1];
    if (n < 0 || n > 16)
        n = 0;
    memset(letters, 'o', (size_t)n);
    letters[n] = 0;
    strcpy(s, letters);
    return n;
}

/* want bytes g in the blob, whose count and bound become want (at most 64):
 * a bound above the room the caller gave its bytes. The blob is the
 * procedure's to change: it frees the bytes it replaces. */
int grow(int want, struct blob* b)
{
    char* bytes;
    if (!b || want < 0 || want > 64)
        return -1;
    if (!(bytes = malloc((size_t)want + 1)))
        return -1;
    memset(bytes, 'g', (size_t)want);
    free(b->bytes);
    b->bytes = bytes;
    b->n = b->m = want;
    return want;
}

/* The n ints doubled; n. A server of this interface cannot send more ints
 * than the bound, so extra is not used. */
int twice(int* v, int n, int extra)
{
    int i;
    (void)extra;
    for (i = 0; v && i < n; i++)
        v[i] *= 2;
    return n;
}

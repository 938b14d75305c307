/* Helpers that the generated XDR routines, stubs and server code call: size
 * arithmetic that saturates instead of wrapping, the count checks of
 * bounded arrays, decoding and release of element arrays, and the
 * terminator checks of strings. One copy here serves every interface a
 * program links. */
#include <arpa/inet.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "velorin.h"

/* Sizes of the XDR code in 64 bits: an overflow, a negative value or a
 * division by zero gives a value that no 32-bit count reaches. Such a value
 * has its top bit set (a negative int converted, or the saturated value),
 * and every operation keeps it: a quotient, a difference or a shift of
 * such values would otherwise come out small. */
unsigned long long vlrpc_size_add(unsigned long long a, unsigned long long b)
{
    return (a | b) >> 63 || a + b < a ? ~0ULL : a + b;
}

unsigned long long vlrpc_size_sub(unsigned long long a, unsigned long long b)
{
    return (a | b) >> 63 || a < b ? ~0ULL : a - b;
}

unsigned long long vlrpc_size_mul(unsigned long long a, unsigned long long b)
{
    return (a | b) >> 63 || (a != 0 && b > ~0ULL / a) ? ~0ULL : a * b;
}

unsigned long long vlrpc_size_div(unsigned long long a, unsigned long long b)
{
    return (a | b) >> 63 || b == 0 ? ~0ULL : a / b;
}

unsigned long long vlrpc_size_mod(unsigned long long a, unsigned long long b)
{
    return (a | b) >> 63 || b == 0 ? ~0ULL : a % b;
}

unsigned long long vlrpc_size_shl(unsigned long long a, unsigned long long b)
{
    return (a | b) >> 63 || b >= 64 || a > ~0ULL >> b ? ~0ULL : a << b;
}

unsigned long long vlrpc_size_shr(unsigned long long a, unsigned long long b)
{
    return (a | b) >> 63 || b >= 64 ? ~0ULL : a >> b;
}

/* Values of expressions over decoded data, as ints in 64 bits: what cannot
 * be computed gives the one value that no int takes, which every later
 * operation keeps. */
long long vlrpc_value_none(void) { return -0x7fffffffffffffffLL - 1; }

int vlrpc_value_unknown(long long v) { return v == vlrpc_value_none(); }

int vlrpc_value_operand(long long v) { return v >= -0xffffffffLL && v <= 0xffffffffLL; }

long long vlrpc_value_int(long long v)
{
    return v < -0x80000000LL || v > 0x7fffffffLL ? vlrpc_value_none() : v;
}

long long vlrpc_value_add(long long a, long long b)
{
    return vlrpc_value_operand(a) && vlrpc_value_operand(b) ? vlrpc_value_int(a + b)
                                                            : vlrpc_value_none();
}

long long vlrpc_value_sub(long long a, long long b)
{
    return vlrpc_value_operand(a) && vlrpc_value_operand(b) ? vlrpc_value_int(a - b)
                                                            : vlrpc_value_none();
}

long long vlrpc_value_mul(long long a, long long b)
{
    if (!vlrpc_value_operand(a) || !vlrpc_value_operand(b))
        return vlrpc_value_none();
    if (a == 0 || b == 0)
        return 0;
    if (a < -0x80000000LL || a > 0x80000000LL || b < -0x80000000LL || b > 0x80000000LL)
        return vlrpc_value_none();
    return vlrpc_value_int(a * b);
}

long long vlrpc_value_div(long long a, long long b)
{
    return vlrpc_value_operand(a) && vlrpc_value_operand(b) && b != 0 ? vlrpc_value_int(a / b)
                                                                      : vlrpc_value_none();
}

long long vlrpc_value_mod(long long a, long long b)
{
    return vlrpc_value_unknown(vlrpc_value_div(a, b)) ? vlrpc_value_none() : a % b;
}

long long vlrpc_value_shl(long long a, long long b)
{
    return vlrpc_value_operand(a) && a >= 0 && b >= 0 && b < 32 ? vlrpc_value_int(a << b)
                                                                : vlrpc_value_none();
}

long long vlrpc_value_shr(long long a, long long b)
{
    if (!vlrpc_value_operand(a) || b < 0 || b >= 32)
        return vlrpc_value_none();
    return a < 0 ? ~(~a >> b) : a >> b;
}

long long vlrpc_value_neg(long long a)
{
    return vlrpc_value_operand(a) ? vlrpc_value_int(-a) : vlrpc_value_none();
}

long long vlrpc_value_not(long long a) { return vlrpc_value_operand(a) ? ~a : vlrpc_value_none(); }

/* The operators that C cannot trap on: only an operand that could not be
 * computed is kept. */
#define VLRPC_NEUTRAL_VALUE(name, op)                                                              \
    long long name(long long a, long long b)                                                       \
    {                                                                                              \
        return vlrpc_value_operand(a) && vlrpc_value_operand(b) ? (long long)(a op b)              \
                                                                : vlrpc_value_none();              \
    }
VLRPC_NEUTRAL_VALUE(vlrpc_value_bitand, &)
VLRPC_NEUTRAL_VALUE(vlrpc_value_bitor, |)
VLRPC_NEUTRAL_VALUE(vlrpc_value_bitxor, ^)
VLRPC_NEUTRAL_VALUE(vlrpc_value_lt, <)
VLRPC_NEUTRAL_VALUE(vlrpc_value_gt, >)
VLRPC_NEUTRAL_VALUE(vlrpc_value_le, <=)
VLRPC_NEUTRAL_VALUE(vlrpc_value_ge, >=)
VLRPC_NEUTRAL_VALUE(vlrpc_value_eq, ==)
VLRPC_NEUTRAL_VALUE(vlrpc_value_ne, !=)
VLRPC_NEUTRAL_VALUE(vlrpc_value_and, &&)
VLRPC_NEUTRAL_VALUE(vlrpc_value_or, ||)

unsigned long long vlrpc_value_size(long long v)
{
    return vlrpc_value_unknown(v) ? ~0ULL : (unsigned long long)v;
}

u_int vlrpc_clamp(unsigned long long n, unsigned long long limit)
{
    if (n > limit)
        n = limit;
    return n > 0xffffffffULL ? 0xffffffffU : (u_int)n;
}

bool_t vlrpc_count_fits(unsigned long long n, unsigned long long bound, u_int* count)
{
    if (n > bound || n > 0xffffffffULL)
        return FALSE;
    *count = (u_int)n;
    return TRUE;
}

/* Result storage costs what the call puts into it, not its bound.
 *
 * vlrpc_free keeps a few blocks and vlrpc_alloc hands one of them out
 * again, so no call makes a heap round trip, nor, for a large bound, a
 * round trip of mappings whose every touched page would fault again. When
 * a large block is kept, it is cut back to what its user wrote: of the
 * leading pages that memory holds, those behind the last one not zero are
 * given back to the kernel with every page behind them (MADV_DONTNEED),
 * which reads them as zeros again. Whatever the user wrote where, the
 * block is then zero behind its written part, the pages of which stay in
 * memory for the next user; vlrpc_alloc clears that part, and
 * vlrpc_clear_room what of it the decoder did not overwrite. Between calls
 * a block thus holds the pages its last user wrote, and all kept blocks
 * together at most vlrpc_kept_budget bytes: the next call pays what the
 * last one wrote, not the largest call ever seen. Every block is an
 * ordinary malloc block, so free may release it as well. */
enum { vlrpc_kept_limit = 8, vlrpc_small_clear = 16384 };
static const size_t vlrpc_kept_budget = (size_t)4 << 20;

/* The kept blocks are the first kept_count entries, in no order. Each is
 * zero behind its first kept_written bytes; held_total counts those of
 * all kept blocks. */
static void* kept_blocks[vlrpc_kept_limit];
static size_t kept_sizes[vlrpc_kept_limit];
static size_t kept_written[vlrpc_kept_limit];
static size_t held_total;
static int kept_count;

static size_t page_size(void)
{
    static size_t size;
    if (size == 0)
        size = (size_t)sysconf(_SC_PAGESIZE);
    return size;
}

/* Compared a piece at a time with memcmp, whose vector loop reads a page
 * in a fraction of the instructions of a loop over its words. */
static int all_zero(const unsigned char* bytes, size_t size)
{
    static const unsigned char zeros[4096];
    size_t at, piece;
    for (at = 0; at < size; at += piece) {
        piece = size - at < sizeof zeros ? size - at : sizeof zeros;
        if (memcmp(bytes + at, zeros, piece) != 0)
            return 0;
    }
    return 1;
}

/* Zeroes bytes that are not all zero already: reading them is cheaper
 * than writing them, and the piece of a page behind a block is seldom
 * written. */
static void clear_written(unsigned char* start, size_t bytes)
{
    if (!all_zero(start, bytes))
        memset(start, 0, bytes);
}

/* How many of the first pages (at most limit) memory holds, without a gap,
 * asked a batch at a time: a block that held little costs one small
 * question. Out of line: its buffer of page states would otherwise give
 * the clearing of every small block a frame of a kilobyte. */
static size_t __attribute__((noinline)) held_prefix(unsigned char* first, size_t pages, size_t limit)
{
    unsigned char held[1024];
    size_t done = 0, batch = 64, page = page_size(), i;
    if (pages > limit)
        pages = limit;
    while (done < pages) {
        size_t count = pages - done < batch ? pages - done : batch;
        if (mincore(first + done * page, count * page, held) != 0)
            return done;
        for (i = 0; i < count; i++)
            if ((held[i] & 1) == 0)
                return done + i;
        done += count;
        if (batch < sizeof held)
            batch *= 2;
    }
    return done;
}

/* Zeroes the pages from page kept on of the pages at first, giving them
 * back; where the kernel refuses (locked memory) they are cleared in
 * place. Pages memory does not hold are given back too, which clears one
 * that was written and then swapped out. */
static void give_back(unsigned char* first, size_t kept, size_t pages)
{
    size_t page = page_size();
    if (kept < pages && madvise(first + kept * page, (pages - kept) * page, MADV_DONTNEED) != 0)
        memset(first + kept * page, 0, (pages - kept) * page);
}

/* The whole pages of a span, but for the page of its last byte, which is
 * kept in memory: a room's span ends in its block's last page, which the
 * release of the block would otherwise give back and the next room's
 * clearing fault in again. 0 for a span to be cleared whole. */
static int whole_pages(unsigned char* start, size_t bytes, unsigned char** first, size_t* pages)
{
    size_t page = page_size();
    unsigned char* end = (unsigned char*)(((uintptr_t)start + bytes - 1) / page * page);
    *first = (unsigned char*)(((uintptr_t)start + page - 1) / page * page);
    if (bytes <= vlrpc_small_clear || end <= *first)
        return 0;
    *pages = (size_t)(end - *first) / page;
    return 1;
}

/* Zeroes the bytes of a span behind its whole pages. */
static void clear_tail(unsigned char* start, size_t bytes, unsigned char* first, size_t pages)
{
    unsigned char* end = first + pages * page_size();
    clear_written(end, (size_t)(start + bytes - end));
}

/* Zeroes a span of storage in use: of the leading pages memory holds (at
 * most limit bytes) those not zero, the others by giving them back. */
static void clear_span(unsigned char* start, size_t bytes, size_t limit)
{
    size_t page = page_size(), pages, held, written = 0, i;
    unsigned char* first;
    if (!whole_pages(start, bytes, &first, &pages)) {
        clear_written(start, bytes);
        return;
    }
    clear_written(start, (size_t)(first - start));
    clear_tail(start, bytes, first, pages);
    held = held_prefix(first, pages, limit / page);
    for (i = 0; i < held; i++)
        if (!all_zero(first + i * page, page)) {
            memset(first + i * page, 0, page);
            written = i + 1;
        }
    give_back(first, written, pages);
}

/* Cuts a block to be kept back to what its user wrote: returns the bytes
 * at its start that may not be zero (all of a small block), at most limit
 * bytes of whole pages; the rest is zero. The pages behind the leading
 * ones memory holds are given back unasked: one call that finds little to
 * do costs less than asking which of them memory holds. */
static size_t cut_back(unsigned char* block, size_t bytes, size_t limit)
{
    size_t page = page_size(), pages, written;
    unsigned char* first;
    if (!whole_pages(block, bytes, &first, &pages))
        return bytes;
    clear_tail(block, bytes, first, pages);
    written = held_prefix(first, pages, limit / page);
    while (written > 0 && all_zero(first + (written - 1) * page, page))
        written--;
    give_back(first, written, pages);
    return (size_t)(first - block) + written * page;
}

/* A new block of storage, to be kept later: its pages are asked to stay
 * small, where transparent huge pages are on for every mapping, as a huge
 * page would make a block whose user wrote a few pages hold 2 MiB, all of
 * which its cutting back would read. */
static void* small_pages(void* block, size_t bytes)
{
    unsigned char* first;
    size_t pages;
    if (block != 0 && whole_pages((unsigned char*)block, bytes, &first, &pages))
        madvise(first, pages * page_size(), MADV_NOHUGEPAGE);
    return block;
}

/* Blocks that vlrpc_alloc_room handed out and vlrpc_clear_room has not
 * cleared yet, each with how many of its first bytes may not be zero, as
 * its last user left it: the clearing then reads those only, and a room
 * whose last user wrote no more than the new data covers costs nothing. A
 * block leaves the table when it is cleared or released, or when the
 * table is full and it is the one replaced; one not on the table is
 * cleared over its whole span. */
static void* lent_blocks[vlrpc_kept_limit];
static size_t lent_written[vlrpc_kept_limit];
static int lent_count;

/* Takes block off the table: 1, with what of it may not be zero in
 * *written, when it was on it. */
static int take_lent(const void* block, size_t* written)
{
    int i;
    for (i = 0; i < lent_count; i++)
        if (lent_blocks[i] == block) {
            *written = lent_written[i];
            lent_count--;
            lent_blocks[i] = lent_blocks[lent_count];
            lent_written[i] = lent_written[lent_count];
            return 1;
        }
    return 0;
}

static void forget_lent(const void* block)
{
    size_t written;
    if (lent_count > 0)
        take_lent(block, &written);
}

static void lend(void* block, size_t written)
{
    forget_lent(block);
    if (lent_count == vlrpc_kept_limit)
        lent_count--;
    lent_blocks[lent_count] = block;
    lent_written[lent_count] = written;
    lent_count++;
}

/* The smallest kept block of at least bytes, taken off the list; *written
 * tells how much of it may not be zero. */
static void* take_kept_block(size_t bytes, size_t* written)
{
    int i, best = -1;
    void* block;
    for (i = 0; i < kept_count; i++)
        if (kept_sizes[i] >= bytes && (best < 0 || kept_sizes[i] < kept_sizes[best]))
            best = i;
    if (best < 0)
        return 0;
    block = kept_blocks[best];
    *written = kept_written[best];
    held_total -= kept_written[best];
    kept_count--;
    kept_blocks[best] = kept_blocks[kept_count];
    kept_sizes[best] = kept_sizes[kept_count];
    kept_written[best] = kept_written[kept_count];
    return block;
}

/* Whether a block handed out is cleared at once or by its taker. */
enum { vlrpc_cleared, vlrpc_uncleared };

static void* allocate(unsigned long long n, size_t size, int clearing)
{
    void* block;
    size_t bytes, written;
    if (n > 0xffffffffULL)
        return 0;
    if (n == 0)
        n = 1;
    if (size != 0 && n > ((size_t)-1) / size)
        return 0;
    bytes = (size_t)n * size;
    if ((block = take_kept_block(bytes, &written)) == 0) {
        block = small_pages(calloc((size_t)n, size), bytes);
        written = 0;
    } else if (clearing == vlrpc_cleared) {
        memset(block, 0, written < bytes ? written : bytes);
    }
    if (clearing == vlrpc_uncleared && block != 0)
        lend(block, written);
    return block;
}

void* vlrpc_alloc(unsigned long long n, size_t size) { return allocate(n, size, vlrpc_cleared); }

void* vlrpc_alloc_room(unsigned long long n, size_t size)
{
    return allocate(n, size, vlrpc_uncleared);
}

void vlrpc_clear_room(void* block, unsigned long long from, unsigned long long n, size_t size)
{
    size_t start = (size_t)from * size, end = (size_t)n * size, written;
    if (block == 0)
        return;
    if (take_lent(block, &written) && written < end)
        end = written;
    if (from >= n || start >= end)
        return;
    clear_span((unsigned char*)block + start, end - start, vlrpc_kept_budget);
}

void vlrpc_free(void* block)
{
    size_t size, written;
    if (block == 0)
        return;
    forget_lent(block);
    if (kept_count == vlrpc_kept_limit) {
        free(block);
        return;
    }
    size = malloc_usable_size(block);
    written = cut_back((unsigned char*)block, size,
                       held_total < vlrpc_kept_budget ? vlrpc_kept_budget - held_total : 0);
    kept_blocks[kept_count] = block;
    kept_sizes[kept_count] = size;
    kept_written[kept_count] = written;
    held_total += written;
    kept_count++;
}

void vlrpc_release(char** array, u_int count, u_int size, xdrproc_t element)
{
    u_int i;
    if (*array == 0)
        return;
    if (element != 0)
        for (i = 0; i < count; i++)
            xdr_free(element, *array + (size_t)i * size);
    forget_lent(*array);
    free(*array);
    *array = 0;
}

/* Elements that XDR carries as one 32-bit word each, their bits as they
 * are in memory but for the byte order: ints, unsigned ints and floats. */
static int is_word_filter(xdrproc_t element, u_int size)
{
    return size == 4 && (element == (xdrproc_t)xdr_int || element == (xdrproc_t)xdr_u_int ||
                         element == (xdrproc_t)xdr_float);
}

/* The most words converted from one stretch of the stream: a request of
 * its bytes must fit in a u_int. */
enum { vlrpc_word_run = 1 << 16 };

/* Decodes count words into array, as the filter would: what the stream
 * holds in one stretch (XDR_INLINE) is converted in one loop, the rest
 * goes through the filter a word at a time (the end of a fragment or of a
 * buffer, or a stream with no such stretches). The stretch asked for
 * halves after a refusal and doubles after each grant, so a stream that
 * never grants one costs one question a word. */
static bool_t decode_words(XDR* xdrs, char* array, u_int count, xdrproc_t element)
{
    u_int take = vlrpc_word_run, i;

    while (count > 0) {
        int32_t* line;

        if (take > count)
            take = count;
        if ((line = XDR_INLINE(xdrs, (int)(take * 4))) == NULL) {
            if (take > 1) {
                take /= 2;
                continue;
            }
            if (!(*element)(xdrs, array))
                return FALSE;
            array += 4;
            count--;
            continue;
        }
        for (i = 0; i < take; i++) {
            uint32_t word;
            memcpy(&word, line + i, 4);
            word = ntohl(word);
            memcpy(array + (size_t)i * 4, &word, 4);
        }
        array += (size_t)take * 4;
        count -= take;
        if (take <= vlrpc_word_run / 2)
            take *= 2;
    }
    return TRUE;
}

/* Storage of its own grows as the elements arrive, at most doubling, so
 * that a count sent without its data takes no more memory than what came.
 * Elements decoded by a filter find zeroed storage (a filter takes a
 * pointer it finds for storage of the caller's); raw bytes overwrite all of
 * theirs, so only the terminator behind them is cleared. */
bool_t vlrpc_decode_elements(XDR* xdrs, char** array, u_int count, u_int size, xdrproc_t element)
{
    int own = *array == 0;
    int words = xdrs->x_op == XDR_DECODE && is_word_filter(element, size);
    u_int room = count, done = 0;
    bool_t ok = TRUE;
    if (own) {
        room = count < 1024 ? count : 1024;
        if (element == 0 && (*array = (char*)malloc(((size_t)room + 1) * size)) != 0)
            memset(*array + (size_t)room * size, 0, size);
        else if (element != 0)
            *array = (char*)calloc((size_t)room + 1, size);
        if (*array == 0)
            return FALSE;
    }
    while (ok && done < count) {
        if (done == room) {
            u_int more = count - room < room ? count - room : room;
            char* grown = 0;
            if ((size_t)room + more + 1 <= ((size_t)-1) / size)
                grown = (char*)realloc(*array, ((size_t)room + more + 1) * size);
            ok = grown != 0;
            if (ok) {
                if (element == 0)
                    memset(grown + ((size_t)room + more) * size, 0, size);
                else
                    memset(grown + ((size_t)room + 1) * size, 0, (size_t)more * size);
                *array = grown;
                room += more;
            }
        } else if (element == 0) {
            ok = xdr_opaque(xdrs, *array + done, room - done);
            if (ok)
                done = room;
        } else if (words) {
            ok = decode_words(xdrs, *array + (size_t)done * size, room - done, element);
            if (ok)
                done = room;
        } else {
            ok = (*element)(xdrs, *array + (size_t)done * size);
            done++;
        }
    }
    if (!ok && own)
        vlrpc_release(array, done, size, element);
    return ok;
}

bool_t vlrpc_terminated(char* bytes, u_int count, u_int room)
{
    if (count < room) {
        bytes[count] = 0;
        return TRUE;
    }
    if (count == 0 || memchr(bytes, 0, count) != 0)
        return count > 0;
    bytes[count - 1] = 0;
    return FALSE;
}

int vlrpc_blank(const char* array, u_int n, u_int size)
{
    size_t i, total = (size_t)n * size;
    if (array == 0)
        return 0;
    for (i = 0; i < total; i++)
        if (array[i] != 0)
            return 0;
    return 1;
}

void vlrpc_clear(char* array, u_int n, u_int size, xdrproc_t element)
{
    u_int i;
    for (i = 0; i < n; i++)
        xdr_free(element, array + (size_t)i * size);
    memset(array, 0, (size_t)n * size);
}

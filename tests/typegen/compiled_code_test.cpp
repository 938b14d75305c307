// The real road for the type generators: a model is generated into files,
// the header and the XDR file are compiled with cc -Wall -Werror against
// libtirpc, and small C programs encode and decode values through xdrmem,
// compare the wire bytes with hand-computed XDR and release what decoding
// allocated (leak-checked in the sanitizer build).
#include <gtest/gtest.h>

#include "generated_files.h"
#include "interface_models.h"

using namespace generated;

// Five ticker bytes are padded to eight on the wire, and each double goes out as its IEEE 754
// big-endian form of eight bytes: 8 + 3 × 8 = 32. Decoding into the zeroed copy must give the two
// unset ticker bytes back as zeros, and stkQuote_freeres then releases what decoding filled in.
TEST(CompiledCode, QuoteRecordOnTheWire)
{
    // The model is generated and compiled under the name quote, and that same name is handed to
    // expectProgramPasses together with the directory returned here.
    const std::string dir = generateAndCompile(models::quote(), "quote");
    // Five bytes of fixed opaque padded to eight, then three doubles.
    expectProgramPasses(dir, "quote", R"C(
int main(void) {
	stkQuote q, back;
	u_int n;
	memset(&q, 0, sizeof q);
	memset(&back, 0, sizeof back);
	memcpy(q.Ticker, "IBM", 3);
	q.Low = 1.5;
	q.High = 2.25;
	q.Close = -0.5;
	n = encode((xdrproc_t)xdr_stkQuote, &q);
	CHECK(n == 32);
	CHECK(wire_is(n, "49424d0000000000" "3ff8000000000000" "4002000000000000" "bfe0000000000000"));
	CHECK(decode((xdrproc_t)xdr_stkQuote, &back, wire, n));
	CHECK(memcmp(back.Ticker, "IBM\0\0", 5) == 0);
	CHECK(back.Low == 1.5 && back.High == 2.25 && back.Close == -0.5);
	stkQuote_freeres(&back);
)C");
}

// The str1024 count includes the NUL, so "hi" travels as 3, then "hi\0" and one pad byte. In the
// DENTRY list each name's count also counts its NUL ("a" is 2, "bc" is 3), and a word after each
// entry says whether another follows: 1 before the second entry, 0 after it. size_T 4000000000 is
// 0xee6b2800, above the signed 32-bit range. The refusals use count 0x401 = 1025, one past the
// 1024-byte bound, and 0x400 = 1024 bytes that leave no room for the NUL.
TEST(CompiledCode, RemoteFileTypesOnTheWire)
{
    // The types are built first and passed into remoteFile, so the interface model refers to these
    // same type objects.
    models::RemoteFileTypes types = models::remoteFileTypes();
    const std::string dir = generateAndCompile(models::remoteFile(types), "rfile");
    // The two adjacent raw literals join into one program text at compile time; the second holds
    // the cases that decoding must refuse and the record with null members.
    expectProgramPasses(dir, "rfile",
                        R"C(
int main(void) {
	str1024 s = "hi", back = 0;
	DENTRY first, second, list;
	rFILE handle = { 7 }, handleBack = { 0 };
	size_T size = 4000000000UL, sizeBack = 0;
	u_int n;

	/* A string: its length with the NUL, the bytes, padding. */
	n = encode((xdrproc_t)xdr_str1024, &s);
	CHECK(wire_is(n, "00000003" "68690000"));
	CHECK(decode((xdrproc_t)xdr_str1024, &back, wire, n));
	CHECK(back != 0 && strcmp(back, "hi") == 0);
	str1024_freeres(&back);

	/* A linked list of two entries, each name sent with its own count. */
	memset(&first, 0, sizeof first);
	memset(&second, 0, sizeof second);
	strcpy(first.name, "a");
	strcpy(second.name, "bc");
	first.next = &second;
	n = encode((xdrproc_t)xdr_DENTRY, &first);
	CHECK(wire_is(n, "00000002" "61000000" "00000001" "00000003" "62630000" "00000000"));
	memset(&list, 0, sizeof list);
	CHECK(decode((xdrproc_t)xdr_DENTRY, &list, wire, n));
	CHECK(strcmp(list.name, "a") == 0);
	CHECK(list.next != 0 && strcmp(list.next->name, "bc") == 0 && list.next->next == 0);
	/* Releases the entries decoding linked below the local one. */
	DENTRY_freeres(&list);

	n = encode((xdrproc_t)xdr_rFILE, &handle);
	CHECK(wire_is(n, "00000007"));
	CHECK(decode((xdrproc_t)xdr_rFILE, &handleBack, wire, n) && handleBack.fd == 7);
	n = encode((xdrproc_t)xdr_size_T, &size);
	CHECK(wire_is(n, "ee6b2800"));
	CHECK(decode((xdrproc_t)xdr_size_T, &sizeBack, wire, n) && sizeBack == size);
)C"
                        R"C(
	/* A name count above the 1024 bytes of the array is refused. */
	{
		static unsigned char bad[8 + 1028];
		DENTRY entry;
		memset(bad, 'x', sizeof bad);
		from_hex("00000401", bad);
		memset(&entry, 0, sizeof entry);
		CHECK(!decode((xdrproc_t)xdr_DENTRY, &entry, bad, sizeof bad));
		DENTRY_freeres(&entry);
	}
	/* A string longer than its bound is refused too. */
	{
		static unsigned char bad[4 + 1028];
		str1024 text = 0;
		memset(bad, 'x', sizeof bad);
		from_hex("00000401", bad);
		CHECK(!decode((xdrproc_t)xdr_str1024, &text, bad, sizeof bad));
		str1024_freeres(&text);
	}
	/* A string that fills its bound without a NUL is no string of at
	   most 1024 bytes with its NUL: refused, and nothing is kept. */
	{
		static unsigned char full[4 + 1024];
		str1024 text = 0;
		memset(full, 'y', sizeof full);
		from_hex("00000400", full);
		CHECK(!decode((xdrproc_t)xdr_str1024, &text, full, sizeof full));
		CHECK(text == 0);
	}
	/* A record whose string and array were never set is freed without
	   touching them, and encodes them as empty whatever its count says. */
	{
		struct named empty;
		memset(&empty, 0, sizeof empty);
		named_freeres(&empty);
		CHECK(empty.text == 0);
		empty.count = 3;
		n = encode((xdrproc_t)xdr_named, &empty);
		CHECK(wire_is(n, "00000000" "00000000" "00000003"));
	}
)C");
}

// prims encodes to 68 bytes: thirteen one-word members, eight for the double d, and eight for pe,
// a presence word followed by the enum it points at. The 72 arrays bytes checked run tag 8, ub 12,
// raw 8, grid 16, len 4, name 8, n 4, then the vals count and two ints 12. The holders tail of 28
// bytes is kind, the double 1.0 as 0x3ff0000000000000, anon.a, label's count 1 and its padded NUL,
// and raw. In lists each node is preceded by a presence word 1, and a final 0 ends the list.
TEST(CompiledCode, EveryTypeFormRoundTrips)
{
    models::EveryForm types = models::everyForm();
    // The same everyForm types feed the version model, and the files are generated and compiled
    // under the name forms.
    const std::string dir = generateAndCompile(models::everyFormVersion(types), "forms");
    // Two raw literals join into one C program; main, at the end of the second, runs the four
    // groups in turn, so a failing CHECK in an early group stops the later ones.
    expectProgramPasses(dir, "forms",
                        R"C(
static int same_prims(const struct prims* a, const struct prims* b) {
	return a->c == b->c && a->uc == b->uc && a->s == b->s && a->us == b->us && a->i == b->i &&
	       a->ui == b->ui && a->l == b->l && a->ul == b->ul && a->f == b->f && a->d == b->d &&
	       a->e == b->e && a->n == b->n && a->n2 == b->n2 && a->ct == b->ct &&
	       a->pe && b->pe && *a->pe == *b->pe;
}

static void primitives(void) {
	/* l stays positive: libtirpc's memory stream decodes a negative long
	   zero-extended on 64-bit machines, which is the library's matter. */
	enum_t shade = 4;
	struct prims p = { 'a', 200, -3, 60000, -70000, 4000000000U, 5, 6, 0.5f, -2.0, 3, 9, 10, 1, &shade }, back;
	u_int n = encode((xdrproc_t)xdr_prims, &p);
	CHECK(n == 16 * 4 + 4);
	/* The signed char and short travel sign-extended in four bytes. */
	CHECK(memcmp(wire, "\0\0\0a" "\0\0\0\310" "\377\377\377\375", 12) == 0);
	memset(&back, 0, sizeof back);
	CHECK(decode((xdrproc_t)xdr_prims, &back, wire, n));
	CHECK(same_prims(&p, &back));
	prims_freeres(&back);
}

static void arrays(void) {
	struct arrays a, back;
	u_int n, i;
	char* hello = "hello";
	u_char ubytes[3] = { 255, 0, 1 };
	memset(&a, 0, sizeof a);
	memcpy(a.tag, "abcdefgh", 8);
	a.ub[0] = 1; a.ub[1] = 2; a.ub[2] = 255;
	memcpy(a.raw, "12345", 5);
	for(i = 0; i < 4; i++) a.grid[i] = (int)i - 2;
	a.len = 3;
	memcpy(a.name, "xyz", 3);
	a.n = 2;
	a.vals = (int*)malloc(2 * sizeof(int));
	a.vals[0] = 5; a.vals[1] = -1;
	a.bn = 3;
	a.blob = "\1\2\3";
	a.bytes = "ABC";
	a.ubytes = ubytes; /* xdr_u_char writes its value back, even when encoding */
	a.ns = 2;
	a.names = (str64*)malloc(2 * sizeof(str64));
	a.names[0] = hello;
	a.names[1] = "";
	a.np = 1;
	a.points = (point*)malloc(sizeof(point));
	a.points[0].x = 4; a.points[0].y = -4;
	a.pair = (int*)malloc(2 * sizeof(int));
	a.pair[0] = 11; a.pair[1] = 12;
	strcpy(a.fixedname, "fixed");
	for(i = 0; i < 4; i++) a.q[i] = (int)(i * i);
	a.pts[1].x = 8;
	a.colors = (enum_t*)malloc(2 * sizeof(enum_t));
	a.colors[0] = 2; a.colors[1] = 0;
	a.m[1][2] = 42;

	n = encode((xdrproc_t)xdr_arrays, &a);
	CHECK(n > 0);
	/* tag: 8 bytes; ub: three u_chars as ints; raw: 5 bytes padded; grid:
	   four ints; len; name: its count, then 3 bytes padded; n; vals: the
	   count from the filter, then the ints. */
	CHECK(wire_is(72, "6162636465666768" "00000001" "00000002" "000000ff" "3132333435000000"
	                  "fffffffe" "ffffffff" "00000000" "00000001" "00000003" "00000003" "78797a00"
	                  "00000002" "00000002" "00000005" "ffffffff"));
	memset(&back, 0, sizeof back);
	CHECK(decode((xdrproc_t)xdr_arrays, &back, wire, n));
	CHECK(memcmp(back.tag, "abcdefgh", 8) == 0 && back.ub[2] == 255 && memcmp(back.raw, "12345", 5) == 0);
	CHECK(back.grid[0] == -2 && back.grid[3] == 1 && back.len == 3 && memcmp(back.name, "xyz", 4) == 0);
	CHECK(back.n == 2 && back.vals && back.vals[0] == 5 && back.vals[1] == -1);
	CHECK(back.bn == 3 && back.blob && memcmp(back.blob, "\1\2\3", 3) == 0);
	CHECK(back.bytes && memcmp(back.bytes, "ABC", 3) == 0);
	CHECK(back.ubytes && back.ubytes[0] == 255 && back.ubytes[2] == 1);
	CHECK(back.ns == 2 && back.names && strcmp(back.names[0], "hello") == 0 && strcmp(back.names[1], "") == 0);
	CHECK(back.np == 1 && back.points && back.points[0].x == 4 && back.points[0].y == -4);
	CHECK(back.pair && back.pair[0] == 11 && back.pair[1] == 12);
	CHECK(strcmp(back.fixedname, "fixed") == 0 && back.q[3] == 9 && back.pts[1].x == 8);
	CHECK(back.colors && back.colors[0] == 2 && back.m[1][2] == 42);
	arrays_freeres(&back);
	free(a.vals); free(a.names); free(a.points); free(a.pair); free(a.colors);
}
)C"
                        R"C(
static void holders(void) {
	struct holder h, back;
	struct node second = { 2, 0 }, first = { 1, &second };
	int target = 99, *inner = &target;
	int kinds[] = { 1, 2, 3, 4, 5, 6 };
	u_int n, k;
	for(k = 0; k < sizeof kinds / sizeof kinds[0]; k++) {
		memset(&h, 0, sizeof h);
		h.in.s = -7; h.in.us = 7;
		h.p.x = 1; h.p.y = 2;
		h.numv.i = 0x01020304;
		h.ip = &target;
		h.ipp = &inner;
		h.l = &first;
		h.s = "str";
		h.head = &second;
		h.kind = kinds[k];
		if(h.kind == 1) h.u.code = -9;
		if(h.kind == 2) h.u.val = 0.25;
		if(h.kind == 3) h.u.text = "arm";
		if(h.kind == 4) h.u.where.y = 5;
		if(h.kind == 5) h.link.value = 77;
		h.anon.a = 31;
		h.anon.label = "in place";
		h.raw.i = -1;
		n = encode((xdrproc_t)xdr_holder, &h);
		CHECK(n > 0);
		memset(&back, 0, sizeof back);
		CHECK(decode((xdrproc_t)xdr_holder, &back, wire, n));
		CHECK(back.in.s == -7 && back.in.us == 7 && back.p.y == 2 && back.numv.i == 0x01020304);
		CHECK(back.ip && *back.ip == 99 && back.ipp && *back.ipp && **back.ipp == 99);
		CHECK(back.l && back.l->value == 1 && back.l->next && back.l->next->value == 2 && !back.l->next->next);
		CHECK(back.s && strcmp(back.s, "str") == 0 && back.head && back.head->value == 2);
		CHECK(back.kind == h.kind);
		CHECK(back.anon.a == 31 && back.anon.label && strcmp(back.anon.label, "in place") == 0);
		CHECK(back.raw.i == -1);
		if(h.kind == 1) CHECK(back.u.code == -9);
		if(h.kind == 2) CHECK(back.u.val == 0.25);
		if(h.kind == 3) CHECK(back.u.text && strcmp(back.u.text, "arm") == 0);
		if(h.kind == 4) CHECK(back.u.where.y == 5);
		if(h.kind == 5) CHECK(back.link.value == 77);
		holder_freeres(&back);
	}
	/* A discriminated union on the wire: the discriminant, then one arm. */
	memset(&h, 0, sizeof h);
	h.s = "";
	h.kind = 2;
	h.u.val = 1.0;
	h.anon.label = "";
	n = encode((xdrproc_t)xdr_holder, &h);
	/* ... kind, val, then anon (a, label "" as count 1 and a padded NUL), raw. */
	CHECK(n >= 32 && memcmp(wire + n - 28, "\0\0\0\2" "\77\360\0\0\0\0\0\0" "\0\0\0\0" "\0\0\0\1" "\0\0\0\0" "\0\0\0\0", 28) == 0);
}

static void lists(void) {
	struct node c = { 3, 0 }, b = { 2, &c }, a = { 1, &b };
	list l = &a, back = 0;
	u_int n = encode((xdrproc_t)xdr_list, &l);
	CHECK(wire_is(n, "00000001" "00000001" "00000001" "00000002" "00000001" "00000003" "00000000"));
	CHECK(decode((xdrproc_t)xdr_list, &back, wire, n));
	CHECK(back && back->value == 1 && back->next->next->value == 3);
	xdr_free((xdrproc_t)xdr_list, (char*)&back);
}

int main(void) {
	primitives();
	arrays();
	holders();
	lists();
)C");
}

// HEAD carries 48 bytes: tag 8, the three ub words, raw padded to 8, four grid words and len. A
// name count of 0x11 = 17 exceeds the 16-byte array, and a.n staying 0 shows nothing landed past
// it. A vals count of 0x0b = 11 exceeds maxsize 10. For names, the member ns reads 3 while the
// array's own count is 1, so decoding fails and names ends null. The last case frees a record
// whose counts are nonzero but whose arrays are null.
TEST(CompiledCode, CountsFromTheWireStayInsideTheBuffers)
{
    models::EveryForm types = models::everyForm();
    // This test builds its own forms model and generates it again rather than sharing the previous
    // test's directory.
    const std::string dir = generateAndCompile(models::everyFormVersion(types), "forms");
    // Wire prefixes of struct arrays up to and past the member under test.
    expectProgramPasses(dir, "forms", R"C(
/* The fields of struct arrays ahead of `name` (tag, ub, raw, grid, len). */
#define HEAD "6162636465666768" "00000001" "00000002" "00000003" "3132333435000000" \
             "00000000" "00000000" "00000000" "00000000" "00000001"

static unsigned char bytes[4096];

int main(void) {
	struct arrays a;
	u_int n;

	/* name[16, size = len]: a count of 17 is refused before a byte lands
	   past the array (in the member n that follows it). */
	n = from_hex(HEAD "00000011" "7878787878787878787878787878787878000000", bytes);
	memset(&a, 0, sizeof a);
	CHECK(!decode((xdrproc_t)xdr_arrays, &a, bytes, n));
	CHECK(a.n == 0);
	arrays_freeres(&a);

	/* vals[size = n, maxsize = 10]: a count of 11 is refused. */
	n = from_hex(HEAD "00000001" "61000000" "0000000b" "0000000b"
	             "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000", bytes);
	memset(&a, 0, sizeof a);
	CHECK(!decode((xdrproc_t)xdr_arrays, &a, bytes, n));
	arrays_freeres(&a);

	/* names[size = ns, maxsize = 3]: the member ns says 3 while the array
	   carries one string: refused, and the string decoded is released. */
	n = from_hex(HEAD "00000001" "61000000" "00000000" "00000000" "00000000" "00000000" "00000000"
	             "00000000" "00000003" "00000001" "00000002" "41000000", bytes);
	memset(&a, 0, sizeof a);
	CHECK(decode((xdrproc_t)xdr_arrays, &a, bytes, n) == 0);
	CHECK(a.ns == 3 && a.names == 0);
	arrays_freeres(&a);

	/* A zeroed record (null strings and arrays) is freed without a crash. */
	memset(&a, 0, sizeof a);
	a.ns = 3;
	a.n = 5;
	arrays_freeres(&a);
)C");
}

// The allocation and release functions of a result record and the copies
// of the server wrapper, compiled and run: counts from the wire cannot make
// the copies overrun, the release function frees what the server linked
// below its out members, and inout elements are not freed twice.
TEST(CompiledCode, ResultRecordHelpersAndCopies)
{
    using namespace build;
    // str64 is a char array sized by models::stringLength() and bounded at 64; it serves both
    // inside carrier and as the element of the names arrays below.
    typedefType* str64 = alias("str64", varArray(prim(CODE_CHAR), models::stringLength(), num(64)));
    // node starts with value only; next is added once node exists, because its pointer type must
    // refer to node itself.
    classType* node = structType("node", {sym("value", prim(CODE_INT))});
    node->addMember(sym("next", ptr(node)));
    // carrier joins a bounded string and a pointer into the self-linked node list, so the
    // generated code must handle both kinds of storage.
    classType* carrier = structType("carrier", {sym("s", str64), sym("l", ptr(node))});
    // The version has the single procedure carry, taking a pointer to carrier and returning void.
    rpcVersion* v = version(1, {procedure("carry", prim(CODE_VOID), {arg("c", ptr(carrier))})});
    // The program gives the version its name and number before the files are generated from v.
    program("helpers", 0x20000456, {v});
    // The record emitted below reuses these same str64 and node objects, so its members name types
    // these generated files declare.
    const std::string dir = generateAndCompile(v, "helpers");

    // A record as the argument-record construction makes it.
    Symbol* n = arg("n", prim(CODE_INT), DIR_INOUT);
    // k bounds both names and outnames, while n bounds vals and the used part of the fixed name
    // array; both counts are inout, so they arrive from the caller.
    Symbol* k = arg("k", prim(CODE_INT), DIR_INOUT);
    // vals holds at most 4 ints, counted by n; the first program case sends n = 1000 against a
    // vals that carries two.
    Symbol* vals = arg("vals", varArray(prim(CODE_INT), var("n"), num(4)), DIR_INOUT);
    // name is a fixed 8-char array whose used size is n, so with n = 2 only "ab" is copied and
    // compared.
    Symbol* name = arg("name", fixedArray(prim(CODE_CHAR), num(8), var("n")), DIR_INOUT);
    Symbol* names = arg("names", varArray(str64, var("k"), num(3)), DIR_INOUT);
    Symbol* outNames = arg("outnames", varArray(str64, var("k"), num(3)), DIR_OUT);
    // head is out only: malloc_serve_out_t gives it storage, since the program writes
    // out.head->value without allocating, and the program then links a second node below it for
    // the release function to free.
    Symbol* head = arg("head", ptr(node), DIR_OUT);
    // The return value is a member like the arguments; marked out, it travels last in the record,
    // as the final word of the second program case shows.
    Symbol* result = sym("_vlrpc_return_", prim(CODE_INT));
    result->setDirection(DIR_OUT);
    // The member order here is the wire order the hex strings follow: n, k, vals, name, names,
    // outnames, head, result.
    classType* record =
        structType("serve_out_t", {n, k, vals, name, names, outNames, head, result});
    record->setTypedefName("serve_out_t");
    record->markArgRecord();

    // Everything emitted into texts becomes records.h: the declaration, the XDR prototype and
    // routine, then the helpers and the two copy functions.
    std::ostringstream texts;
    record->emitDeclaration(texts);
    texts << record->xdrPrototype() << ";\n";
    record->emitXdrRoutine(texts);
    // The static written ahead of each helper keeps malloc_serve_out_t and mfree_serve_out_t local
    // to the program that includes the header.
    texts << "static ";
    record->emitMallocHelper(texts);
    texts << "static ";
    record->emitFreeHelper(texts);
    // copy_sizes carries n and k over first; the program calls malloc_serve_out_t between it and
    // copy_inout, so the out arrays are sized from the caller's counts before the inout data is
    // copied into them.
    texts << "static void copy_sizes(struct serve_out_t* pOut, struct serve_out_t* pIn){\n"
          << n->copySizeCode("pOut->", "pIn->") << k->copySizeCode("pOut->", "pIn->") << "}\n"
          << "static void copy_inout(struct serve_out_t* pOut, struct serve_out_t* pIn){\n"
          << vals->copyCode("pOut->", "pIn->") << name->copyCode("pOut->", "pIn->")
          << names->copyCode("pOut->", "pIn->") << "}\n";
    // The header goes into dir, where the program below includes it beside the generated files.
    writeFile(dir + "/records.h", texts.str());

    // The first case sends n = 1000 against vals of two elements and expects vals left null. After
    // decoding the second case, the argument is copied as the server wrapper would; the strings of
    // names now belong to out, so only the in.names array is freed and the pointer nulled before
    // the final xdr_free. The replaced names[0], the added names[1], both outnames and the node
    // linked below head must each be released exactly once by mfree_serve_out_t.
    expectProgramPasses(dir, "helpers", R"C(
#include "records.h"

int main(void) {
	struct serve_out_t in, out;
	struct node* second;
	unsigned char bytes[256];
	/* n = 1000 while vals carries 2 elements: refused, vals released. */
	u_int length = from_hex("000003e8" "00000001" "00000002" "00000001" "00000002", bytes);
	memset(&in, 0, sizeof in);
	CHECK(!decode((xdrproc_t)xdr_serve_out_t, &in, bytes, length));
	CHECK(in.vals == 0);
	xdr_free((xdrproc_t)xdr_serve_out_t, (char*)&in);

	/* n = 2 with vals and name of 2; k = 1 with names and outnames of one
	   string each; no head, the result. */
	length = from_hex("00000002" "00000001" "00000002" "00000001" "00000002"
	                  "00000002" "61620000" "00000001" "00000002" "41000000"
	                  "00000001" "00000002" "42000000" "00000000" "00000000", bytes);
	memset(&in, 0, sizeof in);
	CHECK(decode((xdrproc_t)xdr_serve_out_t, &in, bytes, length));
	CHECK(in.n == 2 && in.k == 1 && in.vals[1] == 2 && strcmp(in.names[0], "A") == 0);

	/* What the server wrapper does before the call: the strings of names
	   are the result's from now on, the argument keeps no buffer. */
	memset(&out, 0, sizeof out);
	copy_sizes(&out, &in);
	CHECK(malloc_serve_out_t(&out) == 1);
	copy_inout(&out, &in);
	CHECK(out.vals[0] == 1 && out.vals[1] == 2 && memcmp(out.name, "ab", 2) == 0);
	CHECK(strcmp(out.names[0], "A") == 0);
	vlrpc_free(in.names);
	in.names = 0;

	/* The server procedure replaces an inout string (releasing the one it
	   replaces, which is its own now), adds one, and links storage below
	   its out members: each is released once. */
	free(out.names[0]);
	out.names[0] = strdup("C");
	out.names[1] = strdup("D");
	out.outnames[0] = strdup("x");
	out.outnames[1] = strdup("yy");
	out.head->value = 1;
	second = (struct node*)calloc(1, sizeof *second);
	second->value = 2;
	out.head->next = second;

	/* The reply, with counts the server set. */
	out.n = 2;
	out.k = 2;
	CHECK(encode((xdrproc_t)xdr_serve_out_t, &out) > 0);

	mfree_serve_out_t(&out);
	xdr_free((xdrproc_t)xdr_serve_out_t, (char*)&in);
)C");
}

// Storage a caller gives an array whose bound is a member (the data behind
// an inout or out argument) has the room that bound gave before decoding:
// a value that brings a larger bound brings no more elements than that
// room, or is refused; storage of its own takes what the bound allows.
//   typedef char [size = strlen(*this)+1, maxsize = 16] str16;
//   struct blob { int n; int m; char [size = n, maxsize = m] bytes; };
//   struct wide { int n; int m; int [size = n, maxsize = m] v; };
//   struct label { int m; char [size = strlen(*this)+1, maxsize = m] text; };
//   interface rooms { void hold(inout struct blob* b, inout struct wide* w,
//                               inout struct label* l); };
TEST(CompiledCode, CallerStorageKeepsTheBoundItWasGiven)
{
    using namespace build;
    // blob's bytes are counted by n and bounded by m, both members, so the bound travels on the
    // wire and may differ from the room the caller allocated.
    classType* blob =
        structType("blob", {sym("n", prim(CODE_INT)), sym("m", prim(CODE_INT)),
                            sym("bytes", varArray(prim(CODE_CHAR), var("n"), var("m")))});
    // wide repeats the blob form with ints, so each element is four bytes and the hex builder
    // below adds no padding for it.
    classType* wide = structType("wide", {sym("n", prim(CODE_INT)), sym("m", prim(CODE_INT)),
                                          sym("v", varArray(prim(CODE_INT), var("n"), var("m")))});
    // label bounds a string by its member m, and the terminator counts toward that bound.
    classType* label =
        structType("label", {sym("m", prim(CODE_INT)),
                             sym("text", varArray(prim(CODE_CHAR), models::stringLength(), var("m")))});
    // The one procedure, hold, takes all three records as inout pointers, the direction whose
    // caller storage the cases test.
    rpcVersion* v = version(
        1, {procedure("hold", prim(CODE_VOID),
                      {arg("b", ptr(blob), DIR_INOUT), arg("w", ptr(wide), DIR_INOUT),
                       arg("l", ptr(label), DIR_INOUT)})});
    program("rooms", 0x20000458, {v});
    const std::string dir = generateAndCompile(v, "rooms");
    // In cases, room is the caller's m and the number of elements it allocates; n and m are what
    // the peer sends, followed by the count again and n elements of 0x41 padded to four bytes.
    // With room 4, n = 4 under m = 4 fits; n = 5 under a raised m = 5 is refused; n = 4 under m =
    // 2 is refused. Room 0 leaves the array null, so decoding allocates and n = 64 passes. For
    // label, the caller's m is 4: "abc" with its NUL is 4 bytes and fits even when the wire says
    // 16, while "abcd" needs 5 and is refused, leaving "room".
    expectProgramPasses(dir, "rooms", R"C(
int main(void) {
	static unsigned char bytes[512];
	/* The caller's m and storage of m elements (none: storage of its own),
	   then n, m and the count as the peer sends them. */
	struct { char kind; int room; u_int n, m; int ok; } cases[] = {
		{ 'b', 1, 0, 64, 1 }, { 'b', 1, 1, 64, 1 }, { 'b', 1, 2, 64, 0 }, { 'b', 1, 64, 64, 0 },
		{ 'b', 4, 3, 4, 1 }, { 'b', 4, 4, 4, 1 }, { 'b', 4, 5, 5, 0 }, { 'b', 4, 4, 2, 0 },
		{ 'b', 0, 64, 64, 1 },
		{ 'w', 3, 0, 8, 1 }, { 'w', 3, 2, 8, 1 }, { 'w', 3, 3, 8, 1 }, { 'w', 3, 4, 8, 0 },
		{ 'w', 0, 8, 8, 1 },
	};
	u_int i, k, n;
	/* The struct of that name decoded into the caller's room of its array
	   member (none: null); the room stays the caller's. */
#define DECODE_INTO_ROOM(name, array, element) do { \
		struct name value; \
		element* mine = cases[i].room ? (element*)malloc(cases[i].room * sizeof(element)) : 0; \
		memset(&value, 0, sizeof value); \
		value.m = cases[i].room; \
		value.array = mine; \
		ok = decode((xdrproc_t)xdr_##name, &value, bytes, n); \
		CHECK(!mine || value.array == mine); \
		if(mine) { \
			free(mine); \
			value.array = 0; \
		} \
		name##_freeres(&value); \
	} while(0)
	for(i = 0; i < sizeof cases / sizeof cases[0]; i++) {
		int ok;
		char hex[1200];
		u_int size = cases[i].kind == 'b' ? 1 : 4;
		u_int padded = (cases[i].n * size + 3) / 4 * 4;
		sprintf(hex, "%08x%08x%08x", cases[i].n, cases[i].m, cases[i].n);
		for(k = 0; k < padded; k++)
			sprintf(hex + 24 + 2 * k, "%02x", k < cases[i].n * size ? 0x41 : 0);
		n = from_hex(hex, bytes);
		if(cases[i].kind == 'b')
			DECODE_INTO_ROOM(blob, bytes, char);
		else
			DECODE_INTO_ROOM(wide, v, int);
		if(ok != cases[i].ok)
			printf("case %u: decoding gave %d\n", i, ok);
		CHECK(ok == cases[i].ok);
	}
	/* A string whose bound (its terminator counted) is a member, into the
	   caller's room of that bound and a terminator: a longer string under
	   a raised bound is refused and leaves the room as it was. */
	{
		struct { u_int m; const char* text; int ok; } strings[] = {
			{ 4, "abc", 1 }, { 16, "abc", 1 }, { 16, "abcd", 0 }, { 4, "abcd", 0 },
			{ 64, "abcdefghijklmnopqrstuvwxyz", 0 },
		};
		for(i = 0; i < sizeof strings / sizeof strings[0]; i++) {
			struct label l;
			char* mine = (char*)malloc(5);
			u_int length = (u_int)strlen(strings[i].text) + 1;
			int ok;
			strcpy(mine, "room");
			l.m = 4;
			l.text = mine;
			n = (u_int)sprintf((char*)bytes, "%08x%08x", strings[i].m, length) / 2;
			n = from_hex((const char*)bytes, bytes);
			memcpy(bytes + n, strings[i].text, length);
			memset(bytes + n + length, 0, 3);
			n += (length + 3) / 4 * 4;
			ok = decode((xdrproc_t)xdr_label, &l, bytes, n);
			if(ok != strings[i].ok)
				printf("string %u: decoding gave %d\n", i, ok);
			CHECK(ok == strings[i].ok && l.text == mine);
			CHECK(strcmp(mine, ok ? strings[i].text : "room") == 0);
			free(mine);
		}
	}
)C");
}

// The generation of one version: numbering of its procedures, the counted
// errors of numbering and of array attributes with the removal of the
// version's files, and the layout of the header.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics/error_report.h"
#include "driver/compile_flow.h"
#include "generate/procedure_steps.h"
#include "generate/version_check.h"
#include "generated_files.h"
#include "interface_models.h"
#include "output/section_files.h"

using namespace build;
using namespace generated;

namespace {

std::vector<std::int64_t> numbersOf(const rpcVersion* version)
{
    std::vector<std::int64_t> numbers;
    procedureList::cursor walk = procedureList::begin(version->procedures());
    while (rpcProcedure* p = walk.next())
        numbers.push_back(p->number());
    return numbers;
}

rpcVersion* numberedVersion(std::initializer_list<long> numbers)
{
    procedureList* list = new procedureList();
    // The letter goes up by one for each procedure, so the first is always proc_a, the name that
    // the exact message in NumbersWiderThan32BitsAreCountedErrors expects.
    char name = 'a';
    for (long number : numbers)
        list->add(procedure(std::string("proc_") + name++, prim(CODE_INT), {}, number));
    rpcVersion* v = new rpcVersion();
    v->setNumber(1);
    v->setProcedures(list);
    // The version is tied to a program before it is returned, so a test can reach that program
    // through v->program(), as VersionPropertyRenumbersTheVersion does.
    program("numbered", 77, {v});
    return v;
}

}  // namespace

// The first row traces the rule: the highest given number is 7, so the two unnumbered procedures
// get 8 and 9 in list order; in the third row the first procedure gets 6 rather than 1, because
// counting starts after the highest number found anywhere in the list.
TEST(Numbering, UnnumberedProceduresFollowTheHighest)
{
    struct {
        std::initializer_list<long> given;
        std::vector<std::int64_t> numbered;
    } table[] = {
        {{3, 7, -1, -1}, {3, 7, 8, 9}},
        {{-1, -1, -1}, {1, 2, 3}},
        {{-1, 5, -1}, {6, 5, 7}},
        // Only a negative number means "none given": one that would be
        // negative as a signed 32-bit value is kept.
        {{2147483648L, -1}, {2147483648L, 2147483649L}},
    };
    // Every row builds its own version, so no numbering carries over from one row to the next.
    for (const auto& row : table) {
        rpcVersion* v = numberedVersion(row.given);
        numberProcedures(v);
        EXPECT_EQ(numbersOf(v), row.numbered);
        // None of these rows is an error, not even 2147483648, because it still fits in 32
        // unsigned bits.
        EXPECT_EQ(errorCount.generation, 0);
    }
}

// A number the 32 bits of a call cannot carry is a counted error and is
// passed over while the others are counted on, so counting cannot overflow.
TEST(Numbering, NumbersWiderThan32BitsAreCountedErrors)
{
    // Traced rows: INT64_MAX is refused and skipped, so the unnumbered one still gets 1;
    // 4294967296 is refused while 3 counts, so the unnumbered one gets 4; 4294967295 is kept, but
    // the number counted after it, 4294967296, no longer fits and is the one error.
    struct {
        std::initializer_list<long> given;
        std::vector<std::int64_t> numbered;
        int errors;
    } table[] = {
        {{INT64_MAX, -1}, {INT64_MAX, 1}, 1},
        {{-1, 4294967296L, 3}, {4, 4294967296L, 3}, 1},
        {{4294967295L, -1}, {4294967295L, 4294967296L}, 1},
    };
    for (const auto& row : table) {
        rpcVersion* v = numberedVersion(row.given);
        // Standard error is captured so that the messages are printed only when the count check
        // fails, through the streamed errors string.
        testing::internal::CaptureStderr();
        numberProcedures(v);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(numbersOf(v), row.numbered);
        EXPECT_EQ(errorCount.generation, row.errors) << errors;
        // Each row's count is checked exactly, so startRun runs between rows, and again at the
        // end, so that the next row and the later tests start with no counted errors.
        startRun();
    }
    // A separate run checks the exact text for the widest value; the message names proc_a and
    // spells the number out in full.
    rpcVersion* v = numberedVersion({INT64_MAX});
    testing::internal::CaptureStderr();
    numberProcedures(v);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error:  procedure proc_a has the number 9223372036854775807, more than the 32 bits "
              "of a call can carry.\n");
    startRun();
}

// VERSION set on the version gives it 12, and VERSION set only on its program gives 9; a string
// literal with no digits gives 0 and counts no error.
TEST(Numbering, VersionPropertyRenumbersTheVersion)
{
    rpcVersion* onVersion = numberedVersion({-1});
    onVersion->addProperty(prop("VERSION", num(12)));
    numberProcedures(onVersion);
    EXPECT_EQ(onVersion->number(), 12);

    rpcVersion* onProgram = numberedVersion({-1});
    onProgram->program()->addProperty(prop("VERSION", num(9)));
    numberProcedures(onProgram);
    EXPECT_EQ(onProgram->number(), 9);

    rpcVersion* noDigits = numberedVersion({-1});
    // The text keeps its quotes, so the expression is a string literal and not a number.
    liteExp* text = new liteExp();
    text->setText("\"abc\"");
    noDigits->addProperty(prop("VERSION", text));
    numberProcedures(noDigits);
    EXPECT_EQ(noDigits->number(), 0);
    EXPECT_EQ(errorCount.generation, 0);
}

// Every counted error of numbering and of array attributes: its message,
// and a version that leaves none of its files.
TEST(CountedErrors, MessageAndRemovalOfTheVersionFiles)
{
    // The model is a function, so the version of each case is built inside the loop, after
    // standard error capture has begun.
    struct Case {
        const char* what;
        std::function<rpcVersion*()> model;
        const char* message;
    };
    // The member sits in struct rec, which the argument of put reaches through a pointer, so
    // generation meets the array through a procedure.
    auto withMember = [](Symbol* member) {
        return version(
            1, {procedure("put", prim(CODE_VOID), {arg("r", ptr(structType("rec", {member})))})});
    };
    // The array is made variable and its attributes are applied in the order given; maxsize is set
    // to 4 only when no attribute has set it.
    auto attributed = [](std::initializer_list<property*> attributes) {
        arrayType* a = new arrayType(prim(CODE_INT));
        a->markVariable();
        for (property* p : attributes)
            a->applyAttribute(p);
        if (!a->maxsize)
            a->maxsize = num(4);
        return a;
    };
    const Case cases[] = {
        {"repeated number",
         [] {
             return version(1, {procedure("get", prim(CODE_INT), {}, 2),
                                procedure("put", prim(CODE_INT), {}, 2)});
         },
         "Error:  procedure put has the number 2 of procedure get in version 1.\n"},
        {"explicit 0", [] { return version(1, {procedure("get", prim(CODE_INT), {}, 0)}); },
         "Error:  procedure get has the number 0, which belongs to the null procedure.\n"},
        {"names differing in case",
         [] {
             return version(
                 1, {procedure("get", prim(CODE_INT), {}), procedure("GET", prim(CODE_INT), {})});
         },
         "Error:  procedures get and GET differ only in letter case: both would be number macro GET.\n"},
        {"procedure named as its program",
         [] { return version(1, {procedure("Faulty", prim(CODE_INT), {})}); },
         "Error:  procedure Faulty would have the number macro FAULTY of its program.\n"},
        {"procedure named as its version",
         [] { return version(1, {procedure("faulty_1", prim(CODE_INT), {})}); },
         "Error:  procedure faulty_1 would have the number macro FAULTY_1 of its version.\n"},
        {"size redefined",
         [&] {
             return withMember(
                 sym("v", attributed({prop("size", var("n")), prop("size", var("m"))})));
         },
         "Error:  size redefined for array!\n"},
        {"maxsize redefined",
         [&] {
             return withMember(
                 sym("v", attributed({prop("maxsize", num(10)), prop("maxsize", num(20))})));
         },
         "Error:  maxsize redefined for array!\n"},
        {"unknown modifier",
         [&] { return withMember(sym("v", attributed({prop("VERSION", num(1))}))); },
         "Error:  unkonwn array modifier VERSION\n"},
        {"fixed array without bound",
         [&] { return withMember(sym("v", fixedArray(prim(CODE_INT), nullptr, var("n")))); },
         "Error: fixed size not specified for array v\n"},
        {"bound not constant",
         [&] { return withMember(sym("v", fixedArray(prim(CODE_INT), var("N")))); },
         "Error:  max size for array v is not a constant expression\n"},
        {"fixed array of void",
         [&] { return withMember(sym("v", fixedArray(prim(CODE_VOID), num(4)))); },
         "Error:  invalid type: array of void\n"},
    };
    // Each case runs in its own directory, so the files that one case leaves cannot make another
    // case pass or fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = testDirectory();
        testing::internal::CaptureStderr();
        rpcVersion* v = c.model();
        // The program is named faulty with number 99, so the procedure Faulty collides with the
        // program macro FAULTY, and faulty_1 collides with the macro FAULTY_1 of version 1.
        program("faulty", 99, {v});
        const versionFileSet files = generate(dir, v);
        // The count is read before reportGeneration, because the test then expects that call to
        // have set it back to zero.
        const int counted = errorCount.generation;
        testing::internal::CaptureStdout();
        // reportGeneration runs inside the directory, and its standard output is captured and
        // dropped; only standard error is examined.
        inDirectory(dir, [&] { reportGeneration(files); });
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_GE(counted, 1);
        EXPECT_EQ(errorCount.generation, 0);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // A failed version must leave none of these seven files: header, server, XDR, client, the
        // two class files and the implementation template.
        for (const char* suffix :
             {".h", "_svc.c", "_xdr.c", "_cln.c", "Client.hpp", "Client.cpp", "_impl_tmp.c"})
            EXPECT_FALSE(exists(dir + "/faulty" + suffix)) << suffix;
    }
    // versionsFailed goes back to 0 after all cases, so the tests that follow start with no failed
    // versions.
    versionsFailed = 0;
}

// A size attribute with no variable prints a message but is not counted, so the header of the
// version is still written.
TEST(CountedErrors, UncountedAttributeMessagesKeepTheFiles)
{
    const std::string dir = testDirectory();
    testing::internal::CaptureStderr();
    arrayType* a = new arrayType(prim(CODE_INT));
    a->markVariable();
    a->applyAttribute(prop("size", nullptr));
    a->maxsize = num(4);
    rpcVersion* v = version(
        1, {procedure("put", prim(CODE_VOID), {arg("r", ptr(structType("rec", {sym("v", a)})))})});
    program("fine", 98, {v});
    generate(dir, v);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Size variable not found\n"),
              std::string::npos);
    EXPECT_EQ(errorCount.generation, 0);
    EXPECT_TRUE(exists(dir + "/fine.h"));
}

// Two versions that end up with one number: the second is refused by the
// checks of the program, and neither version writes a file.
TEST(CountedErrors, TwoVersionsWithOneNumber)
{
    // second is declared as version 2, but its VERSION property makes it 1, the number of first.
    const std::string dir = testDirectory();
    rpcVersion* first = version(1, {procedure("get", prim(CODE_INT), {})});
    rpcVersion* second = version(2, {procedure("put", prim(CODE_INT), {})});
    second->addProperty(prop("VERSION", num(1)));
    rpcProgram* twice = program("twice", 97, {first, second});
    testing::internal::CaptureStderr();
    // checkProgram returns 0 and prints one message for the duplicate, followed by the summary
    // line for one semantic error.
    EXPECT_EQ(checkProgram(twice), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error:  version 1 of program twice is defined twice; its files would replace those"
              " of the first one.\n\nError: 1 semantic errors have been found!\n");
    testing::internal::CaptureStderr();
    // Generating the refused version gives an empty header name, prints nothing and writes no
    // file.
    EXPECT_EQ(generate(dir, second).header, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(exists(dir + "/twice1.h"));
}

// The number macros and the order of everything in the header.
TEST(HeaderLayout, NumberMacrosAndOrder)
{
    // The trailing text section is reopened and given a marker line, so the test can tell where
    // the program's own blocks end; it is reopened again at the end so the marker does not reach
    // later tests.
    trailingTextSection.reopen();
    trailingTextSection.stream() << "/* after the program */\n";
    const std::string dir = testDirectory();
    // No procedure uses this struct, and the header must not mention it at all.
    classType* unused = structType("unused", {sym("z", prim(CODE_INT))});
    (void)unused;  // declared, but no procedure leads to it
    typedefType* count = alias("count", prim(CODE_INT, CODE_UNSIGNED));
    typedefType* point =
        alias("point", structType("", {sym("x", prim(CODE_INT)), sym("y", count)}));
    // move has the explicit number 7, so the unnumbered size gets 8; 0x31 is 49, the value of the
    // LAYOUT macro.
    rpcProcedure* prefixed = procedure("move", prim(CODE_INT), {arg("to", ptr(point))}, 7);
    prefixed->addProperty(prop("SERV_CALL_PREFIX", var("srv_")));
    // size takes no arguments and returns the unsigned alias count, which the header writes as
    // u_int.
    rpcProcedure* plain = procedure("size", count, {});
    // Declared as version 1; VERSION makes it 3 in every name and macro.
    rpcVersion* v = version(1, {prefixed, plain});
    v->addProperty(prop("VERSION", num(3)));
    program("Layout", 0x31, {v});
    generate(dir, v);
    EXPECT_EQ(errorCount.generation, 0);
    const std::string header = readFile(dir + "/layout.h");

    EXPECT_NE(
        header.find("#define MOVE  (unsigned long)(7)\n#define SIZE  (unsigned long)(8)\n"
                    "#define LAYOUT_3  (unsigned long)(3)\n#define LAYOUT  (unsigned long)(49)\n"
                    "#ifndef VELORIN_COMMON_H\n"),
        std::string::npos)
        << header;

    // Declarations first (in type-list order), then per type its prototype
    // and free macro, then the macros, the common block, the three blocks.
    const std::vector<std::string> order = {
        "#ifndef LAYOUT_3_H\n#define LAYOUT_3_H\n",
        "typedef u_int count;\n\n",
        "typedef struct{\n\tint x;\n\tcount y;\n}point;\n\n",
        "bool_t xdr_count(XDR*, count*);\n\n#define count_freeres( pcount )",
        "bool_t xdr_point(XDR*, point*);\n\n#define point_freeres( ppoint )",
        "#define MOVE  (unsigned long)(7)\n",
        "#ifndef VELORIN_COMMON_H\n",
        "\n#ifdef VELORIN_XDR\n\n",
        "\n#ifdef VELORIN_CLIENT\n\n",
        "#define LAYOUT_3_HANDLE LAYOUT_3_handle\n#define LAYOUT_3_SET_HANDLE " +
            bindHandleName(v) + "\n#define LAYOUT_3_TIMEOUT LAYOUT_3_timeout\n",
        "\n#ifdef VELORIN_SERVER\n\n",
        "/* after the program */\n",
    };
    // Each piece is searched for from the end of the previous match, so a missing piece or a piece
    // out of order stops the test at that piece.
    size_t at = 0;
    for (const std::string& piece : order) {
        const size_t found = header.find(piece, at);
        ASSERT_NE(found, std::string::npos)
            << "missing after offset " << at << ": " << piece << "\n"
            << header;
        at = found + piece.size();
    }
    EXPECT_EQ(header.find("unused"), std::string::npos);

    // From the trailing text to the end: the stubs' timeout and the client
    // prototypes (the prefixed
    // server function after its stub), the binding, registration, unmap and
    // main prototypes, the runtime header, the end of extern "C" and guard.
    const std::string tail =
        "/* after the program */\n"
        " extern struct timeval LAYOUT_3_timeout;\n"
        " " +
        clientPrototype(prefixed, 0, 0) + ";\n" + " " + clientPrototype(prefixed, 1, 0) + ";\n" +
        " " + clientPrototype(plain, 0, 0) + ";\n" + "\n" + " " + bindPrototype(v) + ";\n" + " " +
        unbindPrototype(v) + ";\n" + " " + bindHandlePrototype(v) + ";\n" + " " +
        errnoPrototype(v) + ";\n\n" +
        " SVCXPRT*\tlayout_3_reg(int sock, unsigned long prog_no, unsigned long ver, int proto);\n"
        " void\tlayout_3_unmap(unsigned long prog_no, unsigned long ver);\n"
        " void\tlayout_3_main(int argc, char ** argv);\n"
        "\n#include <velorin.h>\n#ifdef __cplusplus\n};\n#endif\n\n\n#endif\n";
    // The tail is compared exactly against the end of the header, so nothing may follow the
    // closing endif.
    ASSERT_GE(header.size(), tail.size());
    EXPECT_EQ(header.substr(header.size() - tail.size()), tail);

    const std::string classHeader = readFile(dir + "/layoutClient.hpp");
    // In C a procedure without arguments takes (void), in the class ().
    EXPECT_EQ(clientPrototype(plain, 0, 0), "count size(void)");
    const std::string classTail = "\tint move(point* to);\n\tcount size();\n\n\n};\n\n\n#endif\n";
    ASSERT_GE(classHeader.size(), classTail.size());
    EXPECT_EQ(classHeader.substr(classHeader.size() - classTail.size()), classTail);

    // The XDR file holds the routines of the type list, in its order.
    const std::string xdr = readFile(dir + "/layout_xdr.c");
    // The xdr_count routine must come before xdr_point, which follows the order of the type list.
    const size_t countRoutine = xdr.find("bool_t xdr_count(XDR*xdrp, count* pcount){\n");
    const size_t pointRoutine = xdr.find("\nbool_t xdr_point(XDR*xdrp, point* ppoint){\n\n");
    EXPECT_NE(countRoutine, std::string::npos);
    EXPECT_NE(pointRoutine, std::string::npos);
    EXPECT_LT(countRoutine, pointRoutine);
    trailingTextSection.reopen();
}

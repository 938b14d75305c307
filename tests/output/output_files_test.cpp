// The compiler's output files, their preambles, the section files and the
// header blocks built from them. Expected texts are written out by hand;
// only the notice comment is taken from the program, since its wording is
// the driver's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/error_report.h"
#include "driver/compile_run.h"
#include "driver/configuration.h"
#include "output/version_info.h"
#include "model_builder.h"
#include "output/emit.h"
#include "output/out_file.h"
#include "output/output_files.h"
#include "output/section_files.h"
#include "output/staged_outputs.h"
#include "output/temporary_file.h"

#include "../support/test_files.hpp"

namespace fs = std::filesystem;

namespace {

// The version line and no_op are marked used and unused, so that generated
// files compile quietly with cc -Wall although nothing refers to them.
const std::string versionLine =
    "static char *version_str __attribute__((used))=\"@(#)Velorin V1.6 RkWp! system: Linux\";\n";

using testsupport::readFile;
using testsupport::writeFile;

// Uses symlink_status so a dangling symlink or any other entry counts as present without following
// links; used to see whether a removable outFile actually removed its file.
bool exists(const std::string& name) { return fs::exists(fs::symlink_status(name)); }

// Returns the permission and special bits only (mask 07777), or 0 when stat fails, so a missing
// file never matches the expected 0600.
unsigned modeOf(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Each test runs in a directory of its own, named after the test, with the
// default configuration and empty text sections. Death tests run in a fresh
// copy of the test program (so that its exit removes only its own section
// files); that copy starts in the same directory and so reuses the
// directory, which the test's own clean-up removes afterwards.
class OutputDir : public ::testing::Test {
protected:
    // The threadsafe death-test style re-runs this test program for each death test. In that child
    // the internal_run_death_test flag is non-empty. The child must not wipe the directory the
    // parent already created, because both share it by name.
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        previous = fs::current_path();
        // For example, suite OutputFiles and test X give "scratch.OutputFiles.X" under the
        // starting directory.
        dir = previous / ("scratch." + std::string(test->test_suite_name()) + "." + test->name());
        const bool deathTestCopy = !GTEST_FLAG_GET(internal_run_death_test).empty();
        if (!deathTestCopy)
            fs::remove_all(dir);  // left over from an aborted run
        fs::create_directories(dir);
        fs::current_path(dir);
        // Runs after the change of directory, so any files the run sets up are made relative to
        // the scratch directory.
        startRun();
        // These are globals; one test assigns the tirpc paths. Resetting them here keeps that
        // choice from leaking into later tests.
        oncRpcHeader = "rpc/rpc.h";
        pmapClntHeader = "rpc/pmap_clnt.h";
    }
    // Output files are closed before the directory goes. The working directory is restored first,
    // because remove_all would otherwise delete the directory the process stands in.
    void TearDown() override
    {
        closeOutputFiles();
        fs::current_path(previous);
        fs::remove_all(dir);
    }

    // Closes the version's files and gives them their names, as the end of
    // a successful run does.
    static void commitOutputFiles()
    {
        // Closing comes first because committing gives the staged files their final names. The
        // ASSERT in a void helper only returns from this helper on failure; the calling test
        // carries on.
        closeOutputFiles();
        ASSERT_TRUE(commitStagedOutputs());
    }

    // dir is this test's scratch directory; previous is the working directory to return to in
    // TearDown.
    fs::path dir, previous;
};

// Example: namesOf("rfile", "RFILE_5") gives {"rfile", "RFILE_5", "RFILE_5_handle",
// "RFILE_5_timeout"}. The last two match the handle and timeout globals the client preamble
// declares.
versionFileNames namesOf(const std::string& base, const std::string& upper)
{
    return {base, upper, upper + "_handle", upper + "_timeout"};
}

// The seven preambles of a version: how each of its output files begins.
struct Preambles {
    // Each field holds the complete expected content of one file straight after a commit with
    // empty sections.
    std::string header, server, client, classHeader, classSource, xdr, implTemplate;
};

// The default header paths equal the ones SetUp assigns, so most callers pass only the base,
// upper-case name and leading text.
Preambles expectedPreambles(const std::string& base, const std::string& upper,
                            const std::string& leadingText,
                            const std::string& rpcHeader = "rpc/rpc.h",
                            const std::string& pmapHeader = "rpc/pmap_clnt.h")
{
    // The notice heads every file except the implementation template.
    const std::string n = generatedFileNotice();
    const std::string include = "#include \"" + base + ".h\"\n";
    // For "RFILE_5" the guard is RFILE_5_H. The class header uses RFILE_5_H_CXX, so both headers
    // can be included together.
    const std::string guard = upper + "_H";
    Preambles p;
    // The leading "%" text comes after the standard includes. The preamble ends inside the opened
    // extern "C" block and the still-open guard.
    p.header = n + "#ifndef " + guard + "\n#define " + guard + "\n#define PORTMAP\n#include <" +
               rpcHeader + ">\n#include <malloc.h>\n#include <stdio.h>\n#include <string.h>\n" +
               leadingText + "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    // The server defines VELORIN_XDR and VELORIN_SERVER before including the header, selecting
    // those conditional blocks. Only the server file includes the portmap header.
    p.server = n + "#define VELORIN_XDR\n#define VELORIN_SERVER\n" + include + "#include <" +
               pmapHeader + ">\n" + versionLine +
               "static SVCXPRT* tcp_master = 0;\nstatic SVCXPRT* udp_master = 0;\n\n"
               "static void __attribute__((unused)) no_op(void*p) {}\n\n";
    // The timeout initialiser is a struct timeval, so {60, 0} is 60 seconds and 0 microseconds.
    p.client = n + "#define VELORIN_XDR\n#define VELORIN_CLIENT\n" + include + versionLine +
               "CLIENT* " + upper + "_handle = 0;\nstruct timeval " + upper +
               "_timeout = {60, 0};\n";
    p.classHeader = n + "#ifndef " + guard + "_CXX\n#define " + guard + "_CXX\n" +
                    "#define VELORIN_XDR\n#define VELORIN_CLIENT\n" + include +
                    "\n#include <rpcclient.hpp>\n";
    // The class source includes the class header by base name, e.g. "rfileClient.hpp".
    p.classSource = n + "\n#include \"" + base + "Client.hpp\"\n\n";
    p.xdr = n + "#define VELORIN_XDR\n" + include + versionLine;
    // The template gets only the include line, with no notice, as the "fresh" case below checks.
    p.implTemplate = include;
    return p;
}

// File names come from the base by fixed suffixes, e.g. "rfile" gives rfile.h, rfile_svc.c,
// rfile_cln.c, rfileClient.hpp, rfileClient.cpp, rfile_xdr.c and rfile_impl_tmp.c.
void expectPreambles(const std::string& base, const Preambles& p)
{
    EXPECT_EQ(readFile(base + ".h"), p.header);
    EXPECT_EQ(readFile(base + "_svc.c"), p.server);
    EXPECT_EQ(readFile(base + "_cln.c"), p.client);
    EXPECT_EQ(readFile(base + "Client.hpp"), p.classHeader);
    EXPECT_EQ(readFile(base + "Client.cpp"), p.classSource);
    EXPECT_EQ(readFile(base + "_xdr.c"), p.xdr);
    EXPECT_EQ(readFile(base + "_impl_tmp.c"), p.implTemplate);
}

}  // namespace

// ---------------------------------------------------------------- preambles

using OutputFiles = OutputDir;

// With a single version, the file prefix is the bare program name "rfile". The upper-case name
// still carries the version: RFILE_5.
TEST_F(OutputFiles, SingleVersionProgramGetsSevenFilesWithTheirPreambles)
{
    rpcProgram* rfile = build::program("rfile", 0x20000001, {build::version(5, {})});
    // The cursor's first next() yields the program's only version, number 5.
    rpcVersion* v5 = versionList::begin(rfile->versions()).next();
    EXPECT_EQ(openOutputFiles(v5), 1);
    // Files are read only after the commit, since they receive their names there.
    commitOutputFiles();

    EXPECT_EQ(filePrefix, "rfile");
    EXPECT_EQ(currentFiles.header, "rfile.h");
    EXPECT_EQ(currentFiles.server, "rfile_svc.c");
    EXPECT_EQ(currentFiles.xdr, "rfile_xdr.c");
    EXPECT_EQ(currentFiles.client, "rfile_cln.c");
    EXPECT_EQ(currentFiles.classHeader, "rfileClient.hpp");
    EXPECT_EQ(currentFiles.classSource, "rfileClient.cpp");
    EXPECT_EQ(currentFiles.implTemplate, "rfile_impl_tmp.c");
    expectPreambles("rfile", expectedPreambles("rfile", "RFILE_5", ""));
    EXPECT_EQ(generateImplTemplate, 1);
}

// With two versions, each version's prefix gets its number ("rfile1", "rfile2"). Stale files of
// those names are overwritten, not appended to.
TEST_F(OutputFiles, EveryVersionRewritesItsFilesAndGetsTheSameLeadingText)
{
    rpcProgram* rfile =
        build::program("rfile", 0x20000001, {build::version(1, {}), build::version(2, {})});
    // Non-default header paths show that both the header's and the server's include lines follow
    // these globals.
    oncRpcHeader = "tirpc/rpc/rpc.h";
    pmapClntHeader = "tirpc/rpc/pmap_clnt.h";
    // Text of "%" lines, with bytes that must pass unchanged.
    const std::string leading = "/* first */\n\ttypedef int q;\r\n\xc3\xa9\xff\n";
    // The text is written once but must appear in the header of every version.
    leadingTextSection.stream() << leading;
    // Files of earlier runs are emptied, the template included.
    for (const char* stale : {"rfile1.h", "rfile1_impl_tmp.c", "rfile2_cln.c"})
        writeFile(stale, "left over from an earlier run, longer than any preamble line\n");

    versionList::cursor versions = versionList::begin(rfile->versions());
    // Each version is opened and committed before the next, so filePrefix ends up as the last
    // one's.
    while (rpcVersion* v = versions.next()) {
        openOutputFiles(v);
        commitOutputFiles();
    }
    expectPreambles("rfile1",
                    expectedPreambles("rfile1", "RFILE_1", leading, oncRpcHeader, pmapClntHeader));
    expectPreambles("rfile2",
                    expectedPreambles("rfile2", "RFILE_2", leading, oncRpcHeader, pmapClntHeader));
    EXPECT_EQ(filePrefix, "rfile2");
}

// A directory occupying the template's name prints a "name: reason" line and turns template
// generation off. It is not counted as a generation error, and the other six files are still
// written.
TEST_F(OutputFiles, TemplateThatCannotBeCreatedIsLeftOutForThatVersion)
{
    fs::create_directory("rfile_impl_tmp.c");
    testing::internal::CaptureStderr();
    openOutputFiles(namesOf("rfile", "RFILE_5"));
    commitOutputFiles();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "rfile_impl_tmp.c: Is a directory\n");
    EXPECT_EQ(generateImplTemplate, 0);
    EXPECT_EQ(errorCount.generation, 0);
    Preambles p = expectedPreambles("rfile", "RFILE_5", "");
    EXPECT_EQ(readFile("rfile.h"), p.header);
    EXPECT_EQ(readFile("rfileClient.cpp"), p.classSource);

    // Switched off, it stays off for a version whose template file exists
    // (which is then left as it is), and comes back for one that has none.
    writeFile("kept_impl_tmp.c", "the programmer's code\n");
    // The template stays off here because kept_impl_tmp.c already exists, and that file's content
    // is left untouched.
    openOutputFiles(namesOf("kept", "KEPT_1"));
    commitOutputFiles();
    EXPECT_EQ(generateImplTemplate, 0);
    EXPECT_EQ(readFile("kept_impl_tmp.c"), "the programmer's code\n");

    // No fresh_impl_tmp.c exists, so generation turns back on and the template holds only its
    // include line.
    openOutputFiles(namesOf("fresh", "FRESH_1"));
    commitOutputFiles();
    EXPECT_EQ(generateImplTemplate, 1);
    EXPECT_EQ(readFile("fresh_impl_tmp.c"), "#include \"fresh.h\"\n");
}

TEST_F(OutputFiles, FileThatCannotBeCreatedEndsTheRunWithStatus255)
{
    fs::create_directory("rfile_cln.c");
    // EXPECT_EXIT runs the call in a child process. The regex is anchored at ^ and $, so stderr
    // must be exactly these two lines.
    EXPECT_EXIT(openOutputFiles(namesOf("rfile", "RFILE_5")), testing::ExitedWithCode(255),
                "^rfile_cln.c: Is a directory\n"
                "Error: could not create file rfile_cln.c for output.\n$");
}

// Only rfile2.h is checked. If version 1's section text survived into version 2, the v1 lines
// would show up in its blocks.
TEST_F(OutputFiles, GenerationSectionsHoldOnlyTheCurrentVersionsText)
{
    for (int v : {1, 2}) {
        const std::string tag = "v" + std::to_string(v);
        openOutputFiles(namesOf("rfile" + std::to_string(v), "RFILE_" + std::to_string(v)));
        argRecordSection.stream() << tag << " record\n";
        xdrProtoSection.stream() << tag << " xdr prototype\n";
        clientProtoSection.stream() << tag << " client prototype\n";
        serverProtoSection.stream() << tag << " server prototype\n";
        // The expected server file shows that text written to serverCodeStream reaches the server
        // file through splicing serverCodeSection.
        serverCodeStream << tag << " server code\n";
        emitSectionBlocks();
        spliceSection(serverOut, serverCodeSection);
        commitOutputFiles();
    }
    const std::string header = readFile("rfile2.h");
    // Each block is: blank line, #ifdef, blank line, section text, blank line, #endif, blank line.
    // The argument records come before the XDR prototypes in the first block.
    const std::string blocks = "\n#ifdef VELORIN_XDR\n\nv2 record\nv2 xdr prototype\n\n#endif\n\n"
                               "\n#ifdef VELORIN_CLIENT\n\nv2 client prototype\n\n#endif\n\n"
                               "\n#ifdef VELORIN_SERVER\n\nv2 server prototype\n\n#endif\n\n";
    // This guards the substr below: without it, a shorter header would make the start position
    // wrap around.
    ASSERT_GE(header.size(), blocks.size());
    EXPECT_EQ(header.substr(header.size() - blocks.size()), blocks);
    const std::string server = readFile("rfile2_svc.c");
    EXPECT_EQ(server, expectedPreambles("rfile2", "RFILE_2", "").server + "v2 server code\n");
    EXPECT_EQ(errorCount.generation, 0);
}

// ----------------------------------------------------------- header blocks

using HeaderBlocks = OutputDir;

// The third case has no final newlines, so the expected text shows the section bytes meet
// "\n#endif" directly, with no newline added.
TEST_F(HeaderBlocks, ConditionalBlocksHoldTheirSectionsByteForByte)
{
    struct Case {
        const char* what;
        std::string argRecords, xdrProtos, clientProtos, serverProtos, expected;
    };
    const Case cases[] = {
        {"one procedure with both records", "typedef struct {\n\tint a;\n} getQuote_in_t;\n",
         "bool_t xdr_getQuote_in_t(XDR* xdrp, getQuote_in_t* pgetQuote_in_t);\n",
         "enum clnt_stat getQuote_wrap(CLIENT* clnt);\n#define QUOTE_1_HANDLE QUOTE_1_handle\n",
         "void* getQuote_call(getQuote_in_t* in, getQuote_out_t* out);\n",
         "\n#ifdef VELORIN_XDR\n\n"
         "typedef struct {\n\tint a;\n} getQuote_in_t;\n"
         "bool_t xdr_getQuote_in_t(XDR* xdrp, getQuote_in_t* pgetQuote_in_t);\n"
         "\n#endif\n\n"
         "\n#ifdef VELORIN_CLIENT\n\n"
         "enum clnt_stat getQuote_wrap(CLIENT* clnt);\n#define QUOTE_1_HANDLE QUOTE_1_handle\n"
         "\n#endif\n\n"
         "\n#ifdef VELORIN_SERVER\n\n"
         "void* getQuote_call(getQuote_in_t* in, getQuote_out_t* out);\n"
         "\n#endif\n\n"},
        {"no records at all", "", "", "", "",
         "\n#ifdef VELORIN_XDR\n\n\n#endif\n\n"
         "\n#ifdef VELORIN_CLIENT\n\n\n#endif\n\n"
         "\n#ifdef VELORIN_SERVER\n\n\n#endif\n\n"},
        {"text without a final newline and unusual bytes", "a\tb", "\r", "\xc3\xa9", "\xff",
         "\n#ifdef VELORIN_XDR\n\na\tb\r\n#endif\n\n"
         "\n#ifdef VELORIN_CLIENT\n\n\xc3\xa9\n#endif\n\n"
         "\n#ifdef VELORIN_SERVER\n\n\xff\n#endif\n\n"},
    };
    // Sections are reset for each case so earlier text does not carry over. The header is opened
    // in binary so "\r" is written unchanged.
    for (const Case& c : cases) {
        resetGenerationSections();
        headerOut.open("blocks.h", std::ios::binary);
        argRecordSection.stream() << c.argRecords;
        xdrProtoSection.stream() << c.xdrProtos;
        clientProtoSection.stream() << c.clientProtos;
        serverProtoSection.stream() << c.serverProtos;
        emitSectionBlocks();
        headerOut.close();
        // The case label is attached to a failure message to tell which case failed.
        EXPECT_EQ(readFile("blocks.h"), c.expected) << c.what;
    }
}

TEST_F(HeaderBlocks, CommonBlockIsGuardedAndFlushedLineByLine)
{
    headerOut.open("common.h", std::ios::binary);
    // The file is read while headerOut is still open, so the define must already be flushed.
    writeDefine("A_NAME", "a value");
    // Each definition reaches the file at once.
    EXPECT_EQ(readFile("common.h"), "#define A_NAME a value\n");
    headerOut.close();

    // Reopening truncates, so the file then holds only the common block.
    headerOut.open("common.h", std::ios::binary);
    emitCommonMacros();
    headerOut.close();
    EXPECT_EQ(readFile("common.h"),
              "#ifndef VELORIN_COMMON_H\n"
              "#define VELORIN_COMMON_H\n"
              "#define ERR_NULL_CLNT -125\n"
              "#define server_err(x) vlrpc_report_event(x)\n"
              "#define MEM_ASSERT(P) {if(P==0){server_err(\"Memory exhausted!\"); return 0;}}\n"
              "#define server_msg(x) vlrpc_report_event(x)\n"
              "#define server_exit(x) exit(x)\n"
              "#endif\n\n");
}

// ------------------------------------------------------------------ splice

using Splice = OutputDir;

// The string holds all 256 byte values, including NUL, and is written twice (512 bytes). Splicing
// twice gives the same text, so a splice neither consumes nor removes the section file.
TEST_F(Splice, CopiesEveryByteAndCanBeRepeated)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // The second argument is the remove flag; with 1 the file is deleted when the outFile is
    // destroyed (see the outFile test below).
    outFile section("section", 1);
    section.stream() << everyByte << everyByte;
    std::ostringstream first, second;
    spliceSection(first, section);
    spliceSection(second, section);
    EXPECT_EQ(first.str(), everyByte + everyByte);
    EXPECT_EQ(second.str(), first.str());
    EXPECT_TRUE(exists("section"));
    EXPECT_EQ(errorCount.generation, 0);
}

// Two different ways to be unreadable: a path whose directory never existed, and a file unlinked
// after being written. Each should produce one message and one count.
TEST_F(Splice, UnreadableSectionIsACountedErrorAndCopiesNothing)
{
    // Constructing an outFile on a bad path does not end the process; only asking for its stream
    // does.
    outFile neverCreated("no/such/dir/section", 1);
    outFile removed("removed", 1);
    removed.stream() << "lost text\n";
    std::remove("removed");
    for (outFile* section : {&neverCreated, &removed}) {
        std::ostringstream target;
        // The error count is global, so each case is measured against its own starting value.
        const int before = errorCount.generation;
        testing::internal::CaptureStderr();
        spliceSection(target, *section);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Error:  fail to open file " + section->name() + ".\n");
        EXPECT_EQ(errorCount.generation, before + 1);
        EXPECT_EQ(target.str(), "");
    }
}

// ------------------------------------------------- files and error reports

using Files = OutputDir;

TEST_F(Files, OutFileEmptiesItsFileAndRemovesItOnlyWhenAsked)
{
    // Flag 0 keeps the file after destruction; flag 1 removes it. Either way, construction empties
    // the old contents.
    for (int removeFlag : {0, 1}) {
        writeFile("f", "old contents\n");
        {
            outFile f("f", removeFlag);
            EXPECT_EQ(f.name(), "f");
            EXPECT_EQ(readFile("f"), "");
            f.stream() << "new";
        }
        EXPECT_EQ(exists("f"), removeFlag == 0) << removeFlag;
        if (!removeFlag) {
            EXPECT_EQ(readFile("f"), "new");
        }
    }
}

TEST_F(Files, StreamOfAFileThatDidNotOpenEndsTheProcess)
{
    // The braces make both statements a single statement for EXPECT_EXIT. The exit status here is
    // 1, unlike the 255 used for files that cannot be created.
    EXPECT_EXIT(
        {
            outFile f("no/such/dir/f", 1);
            f.stream() << "x";
        },
        testing::ExitedWithCode(1), "^Fatal error: fail open file no/such/dir/f\n$");
}

TEST_F(Files, ReportErrorCountsAndLeavesTheMessageToTheCaller)
{
    testing::internal::CaptureStderr();
    // reportError adds the "Error: " prefix and counts one error; the caller supplies the message
    // and its newline.
    for (int i = 1; i <= 3; ++i)
        reportError() << "number " << i << "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: number 1\nError: number 2\nError: number 3\n");
    // Exactly 3 relies on the count being zero when this test starts.
    EXPECT_EQ(errorCount.generation, 3);
}

TEST_F(Files, CannotCreateFileEndsWithStatus255)
{
    EXPECT_EXIT(cannotCreateFile("rfile.h"), testing::ExitedWithCode(255),
                "^Error: could not create file rfile.h for output.\n$");
}

// A file that cannot take its name at the commit (a directory appeared in
// its place) undoes the commit: the file placed before it gets its earlier
// text back, nothing of the run is left, and no line tells of a file.
TEST_F(Files, CommitThatFailsHalfWayPutsBackWhatItPlaced)
{
    // a.c has earlier text and b.c does not exist yet, so undoing must restore one file and leave
    // no trace of the other.
    writeFile("a.c", "earlier a\n");
    std::ofstream a, b;
    // Staging opens a stream for the name, but the new text reaches a.c only at commit.
    ASSERT_TRUE(stageOutput(a, "a.c"));
    ASSERT_TRUE(stageOutput(b, "b.c"));
    a << "new a\n";
    b << "new b\n";
    // This message is printed only if the commit succeeds; the empty stdout below shows it is
    // withheld on failure.
    reportWhenCommitted("Files a.c b.c have been generated!\n", {"a.c", "b.c"});
    // The directory appears after staging, so b's placement fails only at commit time, after a.c
    // has been placed.
    fs::create_directory("b.c");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(commitStagedOutputs());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "b.c: Is a directory\nError: could not create file b.c for output.\n");
    EXPECT_EQ(readFile("a.c"), "earlier a\n");
    std::set<std::string> left;
    // Only a.c and the b.c directory remain, so no staged files from the run are left behind.
    for (const auto& entry : fs::directory_iterator("."))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.c", "b.c"}));
}

// The section files exist from start-up on: private, distinct, in the
// temporary directory.
TEST(SectionFiles, CreatedAtStartUpPrivateAndDistinct)
{
    // This test has no fixture. It relies on the section files existing since program start, in
    // TMPDIR when set and non-empty, otherwise /tmp.
    const char* tmp = std::getenv("TMPDIR");
    const fs::path where = fs::absolute((tmp && *tmp) ? tmp : "/tmp");
    std::set<std::string> names;
    for (outFile* s :
         {&argRecordSection, &xdrProtoSection, &clientProtoSection, &serverProtoSection,
          &serverCodeSection, &leadingTextSection, &trailingTextSection}) {
        const std::string name = s->name();
        ASSERT_FALSE(name.empty());
        // symlink_status rejects a symlink in place of a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
        EXPECT_EQ(modeOf(name), 0600u) << name;
        EXPECT_EQ(fs::absolute(name).parent_path(), where) << name;
        names.insert(name);
    }
    // Seven distinct names mean no two sections share a file.
    EXPECT_EQ(names.size(), 7u);
}

TEST_F(Files, TemporaryFilesAreNewPrivateFilesInTmpdir)
{
    // The caller's TMPDIR is saved so it can be restored. setenv below overwrites it for the whole
    // process.
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    const std::string mine = (dir / "tmp").string();
    fs::create_directory(mine);

    setenv("TMPDIR", mine.c_str(), 1);
    const std::string a = createTemporaryFile();
    const std::string b = createTemporaryFile();
    // Two calls in the same directory must give different files.
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        EXPECT_EQ(fs::path(name).parent_path(), fs::path(mine)) << name;
        EXPECT_EQ(modeOf(name), 0600u) << name;
        EXPECT_EQ(readFile(name), "") << name;
    }

    // A TMPDIR that takes no file gives way to the system's directory, quietly.
    const std::string missing = (dir / "missing").string();
    // The named directory does not exist, so creation falls back to P_tmpdir from stdio.h and
    // prints nothing.
    setenv("TMPDIR", missing.c_str(), 1);
    testing::internal::CaptureStderr();
    const std::string fallback = createTemporaryFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fs::path(fallback).parent_path(), fs::path(P_tmpdir)) << fallback;
    EXPECT_EQ(modeOf(fallback), 0600u);
    // The fallback file lies outside the scratch directory, so TearDown would not remove it.
    fs::remove(fallback);

    // Where no directory takes one, every directory tried is named.
    testing::internal::CaptureStderr();
    // An empty string means no directory took a file. The template "velorinXXXXXX" is joined to
    // each directory: "missing" gains a slash, while "missing/deeper/" keeps its own and is not
    // doubled.
    EXPECT_EQ(createTemporaryFileIn({missing, missing + "/deeper/"}), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              missing + "/velorinXXXXXX: No such file or directory\n" + missing +
                  "/deeper/velorinXXXXXX: No such file or directory\n");

    // This restore runs even if an expectation above failed, because EXPECT failures do not end
    // the test.
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

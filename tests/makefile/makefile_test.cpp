/*
 * Tests generateMakefile against a small installation and a scratch working directory, driving it
 * through the global run settings that SetUp fills in and each test may change before calling run.
 * The run helper captures both output streams and then commits the staged outputs, so the makefile
 * can be read back as soon as run returns. The tests cover the header lines and the template copy,
 * how values and -I/-D options are written, and that an existing path of the makefile's name is
 * never replaced. They also cover a missing template, a path that cannot be created, an empty file
 * prefix, and appendFile copying every byte.
 */
#include "generate/makefile_generator.h"

#include "diagnostics/error_report.h"
#include "driver/compile_flow.h"
#include "driver/compile_run.h"
#include "driver/configuration.h"
#include "driver/driver_state.h"
#include "driver/options.h"
#include "output/output_files.h"
#include "output/staged_outputs.h"

#include "model/rpc_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../support/test_files.hpp"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Each test runs in a fresh directory that also holds a small installation
// with a template of awkward bytes: a NUL, a tab, "$(CC)", no final newline.
class MakefileTest : public ::testing::Test {
protected:
    // The explicit length of 24 keeps the NUL byte in the string; building it from the plain
    // literal would stop before the NUL.
    const std::string templateText = std::string("all:\n\t$(CC) -o $(APP)\n#\0end", 24);

    // An ASSERT failing here ends the test before its body runs. The working directory is saved
    // before chdir so that TearDown can return to it. The globals are assigned after startRun, and
    // each test may override them before calling run.
    void SetUp() override
    {
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(getcwd(oldDir, sizeof(oldDir)), oldDir);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        mkdir("home", 0755);
        mkdir("home/data", 0755);
        writeFile("home/data/makefile.tml", templateText);

        startRun();
        ccCommand = "cc";
        programName = "rfile";
        inputFileName = "rfile.idl";
        filePrefix = "rfile";
        sysLdflags = "";
        // An absolute path, so the expected VELORIN_HOME line is always dir + "/home".
        installDir = dir + "/home";
    }

    // Returning to the saved directory keeps later tests from starting inside this test's scratch
    // directory.
    void TearDown() override { ASSERT_EQ(chdir(oldDir), 0); }

    // Runs generateMakefile and the commit at the end of a run, and keeps
    // what they printed on both streams.
    int run()
    {
        // Capturing starts before generation so that both the success message and any error land
        // in out and err.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = generateMakefile(makefileSettingsOfRun());
        // The expected file contents are read only after this commit.
        commitStagedOutputs();
        // The flushes push buffered stream text into the captured descriptors before they are read
        // back.
        std::cout.flush();
        std::cerr.flush();
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return result;
    }

    // Members initialise in declaration order, so scratch exists before dir copies its path.
    testsupport::ScratchDir scratch{"makefile_test"};
    const std::string dir = scratch.path();
    // getcwd returns this buffer on success and null if the path does not fit in 4096 bytes; SetUp
    // asserts on that.
    char oldDir[4096];
    std::string out, err;
};

TEST_F(MakefileTest, HeaderLinesThenTheTemplateUnchanged)
{
    // The six header lines come in a fixed order, each as NAME=value, followed by the template
    // byte for byte, NUL included.
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(
        readFile("rfile.mak"),
        "CC=cc\nAPP=rfile\nIDLFILE=rfile.idl\nFILE_PREFIX=rfile\nSYS_LDFLAGS=\nVELORIN_HOME=" +
            installDir + "\n" + templateText);
    EXPECT_EQ(out, "Makefile rfile.mak generated.\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(errorCount.generation, 0);
}

TEST_F(MakefileTest, ValuesAreWrittenAsTheyStand)
{
    // The file base of the last version names the makefile (a program with
    // versions 1 and 2 ends with "rfile2"); values are not quoted or escaped,
    // and a "/" joins an installation directory that lacks one.
    ccCommand = "gcc -std=c99";
    filePrefix = "rfile2";
    sysLdflags = "-ltirpc -lnsl";
    inputFileName = "../idl/r file.idl";
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(readFile("rfile2.mak"),
              "CC=gcc -std=c99\nAPP=rfile\nIDLFILE=../idl/r file.idl\nFILE_PREFIX=rfile2\n"
              "SYS_LDFLAGS=-ltirpc -lnsl\nVELORIN_HOME=" +
                  installDir + "\n" + templateText);
    EXPECT_EQ(out, "Makefile rfile2.mak generated.\n");

    // The directory now ends in "/", and the expected line keeps it exactly once. The new prefix
    // "other" names a fresh file, so the earlier rfile2.mak does not make this run skip.
    installDir += "/";
    filePrefix = "other";
    ASSERT_EQ(run(), 0);
    EXPECT_NE(readFile("other.mak").find("VELORIN_HOME=" + installDir + "\n" + templateText),
              std::string::npos);
}

// After a run with -I or -D options a seventh line holds them, written so
// that make and the shell give them back to the compiler unchanged when the
// template's rule regenerates the sources.
TEST_F(MakefileTest, OptionsOfTheRunFollowTheHeaderLines)
{
    // A word with a space is single-quoted, "$" is doubled for make, "#" becomes "\#", and a
    // backslash before "#" is doubled before the "#" is escaped. For example, a\#b is written as
    // a\\\#b.
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"-I", "inc", "-D", "N=5", "-D", "B"}, "VELORIN_OPTIONS=-Iinc -DN=5 -DB\n"},
        {{"-D", "MSG=two words", "-I", "my inc"}, "VELORIN_OPTIONS=-D'MSG=two words' -I'my inc'\n"},
        {{"-D", "P=$HOME#x", "-D", "Q=a\\#b"},
         "VELORIN_OPTIONS=-D'P=$$HOME\\#x' -D'Q=a\\\\\\#b'\n"},
        {{}, ""},  // last, so that the later tests see a run without options
    };
    for (const auto& c : cases) {
        // argv[0] is the program name and the IDL file comes last, as on a real command line.
        std::vector<std::string> words = {"Velorin"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        words.push_back("rfile.idl");
        std::vector<char*> argv;
        // parseOptions takes char*, so each word's own writable buffer is passed. The words vector
        // outlives argv for the whole iteration.
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        parseOptions(static_cast<int>(words.size()), argv.data());

        // Removing the previous iteration's makefile stops this run from being skipped as "already
        // exists".
        std::remove("rfile.mak");
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(
            readFile("rfile.mak"),
            "CC=cc\nAPP=rfile\nIDLFILE=rfile.idl\nFILE_PREFIX=rfile\nSYS_LDFLAGS=\nVELORIN_HOME=" +
                installDir + "\n" + c.line + templateText)
            << c.line;
    }
}

TEST_F(MakefileTest, AnExistingFileOfThatNameIsLeftAlone)
{
    struct Case {
        const char* what;
        void (*make)();
    };
    const Case cases[] = {
        {"an edited makefile", [] { writeFile("rfile.mak", "# mine\n"); }},
        {"a directory", [] { mkdir("rfile.mak", 0755); }},
        {"a symbolic link to a file",
         [] {
             writeFile("elsewhere", "x");
             symlink("elsewhere", "rfile.mak");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // rm -rf clears whichever kind of path the previous case left: a file, a directory or a
        // link.
        std::system("rm -rf rfile.mak");
        c.make();
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(err, "Makefile already exists, skip makefile generation.\n");
        EXPECT_EQ(out, "");
    }
    // The link's target is unchanged, so generation did not write through the symbolic link.
    EXPECT_EQ(readFile("elsewhere"), "x");
    std::system("rm -rf rfile.mak");
    writeFile("rfile.mak", "# mine\n");
    run();
    EXPECT_EQ(readFile("rfile.mak"), "# mine\n");
}

TEST_F(MakefileTest, SecondRunSkipsAndKeepsTheFirstMakefile)
{
    // The first run's file is kept. After ccCommand changes, the second run only reports the skip,
    // and the file still differs from what that run would write.
    ASSERT_EQ(run(), 0);
    const std::string first = readFile("rfile.mak");
    ccCommand = "clang";
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(err, "Makefile already exists, skip makefile generation.\n");
    EXPECT_EQ(readFile("rfile.mak"), first);
}

TEST_F(MakefileTest, MissingTemplateLeavesTheHeaderAndCountsAnError)
{
    std::remove("home/data/makefile.tml");
    // The return value stays 0 and the success line is still printed. The header is written, no
    // template bytes follow it, and one generation error is counted.
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(
        readFile("rfile.mak"),
        "CC=cc\nAPP=rfile\nIDLFILE=rfile.idl\nFILE_PREFIX=rfile\nSYS_LDFLAGS=\nVELORIN_HOME=" +
            installDir + "\n");
    EXPECT_EQ(err, "Error:  fail to open file " + installDir + "/data/makefile.tml.\n");
    EXPECT_EQ(out, "Makefile rfile.mak generated.\n");
    EXPECT_EQ(errorCount.generation, 1);
}

TEST_F(MakefileTest, MakefileThatCannotBeCreated)
{
    // A prefix under directories that do not exist makes the file impossible to create. run
    // returns -1, and err must begin with the file name and ": ".
    filePrefix = "no/such/dir/rfile";
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(err.rfind("no/such/dir/rfile.mak: ", 0), 0u) << err;
    EXPECT_EQ(out, "");
}

TEST_F(MakefileTest, NoProgramNoMakefile)
{
    // With an empty prefix no ".mak" file is created, nothing is printed and the result is 0.
    filePrefix = "";
    EXPECT_EQ(run(), 0);
    struct stat st;
    EXPECT_NE(stat(".mak", &st), 0);
    EXPECT_EQ(out, "");
}

TEST_F(MakefileTest, AppendFileCopiesEveryByte)
{
    // 768 bytes cycle through every value from 0 to 255 three times, including NUL and 255.
    std::string bytes;
    for (int i = 0; i < 3 * 256; ++i)
        bytes += static_cast<char>(i % 256);
    writeFile("all_bytes", bytes);
    std::ostringstream copy;
    appendFile(copy, "all_bytes");
    EXPECT_EQ(copy.str(), bytes);
    EXPECT_EQ(errorCount.generation, 0);
}

}  // namespace

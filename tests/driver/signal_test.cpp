// The compiler's clean-up on signals: which signals reach the handler, and
// what the handler leaves.

#include "driver/compile_run.h"
#include "driver/signals.h"
#include "output/output_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../support/test_files.hpp"

namespace {

TEST(SignalRouting, TerminatingSignalsReachTheHandler)
{
    installSignalHandlers();
    // These only ignore or stop by default: a compile must survive them.
    const int keepDefault[] = {SIGCHLD, SIGWINCH, SIGURG, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU};
    for (int signalNumber = 1; signalNumber < 32; ++signalNumber) {
        if (signalNumber == SIGKILL || signalNumber == SIGSTOP)
            continue;
        struct sigaction action;
        ASSERT_EQ(sigaction(signalNumber, nullptr, &action), 0);
        bool expectDefault = false;
        for (int keep : keepDefault)
            expectDefault = expectDefault || keep == signalNumber;
        if (expectDefault)
            EXPECT_EQ(action.sa_handler, SIG_DFL) << strsignal(signalNumber);
        else
            EXPECT_EQ(action.sa_handler, &onSignal) << strsignal(signalNumber);
    }
}

std::vector<std::string> entriesOf(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A signal late in a run, while the second version's files are written:
// the handler removes what the run wrote, so that every file of the
// directory keeps the bytes it had, and ends the process with status 1.
TEST(SignalCleanUp, LeavesEveryEarlierFileAsItWas)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see these files
    testsupport::ScratchDir scratch("signal_test");
    const std::string dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // An earlier run left the first version's files, and a makefile.
    const char* const suffixes[] = {".h",         "_svc.c",     "_xdr.c",     "_cln.c",
                                    "Client.hpp", "Client.cpp", "_impl_tmp.c"};
    for (const char* suffix : suffixes)
        testsupport::writeFile(std::string("calc1") + suffix, std::string("earlier ") + suffix);
    testsupport::writeFile("calc2.mak", "# kept\n");
    const std::vector<std::string> before = entriesOf(dir);

    startRun();
    for (const char* base : {"calc1", "calc2"}) {
        const std::string upper = base == std::string("calc1") ? "CALC_1" : "CALC_2";
        openOutputFiles(versionFileNames{base, upper, upper + "_handle", upper + "_timeout"});
        classSourceOut << "a long text that the signal cuts short\n";
        classSourceOut.flush();
        if (base == std::string("calc1"))
            closeOutputFiles();
    }

    installSignalHandlers();
    EXPECT_EXIT(raise(SIGINT), ::testing::ExitedWithCode(1),
                "^Interrupted by signal\\.\nclean up \\.\\.\\. exiting\n$");

    EXPECT_EQ(entriesOf(dir), before);
    for (const char* suffix : suffixes)
        EXPECT_EQ(testsupport::readFile(std::string("calc1") + suffix),
                  std::string("earlier ") + suffix);
    EXPECT_EQ(testsupport::readFile("calc2.mak"), "# kept\n");
    resetOutputState();
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace

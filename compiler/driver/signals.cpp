/*
 * Sends each signal below 32, except those that ignore or stop by default, to onSignal. onSignal
 * discards the staged outputs and exits. cleaningUp makes a second signal during that clean-up end
 * the process at once through _exit.
 */
#include "driver/signals.h"

#include "output/staged_outputs.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

bool keepsDefaultAction(int signalNumber)
{
    switch (signalNumber) {
    case SIGCHLD:
    case SIGWINCH:
    case SIGURG:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
        return true;
    default:
        return false;
    }
}

// Calls write directly on descriptor 2 and drops the result, since a failed message has nothing
// left to report to.
void writeError(const char* text)
{
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
}

volatile std::sig_atomic_t cleaningUp = 0;

}  // namespace

void installSignalHandlers()
{
    for (int signalNumber = 0; signalNumber < 32; ++signalNumber)
        if (!keepsDefaultAction(signalNumber))
            std::signal(signalNumber, onSignal);  // fails harmlessly for 0, SIGKILL, SIGSTOP
}

void onSignal(int)
{
    // A second signal while the first clean-up runs must not start another.
    if (cleaningUp)
        _exit(1);
    cleaningUp = 1;
    writeError("Interrupted by signal.\n");
    discardStagedOutputs();
    writeError("clean up ... exiting\n");
    std::exit(1);
}

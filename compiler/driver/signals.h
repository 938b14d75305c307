#ifndef VELORIN_DRIVER_SIGNALS_H
#define VELORIN_DRIVER_SIGNALS_H

// Routes every terminating signal below 32 to onSignal. Signals whose
// default action is to ignore or to stop the process (SIGCHLD, SIGWINCH,
// SIGURG, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU) keep their default, so that
// resizing a terminal or suspending the compiler does not abort a compile.
void installSignalHandlers();

// Removes the files the run has written so far, all still under temporary
// names, so that the files of their names stay as they were, and ends the
// process with status 1 through exit(), which also removes the section and
// preprocessed files.
void onSignal(int signalNumber);

#endif

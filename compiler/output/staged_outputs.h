// The files a compiler run writes: the seven files of each version and the
// makefile. Each is written under a temporary name in the directory it goes
// to and takes its own name only when the whole run has succeeded, so that a
// run either leaves every file it made, complete, or leaves the directory as
// it found it: after errors, after a file that cannot be made, after a
// signal, and at any exit on the way. Nothing of an earlier file is held in
// memory; until the commit the earlier file stays where it was, untouched.
#ifndef VELORIN_OUTPUT_STAGED_OUTPUTS_H
#define VELORIN_OUTPUT_STAGED_OUTPUTS_H

#include <fstream>
#include <string>
#include <vector>

// What the commit does when a file of the name exists by then.
enum class whenPresent {
    replace,  // the new file takes its place (its mode and owner are kept)
    keep,     // the file there stays, and the new one is dropped
};

// Opens `out` (closing what it had open) for the run's file `name`: a new
// file beside it, private to the run until the commit, with the mode the
// file will have. A name that is a symbolic link to a regular file is
// written through the link, which stays. Returns false, with errno set and
// `out` closed, when the file cannot be made: its name is a directory, the
// file there may not be written, or the directory takes no new file.
bool stageOutput(std::ofstream& out, const std::string& name,
                 whenPresent rule = whenPresent::replace);

// Closes `out`, noting whether every byte written to it reached its file.
// A stream that was not staged is only closed.
void closeStagedOutput(std::ofstream& out);

// Where the text of the run's file `name` is until the commit: its
// temporary file, or `name` itself when it is not staged.
std::string stagedPathOf(const std::string& name);

// Queues a line for standard output that tells of written files: printed
// after the commit, and only when every file of `files` was put in place.
void reportWhenCommitted(const std::string& line, const std::vector<std::string>& files);

// Puts every staged file in its place and prints the queued lines. All or
// nothing: when a file was cut short or cannot take its name, the files
// placed so far get their earlier state back, every temporary file is
// removed, the file is named on the error stream ("Error: could not create
// file NAME for output.") and the result is false. Signals wait meanwhile.
bool commitStagedOutputs();

// Removes every temporary file of the run, so that the files of those names
// stay as they were; nothing is reported. Safe in a signal handler; also
// run at exit, whatever ends the process before the commit.
void discardStagedOutputs();

// Discards the staged files and forgets them and the queued lines: the
// start of a run.
void resetStagedOutputs();

#endif

#ifndef VELORIN_DRIVER_COMPILE_FLOW_H
#define VELORIN_DRIVER_COMPILE_FLOW_H

#include "generate/makefile_generator.h"
#include "output/version_file_set.h"

class rpcProgram;

// The whole compiler run; the result is the process's exit status.
int runCompiler(int argc, char** argv);

// Generates and reports every version of the program.
void compileVersions(rpcProgram* program);

// Reports the generation errors of the version just generated (and then
// fails the run), or queues the report of its files for the commit, which
// prints it once they are in place.
void reportGeneration(const versionFileSet& files);

// The makefile of this run: the configuration's compiler, flags and
// installation, the program's name, the input file, the file base of the
// last version generated and the command line's -I and -D options.
makefileSettings makefileSettingsOfRun();

// Set once a version (or the makefile) counted generation errors; the run
// then ends with status 1 and leaves none of its files.
extern int versionsFailed;

#endif

// The generation of one version of the parsed program: its seven output
// files, in the fixed order of steps that gives every file its layout.
#ifndef VELORIN_GENERATE_GENERATE_VERSION_H
#define VELORIN_GENERATE_GENERATE_VERSION_H

#include "output/version_file_set.h"

class rpcVersion;

// Checks the version (checkVersion, unless the compile flow did), opens its
// output files and runs every generator in order; closes the files at the
// end. A version refused by the checks writes nothing and gives an empty
// file set; otherwise the version's own files.
versionFileSet generateVersion(rpcVersion* version);

// Forgets the versions checked so far and the indentation, as at the start
// of a run.
void resetGenerationState();

#endif

// Generation of every version of the parsed program, each followed by the
// report of its files.

#include "driver/compile_flow.h"
#include "generate/generate_version.h"
#include "generate/version_check.h"
#include "model/rpc_program.h"

#include <iostream>

void compileVersions(rpcProgram* program)
{
    if (!program || !program->versions())
        return;
    // Every version is checked before the first file is opened: a refused
    // interface leaves the directory as it was.
    if (!checkProgram(program)) {
        versionsFailed = 1;
        return;
    }
    versionList::cursor versions = versionList::begin(program->versions());
    while (rpcVersion* version = versions.next()) {
        // The number as declared: a VERSION property replaces it only
        // during generation.
        std::cout << "Compiling version " << version->number() << "\n";
        reportGeneration(generateVersion(version));
    }
}

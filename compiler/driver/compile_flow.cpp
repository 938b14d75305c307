/*
 * Runs the compiler once: signal handlers, configuration, preprocessing, the parse, generation of
 * every version and the makefile. It ends by committing every staged output file or resetting them
 * all. versionsFailed, set by compileVersions or reportGeneration and then by the makefile's own
 * count, is the one flag that chooses between commit and reset. Syntax or semantic errors end the
 * process before anything is generated.
 */
#include "driver/compile_flow.h"

#include "diagnostics/error_report.h"
#include "driver/compile_run.h"
#include "driver/configuration.h"
#include "driver/driver_state.h"
#include "driver/options.h"
#include "driver/path_utils.h"
#include "driver/preprocessor.h"
#include "driver/signals.h"
#include "frontend/parser.h"
#include "frontend/scanner.h"
#include "generate/makefile_generator.h"
#include "model/rpc_program.h"
#include "output/output_files.h"
#include "output/staged_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int versionsFailed = 0;

void reportGeneration(const versionFileSet& files)
{
    // The count is cleared after it is reported, so the next version starts from zero while
    // versionsFailed stays 1.
    if (errorCount.generation > 0) {
        std::cerr << "\nError: " << errorCount.generation << " semantic errors have been found!\n";
        errorCount.generation = 0;
        versionsFailed = 1;
        return;
    }
    // Queued, not printed: the line appears only if the commit puts these files in place.
    reportWhenCommitted("Files " + files.header + " " + files.server + " " + files.xdr + " " +
                            files.client + " have been generated!\n",
                        {files.header, files.server, files.xdr, files.client});
    reportWhenCommitted("Files " + files.classHeader + " " + files.classSource +
                            " have been generated!\n",
                        {files.classHeader, files.classSource});
    if (generateImplTemplate)
        reportWhenCommitted("Template server implementation file " + files.implTemplate +
                                " has been generated.\n",
                            {files.implTemplate});
}

makefileSettings makefileSettingsOfRun()
{
    return makefileSettings{ccCommand,
                            programName,
                            inputFileName,
                            filePrefix,
                            sysLdflags,
                            installDir,
                            commandLineOptions(),
                            path_append(installDir, "data/makefile.tml")};
}

int runCompiler(int argc, char** argv)
{
    // Installed first, so that an interruption at any later step discards the staged files.
    installSignalHandlers();
    initConfiguration(argc, argv);
    startRun();

    std::cerr << "Compiling " << inputFileName << "\n";

    if (runPreprocessor() != 0)
        std::exit(1);

    FILE* preprocessed = std::fopen(preprocessedFileName.c_str(), "r");
    if (!preprocessed) {
        std::cerr << "can not open " << argv[1] << "\n";
        return 1;
    }
    yyin = preprocessed;
    yyparse();

    // Parse errors end the run here, before any output file is staged.
    if (errorCount.syntax > 0 || errorCount.semantic > 0)
        std::exit(1);

    if (currentProgram)
        compileVersions(currentProgram);
    // No makefile for an interface that must be mended first.
    if (!versionsFailed) {
        generateMakefile(makefileSettingsOfRun());
        // Generation errors counted while writing the makefile fail the run too.
        versionsFailed = errorCount.generation > 0;
    }

    // The files of the run take their names all together, or none of them
    // does and the directory stays as the run found it.
    closeOutputFiles();
    // The status is 1 for refused versions or makefile and 255 when the commit itself fails.
    int status = 0;
    if (versionsFailed) {
        resetStagedOutputs();
        status = 1;
    } else if (!commitStagedOutputs()) {
        status = 255;
    }
    removePreprocessedFile();
    return status;
}

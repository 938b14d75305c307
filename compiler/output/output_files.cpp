/*
 * Opens, prefaces and closes the seven generated files of one program version. openOutputFiles
 * empties the generation sections, derives the file names from the version's base into
 * currentFiles and opens each stream through stageOutput, so its text goes to a temporary file
 * until the run commits. It then writes the preambles that every generator appends after.
 * closeOutputFiles closes the same streams in versionFileSet order. resetOutputState returns the
 * streams, names, staged files and text sections to the start of a run.
 */
#include "output/output_files.h"

#include "model/rpc_program.h"
#include "output/emit.h"
#include "output/section_files.h"
#include "output/version_info.h"
#include "output/staged_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

std::ofstream headerOut;
std::ofstream serverOut;
std::ofstream xdrOut;
std::ofstream clientOut;
std::ofstream classHeaderOut;
std::ofstream classSourceOut;
std::ofstream implTemplateOut;

versionFileSet currentFiles;

std::string oncRpcHeader;
std::string pmapClntHeader;

std::string filePrefix;
// Starts at 1 so that the first version writes a template. A failed template open sets it to 0,
// and only a missing template file sets it back to 1.
int generateImplTemplate = 1;
void cannotCreateFile(const std::string& name)
{
    std::cerr << "Error: could not create file " << name << " for output.\n";
    std::exit(255);
}

namespace {

// The stream of each file of the set, in the order of versionFileSet.
std::ofstream* const outputStreams[] = {&headerOut,      &serverOut,      &xdrOut,
                                        &clientOut,      &classHeaderOut, &classSourceOut,
                                        &implTemplateOut};

void openOrDie(std::ofstream& out, const std::string& name)
{
    // On failure stageOutput leaves errno set, so perror prints the system's reason before the
    // process ends.
    if (!stageOutput(out, name)) {
        std::perror(name.c_str());
        cannotCreateFile(name);
    }
}

// Any successful stat counts, whatever kind of file stands at the name.
bool fileExists(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// The version text written into the server, client and XDR files. Nothing
// reads version_str: it is there to be found in the binary, so it is marked
// used, which keeps it at every optimisation level and keeps cc -Wall quiet
// about it.
std::string versionStrLine()
{
    return std::string("static char *version_str __attribute__((used))=\"@(#)") + versionString() +
           "\";\n";
}

void writePreambles(const versionFileNames& names)
{
    const std::string versionLine = versionStrLine();
    const char* notice = generatedFileNotice();
    // The server, client, class header, XDR and template files include the header by its generated
    // name, e.g. "rfile.h" for the base "rfile".
    const std::string includeHeader = "#include \"" + currentFiles.header + "\"\n";
    // The guard comes from upperName: "RFILE_5" gives RFILE_5_H, and the class header uses
    // RFILE_5_H_CXX.
    const std::string guard = names.upperName + "_H";

    emit(headerOut, notice);
    emit(headerOut, "#ifndef ", guard, "\n", "#define ", guard, "\n");
    emit(headerOut, "#define PORTMAP\n");
    emit(headerOut, "#include <", oncRpcHeader, ">\n");
    emit(headerOut, "#include <malloc.h>\n", "#include <stdio.h>\n", "#include <string.h>\n");
    // The "%" leading text is spliced before the extern "C" opening, so it stays outside that
    // block.
    spliceSection(headerOut, leadingTextSection);
    emit(headerOut, "#ifdef __cplusplus\n", "extern \"C\" {\n", "#endif\n");

    emit(serverOut, notice);
    emit(serverOut, "#define VELORIN_XDR\n", "#define VELORIN_SERVER\n");
    emit(serverOut, includeHeader);
    emit(serverOut, "#include <", pmapClntHeader, ">\n");
    emit(serverOut, versionLine);
    emit(serverOut, "static SVCXPRT* tcp_master = 0;\n");
    emit(serverOut, "static SVCXPRT* udp_master = 0;\n\n");
    // Nothing calls no_op: marked so that cc -Wall does not warn about it.
    emit(serverOut, "static void __attribute__((unused)) no_op(void*p) {}\n\n");

    emit(clientOut, notice);
    emit(clientOut, "#define VELORIN_XDR\n", "#define VELORIN_CLIENT\n");
    emit(clientOut, includeHeader);
    emit(clientOut, versionLine);
    // With the example names this declares the client handle RFILE_5_handle as 0 and a 60-second
    // timeout RFILE_5_timeout.
    emit(clientOut, "CLIENT* ", names.handleVar, " = 0;\n");
    emit(clientOut, "struct timeval ", names.timeoutVar, " = {60, 0};\n");

    emit(classHeaderOut, notice);
    emit(classHeaderOut, "#ifndef ", guard, "_CXX\n", "#define ", guard, "_CXX\n");
    emit(classHeaderOut, "#define VELORIN_XDR\n", "#define VELORIN_CLIENT\n");
    emit(classHeaderOut, includeHeader);
    emit(classHeaderOut, "\n#include <rpcclient.hpp>\n");

    emit(classSourceOut, notice);
    emit(classSourceOut, "\n#include \"", currentFiles.classHeader, "\"\n\n");

    emit(xdrOut, notice);
    emit(xdrOut, "#define VELORIN_XDR\n");
    emit(xdrOut, includeHeader);
    emit(xdrOut, versionLine);

    // Without a template file the stream stays closed and this is lost.
    emit(implTemplateOut, includeHeader);
}

}  // namespace

int openOutputFiles(const versionFileNames& names)
{
    // Emptied before the preambles, so sections filled for the previous version do not carry into
    // this one.
    resetGenerationSections();

    filePrefix = names.fileBase;
    currentFiles = versionFileSet::forBase(filePrefix);

    openOrDie(headerOut, currentFiles.header);
    openOrDie(xdrOut, currentFiles.xdr);
    openOrDie(serverOut, currentFiles.server);
    openOrDie(clientOut, currentFiles.client);
    openOrDie(classHeaderOut, currentFiles.classHeader);
    openOrDie(classSourceOut, currentFiles.classSource);

    if (!fileExists(currentFiles.implTemplate))
        generateImplTemplate = 1;
    // A template that failed for an earlier version stays off while a file of its name exists.
    if (generateImplTemplate) {
        if (!stageOutput(implTemplateOut, currentFiles.implTemplate)) {
            std::perror(currentFiles.implTemplate.c_str());
            // Unlike the other six files, a failure here does not exit: implTemplateOut stays
            // closed and writes to it are lost.
            generateImplTemplate = 0;
        }
    }

    writePreambles(names);
    return 1;
}

int openOutputFiles(rpcVersion* version)
{
    return openOutputFiles(versionFileNames{version->fileBaseName(), version->upperName(),
                                            version->handleVarName(), version->timeoutVarName()});
}

void resetOutputState()
{
    // The streams are closed before the staged temporaries are discarded, so no open stream is
    // left on a removed file.
    closeOutputFiles();
    resetStagedOutputs();
    currentFiles = versionFileSet();
    filePrefix.clear();
    generateImplTemplate = 1;
    resetGenerationSections();
    // Only a full reset reopens the "%" text sections; openOutputFiles leaves them as they are.
    leadingTextSection.reopen();
    trailingTextSection.reopen();
}

void closeOutputFiles()
{
    // The template stream is included even when it was never opened; closeStagedOutput only closes
    // a stream that was not staged.
    for (std::ofstream* out : outputStreams)
        closeStagedOutput(*out);
}

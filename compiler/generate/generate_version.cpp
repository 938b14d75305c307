// The generation of one version: its checks (unless done), then every
// generator in a fixed order. All generators append to the same open output
// files and section files, so this order is the layout of every file.
#include "generate/generate_version.h"

#include <string>

#include "generate/codegen_support.h"
#include "generate/procedure_steps.h"
#include "generate/version_check.h"
#include "model/generated_identifiers.h"
#include "model/rpc_program.h"
#include "model/type.h"
#include "model/type_table.h"
#include "output/emit.h"
#include "output/output_files.h"
#include "output/section_files.h"

void resetGenerationState()
{
    resetVersionChecks();
    indentLevel = 0;
}

versionFileSet generateVersion(rpcVersion* version)
{
    rpcProgram* program = version->program();
    const procedureList* procedures = version->procedures();

    // The checks first (done already when the compile flow checked the
    // whole program): a version refused for a fault writes nothing.
    if (!checkVersion(version))
        return versionFileSet();

    // The seven files, each started with its preamble.
    openOutputFiles(version);

    // The types the procedures reach, each after the types it depends on.
    typeList types;
    version->collectTypes(types);

    // The declarations in the header: the enumerations, then those types.
    // A struct without any name is written and coded where its member
    // stands (it has no name to declare or to give a routine).
    emitEnumerationDeclarations(headerOut);
    typeList::cursor declarations = typeList::begin(&types);
    while (Type* t = declarations.next())
        if (!unnamedClass(t))
            t->emitDeclaration(headerOut);

    // The types' XDR prototypes and free macros in the header, their routines
    // in the XDR file.
    typeList::cursor routines = typeList::begin(&types);
    while (Type* t = routines.next()) {
        if (unnamedClass(t))
            continue;
        emit(headerOut, t->xdrPrototype(), ";\n\n");
        emit(headerOut, t->freeMacro());
        t->emitXdrRoutine(xdrOut);
    }

    // Everything each procedure contributes (procedure_steps.h).
    procedureList::cursor generate = procedureList::begin(procedures);
    while (rpcProcedure* procedure = generate.next())
        generateProcedure(procedure);

    // The dispatcher.
    emitDispatcher(version);

    // The number macros of the procedures, the version and the program.
    procedureList::cursor numbers = procedureList::begin(procedures);
    while (rpcProcedure* procedure = numbers.next())
        writeNumberDefine(headerOut, procedure->upperName(), procedure->number());
    writeNumberDefine(headerOut, version->upperName(), version->number());
    if (program)
        writeNumberDefine(headerOut, program->upperName(), program->number());

    // The common block of macros that all generated code relies on.
    emitCommonMacros();

    // Registration and server main.
    emitRegisterFunction(version);
    emitServerMain(version);

    // Binding functions.
    emitBindFunctions(version);
    emitClassBind(version);
    emitUnbindFunction(version);
    emitErrnoFunction(version);

    // Handle and timeout macros, into the client section of the header.
    std::ostream& clientProtos = clientProtoSection.stream();
    emit(clientProtos, defineText(version->handleMacroName(), version->handleVarName()));
    emit(clientProtos, defineText(version->setHandleMacroName(), bindHandleName(version)));
    emit(clientProtos, defineText(version->timeoutMacroName(), version->timeoutVarName()));

    // The header's three conditional blocks, holding the sections filled above.
    emitSectionBlocks();

    // Trailing "%" text, then the server code.
    spliceSection(headerOut, trailingTextSection);
    spliceSection(serverOut, serverCodeSection);

    // The class head.
    emitClientClass(version);

    // Client prototypes, method declarations, prefixed server functions.
    // The stubs' call timeout stands beside them, so that a program that
    // includes the header can set it without defining a block selector.
    emit(headerOut, " extern struct timeval ", version->timeoutVarName(), ";\n");
    procedureList::cursor prototypes = procedureList::begin(procedures);
    while (rpcProcedure* procedure = prototypes.next()) {
        const std::string plain = clientPrototype(procedure, 0, 0);
        emit(headerOut, " ", plain, ";\n");
        emit(classHeaderOut, "\t", classMethodPrototype(procedure, plain), ";\n");
        if (!procedure->propertyValue("SERV_CALL_PREFIX").empty())
            emit(headerOut, " ", clientPrototype(procedure, 1, 0), ";\n");
    }

    // End of the class.
    emit(classHeaderOut, "\n\n};\n");

    // Binding, registration, unmap and main prototypes.
    emit(headerOut, "\n");
    emit(headerOut, " ", bindPrototype(version), ";\n");
    emit(headerOut, " ", unbindPrototype(version), ";\n");
    emit(headerOut, " ", bindHandlePrototype(version), ";\n");
    emit(headerOut, " ", errnoPrototype(version), ";\n\n");
    emit(headerOut, " ", version->registerPrototype(), ";\n");
    emit(headerOut, " ", version->unmapPrototype(), ";\n");
    emit(headerOut, " ", version->mainPrototype(), ";\n");

    // The runtime header, the end of extern "C" and of the guard.
    emit(headerOut, "\n#include <velorin.h>", "\n");
    emit(headerOut, "#ifdef __cplusplus\n", "};\n", "#endif\n");
    emit(headerOut, "\n\n#endif", "\n");

    // The class header's guard.
    emit(classHeaderOut, "\n\n#endif", "\n");

    closeOutputFiles();
    return currentFiles;
}

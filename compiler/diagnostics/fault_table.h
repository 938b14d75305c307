// The faults the compiler refuses an interface for, and the warnings it
// gives, each with its message text in one table (fault_table.cpp). A fault
// is reported once, at the place in the interface file that holds it:
// "Error: <file>(<line>) " and the text, as the parse reports its errors.
#ifndef VELORIN_DIAGNOSTICS_FAULT_TABLE_H
#define VELORIN_DIAGNOSTICS_FAULT_TABLE_H

#include <initializer_list>
#include <string>

// A place in the interface file: the file as the preprocessor's line
// marker names it (quotes kept) and the line. An unknown place has line 0.
struct sourceLocation {
    std::string file;
    int line = 0;
};

enum class fault {
    // Array attributes and declarators.
    attributeRedefined,
    unknownAttribute,
    variableArrayTooDeep,
    arrayBoundedByOwnData,
    fixedArrayWithoutBound,
    boundNotConstant,
    boundTooWide,
    arrayOfVoid,
    arrayWithoutBound,
    // Types.
    typeRedefined,
    typeStandsForTwo,
    undefinedTag,
    unnamedRecord,
    holdsItself,
    voidMember,
    discriminantNotBefore,
    voidArm,
    stringCaseLabel,
    repeatedCaseLabel,
    enumConstantTwice,
    enumConstantString,
    // Procedures, versions and the program.
    procedureMacroOfOwner,
    procedureNumberZero,
    procedureNumberTooWide,
    procedureNumberClash,
    procedureMacroClash,
    versionTwice,
    versionNumberTooWide,
    programNumberTooWide,
    voidReturnSize,
    inputSizeIsReturn,
    sizeVariableNotArgument,
    arrayResult,
    voidArgument,
    forkAndThread,
    serverPortRange,
    unknownTransport,
    // Names of the generated files.
    namedLikeLibrary,
    namedLikeLibraryTag,
    namedLikeLibraryMacro,
    namedByKeyword,
    namedAlike,
};

// One hole of a message text, "$name" in the text.
struct faultHole {
    const char* name;
    std::string value;
};

// Writes "Error: ", the place (when known) and the fault's text with its
// holes filled to the error stream, and counts one generation error.
void refuse(const sourceLocation& where, fault kind, std::initializer_list<faultHole> holes = {});

// The same with "Warning: ", not counted.
void warn(const sourceLocation& where, fault kind, std::initializer_list<faultHole> holes = {});

// The line that ends the faults of one version: the count of its errors.
void reportFaultCount(int count);

#endif

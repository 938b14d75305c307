// The checks of a version, run over the model before any file of the run
// is opened: procedure and version numbers, the program number, the
// properties the generated server and clients rely on, what C can declare
// and XDR can code, and the names of the generated files. Each fault is
// refused once, at its place in the interface file, through the fault table
// (diagnostics/fault_table.h); the generators then only write.
#ifndef VELORIN_GENERATE_VERSION_CHECK_H
#define VELORIN_GENERATE_VERSION_CHECK_H

class rpcProgram;
class rpcVersion;

// Checks every version of the program, then warns about the tags the
// interface named, never defined and no version needs. When a fault was
// refused, writes the count line and gives 0: no file may be written.
// Otherwise gives 1.
int checkProgram(rpcProgram* program);

// Numbers the procedures of the version and checks it, with the program it
// belongs to and the types it reaches that no earlier version reached. A
// version is checked once per run; later calls give the first answer: 1
// when nothing was refused.
int checkVersion(rpcVersion* version);

// Gives numbers to the procedures that have none (negative number), counting
// on from the highest one, and applies the VERSION property; refuses
// repeated numbers, an explicit 0, a number wider than 32 bits and procedure
// names that differ only in letter case.
void numberProcedures(rpcVersion* version);

// Forgets the versions and types checked so far, as at the start of a run.
void resetVersionChecks();

#endif

/*
 * Empties the shared type tables, tag and class stacks and program record, so a later parse starts
 * with nothing declared.
 */
#include "model/model_state.h"

#include "model/rpc_program.h"
#include "model/type.h"
#include "model/type_table.h"

void resetModelState()
{
    declaredTypes = typeTable();
    declaredEnumerations.clear();
    undefinedTags.clear();
    while (tagScopes.pop()) { }
    while (classStack.pop()) { }
    currentProgram = nullptr;
    programName.clear();
}

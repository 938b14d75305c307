#include "generate/version_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostics/error_report.h"
#include "diagnostics/fault_table.h"
#include "generate/codegen_support.h"
#include "generate/name_check.h"
#include "model/codes.h"
#include "model/expression.h"
#include "model/property.h"
#include "model/rpc_program.h"
#include "model/symbol.h"
#include "model/type.h"
#include "model/type_table.h"

namespace {

// The largest number the 32 bits of a call's program, version or procedure
// number, or of an XDR count, can carry.
constexpr std::int64_t widest32 = 0xFFFFFFFF;

// What this run has checked: versions with their answer, and the program,
// the types and the enumerations, which are checked with the first version
// that reaches them, so that each of their faults is refused once.
std::unordered_map<const rpcVersion*, int> checkedVersions;
std::vector<const rpcVersion*> versionsInOrder;
std::unordered_set<const void*> checkedOnce;

// 1 the first time `object` is asked about in this run.
int firstTime(const void* object) { return checkedOnce.insert(object).second ? 1 : 0; }

// ---------------------------------------------------------------- numbers

void checkProcedureNumbers(rpcVersion* version)
{
    const procedureList* procedures = version->procedures();
    const int count = procedures ? procedures->count() : 0;
    const rpcProgram* program = version->program();
    std::unordered_map<std::int64_t, int> firstWithNumber;
    std::unordered_map<std::string, int> firstWithMacro;
    for (int i = 0; i < count; ++i) {
        rpcProcedure* procedure = procedures->at(i);
        const sourceLocation& where = procedure->location();
        const std::string macro = procedure->upperName();
        if (macro == version->upperName() || (program && macro == program->upperName()))
            refuse(where, fault::procedureMacroOfOwner,
                   {{"procedure", procedure->name()},
                    {"macro", macro},
                    {"owner", macro == version->upperName() ? "version" : "program"}});
        if (procedure->number() == 0)
            refuse(where, fault::procedureNumberZero, {{"procedure", procedure->name()}});
        if (procedure->number() > widest32)
            refuse(where, fault::procedureNumberTooWide,
                   {{"procedure", procedure->name()},
                    {"number", std::to_string(procedure->number())}});
        // Each procedure is compared with the first one of its number and
        // of its macro: a third of one number is refused once, not twice.
        auto number = firstWithNumber.emplace(procedure->number(), i);
        if (!number.second)
            refuse(where, fault::procedureNumberClash,
                   {{"procedure", procedure->name()},
                    {"number", std::to_string(procedure->number())},
                    {"other", procedures->at(number.first->second)->name()},
                    {"version", std::to_string(version->number())}});
        auto upper = firstWithMacro.emplace(macro, i);
        if (!upper.second)
            refuse(where, fault::procedureMacroClash,
                   {{"procedure", procedure->name()},
                    {"other", procedures->at(upper.first->second)->name()},
                    {"macro", macro}});
    }
}

// The place of a property the version reads (its own, else the program's),
// else the version's own place.
sourceLocation placeOfProperty(const rpcVersion* version, const char* name)
{
    const property* found = property::findRecord(version->properties(), name);
    if (!found && version->program())
        found = property::findRecord(version->program()->properties(), name);
    return found && found->location().line > 0 ? found->location() : version->location();
}

void checkVersionNumber(const rpcVersion* version)
{
    const rpcProgram* program = version->program();
    const std::string programName = program ? program->name() : std::string();
    if (version->number() < 0 || version->number() > widest32)
        refuse(placeOfProperty(version, "VERSION"), fault::versionNumberTooWide,
               {{"version", std::to_string(version->number())}, {"program", programName}});
    for (const rpcVersion* earlier : versionsInOrder)
        if (earlier != version && earlier->program() == program &&
            earlier->number() == version->number()) {
            refuse(placeOfProperty(version, "VERSION"), fault::versionTwice,
                   {{"version", std::to_string(version->number())}, {"program", programName}});
            break;
        }
}

void checkProgramNumber(const rpcProgram* program)
{
    if (!program || !firstTime(program))
        return;
    if (program->number() < 0 || program->number() > widest32)
        refuse(program->location(), fault::programNumberTooWide,
               {{"program", program->name()}, {"number", std::to_string(program->number())}});
}

// ---------------------------------------------------------------- properties

// The transports the generated server registers and the bind functions
// use; the server of any other text would register none and end at once.
void checkTransport(const rpcVersion* version)
{
    const std::string transport = version->transport();
    if (transport != "tcp" && transport != "udp" && transport != "tcp_and_udp")
        refuse(placeOfProperty(version, "TRANSPORT_PROTOCOL"), fault::unknownTransport,
               {{"transport", transport}});
}

// A port written as a number must be one; a name is left to the C code,
// where a macro of the "%" text may give it.
void checkServerPort(const rpcVersion* version)
{
    const property* found = property::findRecord(version->properties(), "SERVER_PORT");
    if (!found && version->program())
        found = property::findRecord(version->program()->properties(), "SERVER_PORT");
    const liteExp* literal = found ? dynamic_cast<const liteExp*>(found->value()) : nullptr;
    if (!literal || literal->kind != LITERAL_INTEGER)
        return;
    if (literal->value < 1 || literal->value > 65535)
        refuse(placeOfProperty(version, "SERVER_PORT"), fault::serverPortRange,
               {{"port", std::to_string(literal->value)}});
}

int isSet(const rpcProcedure* procedure, const char* flag)
{
    return procedure->propertyValue(flag) == "true" ? 1 : 0;
}

// ---------------------------------------------------------------- declarators

// The value of a bound made of integer literals and arithmetic, kept within
// a range wide enough to tell a 32-bit count from a wider one; 0 when the
// expression is not of that kind.
int boundValue(const expression* e, __int128& value)
{
    constexpr __int128 limit = static_cast<__int128>(1) << 80;
    auto clamp = [&](__int128 v) { return std::max(-limit, std::min(limit, v)); };
    if (const liteExp* literal = dynamic_cast<const liteExp*>(e)) {
        if (literal->kind != LITERAL_INTEGER)
            return 0;
        value = literal->value;
        return 1;
    }
    if (const unaryExp* unary = dynamic_cast<const unaryExp*>(e)) {
        __int128 operand = 0;
        if (!boundValue(unary->operand, operand))
            return 0;
        if (unary->op == '-')
            value = -operand;
        else if (unary->op == '+')
            value = operand;
        else
            return 0;
        return 1;
    }
    if (const binaryExp* binary = dynamic_cast<const binaryExp*>(e)) {
        __int128 left = 0, right = 0;
        if (!boundValue(binary->left, left) || !boundValue(binary->right, right))
            return 0;
        switch (binary->op) {
        case '+':
            value = clamp(left + right);
            return 1;
        case '-':
            value = clamp(left - right);
            return 1;
        case '*': {
            const __int128 a = left < 0 ? -left : left;
            const __int128 b = right < 0 ? -right : right;
            const int negative = (left < 0) != (right < 0);
            value = b != 0 && a > limit / b ? (negative ? -limit : limit) : left * right;
            return 1;
        }
        case OP_LSHIFT:
            if (right < 0)
                return 0;
            if (left == 0 || right <= 40)
                value =
                    clamp(left * (static_cast<__int128>(1) << static_cast<int>(left ? right : 0)));
            else
                value = left < 0 ? -limit : limit;
            return 1;
        default:
            return 0;
        }
    }
    return 0;
}

// A declarator C or XDR cannot take: a variable-length array bounded by its
// own data, a fixed array without a constant bound or with a bound wider
// than an XDR count, a fixed array of void.
void refuseUndeclarableArray(const Type* t, const std::string& name, const sourceLocation& where)
{
    const arrayType* array = dynamic_cast<const arrayType*>(t);
    if (!array)
        return;
    const sourceLocation place = array->declarationLine() > 0 ? array->location() : where;
    if (array->variable) {
        // The bound sizes storage before the data is there: a bound read
        // from the array itself would be measured over no data at all.
        if (readsOwnData(array->maxsize ? array->maxsize : array->size))
            refuse(place, fault::arrayBoundedByOwnData, {{"array", name}});
        return;
    }
    if (!array->maxsize) {
        refuse(place, fault::fixedArrayWithoutBound, {{"array", name}});
        return;
    }
    if (!array->maxsize->isConstant()) {
        refuse(place, fault::boundNotConstant, {{"array", name}});
        return;
    }
    __int128 bound = 0;
    if (boundValue(array->maxsize, bound) && bound > widest32)
        refuse(place, fault::boundTooWide,
               {{"array", name}, {"bound", array->maxsize->codeText("")}});
    if (array->eleType && array->eleType->isVoid())
        refuse(place, fault::arrayOfVoid);
}

// ---------------------------------------------------------------- types

std::string describeRecord(const Type* t)
{
    const classType* record = dynamic_cast<const classType*>(t);
    return record ? recordDescription(record) : "a discriminated union";
}

// The members of a struct or union, the arms of a discriminated union.
const symbolSet* partsOf(const Type* t)
{
    if (const classType* record = dynamic_cast<const classType*>(t))
        return &record->members;
    if (const unionType* u = dynamic_cast<const unionType*>(t))
        return &u->arms;
    return nullptr;
}

// The struct or union a member of type `t` holds by value, through
// typedefs and fixed arrays; null when it holds none, or one through a
// pointer or a variable-length array.
const Type* heldByValue(Type* t)
{
    Type* held = t ? t->resolve() : nullptr;
    while (held && held->kind() == KIND_ARRAY && !static_cast<arrayType*>(held)->variable) {
        Type* element = static_cast<arrayType*>(held)->eleType;
        held = element ? element->resolve() : nullptr;
    }
    return partsOf(held) ? held : nullptr;
}

// Finds the structs and unions that hold themselves by value, directly or
// through others: C cannot declare them, as their size would be infinite.
// Each cycle is refused once, at the member that closes it.
class holdingCheck {
public:
    // Types checked by an earlier version count as done.
    void markDone(const Type* t) { state_[t] = done; }

    void visit(const Type* t)
    {
        if (state_[t] != unseen)
            return;
        state_[t] = onPath;
        path_.push_back(t);
        symbolSet::cursor walk = symbolSet::begin(partsOf(t));
        while (Symbol* part = walk.next()) {
            const Type* held = heldByValue(part->type());
            if (!held)
                continue;
            members_.push_back(part->name());
            if (state_[held] == onPath)
                refuseCycle(held, part);
            else
                visit(held);
            members_.pop_back();
        }
        path_.pop_back();
        state_[t] = done;
    }

private:
    enum { unseen = 0, onPath, done };

    void refuseCycle(const Type* held, const Symbol* closing)
    {
        const size_t start = std::find(path_.begin(), path_.end(), held) - path_.begin();
        std::string through;
        for (size_t i = start; i < members_.size(); ++i)
            through += (through.empty() ? "member " : ".") + members_[i];
        refuse(closing->location(), fault::holdsItself,
               {{"owner", describeRecord(held)}, {"path", through}});
    }

    std::unordered_map<const Type*, int> state_;
    std::vector<const Type*> path_;
    std::vector<std::string> members_;
};

void checkMembers(const classType* record)
{
    symbolSet::cursor walk = symbolSet::begin(&record->members);
    while (Symbol* member = walk.next()) {
        refuseUncodableMember(record, member);
        refuseUndeclarableArray(member->type(), member->name(), member->location());
        if (const unionType* u = dynamic_cast<const unionType*>(member->type())) {
            symbolSet::cursor arms = symbolSet::begin(&u->arms);
            while (Symbol* arm = arms.next())
                refuseUndeclarableArray(arm->type(), arm->name(), arm->location());
        }
    }
}

// The structs and unions without any name that stand directly as the type
// of a member or an arm: they are declared and coded where they stand.
std::unordered_set<const Type*> unnamedInPlace(const typeList& types)
{
    std::unordered_set<const Type*> inPlace;
    typeList::cursor walk = typeList::begin(&types);
    while (Type* t = walk.next()) {
        symbolSet::cursor parts = symbolSet::begin(partsOf(t));
        while (Symbol* part = parts.next()) {
            if (unnamedClass(part->type()))
                inPlace.insert(part->type());
            symbolSet::cursor arms = symbolSet::begin(
                dynamic_cast<const unionType*>(part->type()) ? partsOf(part->type()) : nullptr);
            while (Symbol* arm = arms.next())
                if (unnamedClass(arm->type()))
                    inPlace.insert(arm->type());
        }
    }
    return inPlace;
}

void checkTypes(const typeList& types, const rpcVersion* version)
{
    for (const Type* ambiguous : types.ambiguous())
        refuse(ambiguous->declarationLine() > 0 ? ambiguous->location() : version->location(),
               fault::typeStandsForTwo, {{"type", ambiguous->name()}});

    const std::unordered_set<const Type*> inPlace = unnamedInPlace(types);
    holdingCheck holding;
    std::vector<const Type*> fresh;
    typeList::cursor walk = typeList::begin(&types);
    while (Type* t = walk.next()) {
        if (firstTime(t))
            fresh.push_back(t);
        else
            holding.markDone(t);
    }
    for (const Type* t : fresh) {
        if (const classType* record = dynamic_cast<const classType*>(t)) {
            if (record->isArgRecord())
                continue;
            if (record->isIncomplete()) {
                refuse(record->location(), fault::undefinedTag, {{"tag", record->nameField()}});
                continue;
            }
            if (unnamedClass(record) && !inPlace.count(record))
                refuse(record->location(), fault::unnamedRecord,
                       {{"owner", describeRecord(record)}});
            checkMembers(record);
            holding.visit(record);
            continue;
        }
        if (const typedefType* alias = dynamic_cast<const typedefType*>(t)) {
            refuseUnboundedArray(alias->aliased(), alias->name(), "typedef " + alias->name(),
                                 alias->location());
            refuseUndeclarableArray(alias->aliased(), alias->name(), alias->location());
        }
    }
}

void checkEnumerations()
{
    if (!firstTime(&declaredEnumerations))
        return;
    std::unordered_set<std::string> names;
    for (const enumeration* e : declaredEnumerations)
        for (const enumeration::constant& c : e->constants) {
            if (!names.insert(c.name).second)
                refuse(c.location, fault::enumConstantTwice, {{"constant", c.name}});
            if (!c.value.empty() && c.value[0] == '"')
                refuse(c.location, fault::enumConstantString, {{"constant", c.name}});
        }
}

// ---------------------------------------------------------------- procedures

void checkProcedure(rpcProcedure* procedure)
{
    procedure->checkArguments();
    if (isSet(procedure, "FORK_ON_CALL") && isSet(procedure, "THREAD_ON_CALL"))
        refuse(procedure->location(), fault::forkAndThread, {{"procedure", procedure->name()}});
    const std::string owner = "procedure " + procedure->name();
    symbolSet::cursor walk = symbolSet::begin(procedure->arguments);
    while (Symbol* argument = walk.next()) {
        refuseUnboundedArray(argument->type(), argument->name(), owner, argument->location());
        refuseUndeclarableArray(argument->type(), argument->name(), argument->location());
    }
    refuseUndeclarableArray(procedure->returnType(), procedure->name(), procedure->location());
    // The records the names below are checked with.
    procedure->makeArgRecords();
}

int runVersionChecks(rpcVersion* version)
{
    const int before = errorCount.generation;
    numberProcedures(version);
    checkVersionNumber(version);
    versionsInOrder.push_back(version);
    checkProgramNumber(version->program());
    checkTransport(version);
    checkServerPort(version);
    checkEnumerations();

    procedureList::cursor walk = procedureList::begin(version->procedures());
    while (rpcProcedure* procedure = walk.next())
        checkProcedure(procedure);

    typeList types;
    version->collectTypes(types);
    checkTypes(types, version);
    checkGeneratedNames(version, types);
    return errorCount.generation == before ? 1 : 0;
}

}  // namespace

void numberProcedures(rpcVersion* version)
{
    const procedureList* procedures = version->procedures();
    const int count = procedures ? procedures->count() : 0;
    // Numbers too wide for a call (refused below) are passed over, so that
    // counting on from the highest one cannot overflow.
    std::int64_t highest = 0;
    for (int i = 0; i < count; ++i) {
        const std::int64_t number = procedures->at(i)->number();
        if (number <= widest32)
            highest = std::max(highest, number);
    }
    std::int64_t nextNumber = highest + 1;
    for (int i = 0; i < count; ++i)
        if (procedures->at(i)->number() < 0)
            procedures->at(i)->setNumber(nextNumber++);

    const std::string versionText = version->propertyValue("VERSION");
    if (!versionText.empty())
        version->setNumber(std::atoi(versionText.c_str()));

    checkProcedureNumbers(version);
}

int checkVersion(rpcVersion* version)
{
    auto found = checkedVersions.find(version);
    if (found != checkedVersions.end())
        return found->second;
    const int clean = runVersionChecks(version);
    checkedVersions.emplace(version, clean);
    return clean;
}

int checkProgram(rpcProgram* program)
{
    versionList::cursor versions = versionList::begin(program ? program->versions() : nullptr);
    while (rpcVersion* version = versions.next())
        checkVersion(version);
    for (const classType* tag : undefinedTags)
        if (firstTime(tag))
            warn(tag->location(), fault::undefinedTag, {{"tag", tag->nameField()}});
    if (errorCount.generation == 0)
        return 1;
    reportFaultCount(errorCount.generation);
    errorCount.generation = 0;
    return 0;
}

void resetVersionChecks()
{
    checkedVersions.clear();
    versionsInOrder.clear();
    checkedOnce.clear();
}

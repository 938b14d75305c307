/*
 * Looks up each fault's message template in one table, fills its "$name" holes from the caller's
 * list and writes the result to the error stream behind an "Error: " or "Warning: " prefix and,
 * when known, the place. refuse counts a generation error before it writes, and compile_flow's
 * reportGeneration reads that count after each version. warn writes the same way but counts
 * nothing. reportFaultCount writes a closing line of its own.
 */
#include "diagnostics/fault_table.h"

#include <cctype>
#include <iostream>

#include "diagnostics/error_report.h"

namespace {

// Pairs a fault kind with its template; textOf scans the whole table, so the order of the entries
// does not matter to lookup.
struct faultText {
    fault kind;
    const char* text;
};

// Every text begins where "Error: <file>(<line>) " ends; most begin with a
// blank of their own.
const faultText faultTexts[] = {
    {fault::attributeRedefined, " $attribute redefined for array!\n"},
    {fault::unknownAttribute, " unkonwn array modifier $attribute\n"},
    {fault::variableArrayTooDeep,
     " variable length array is not allowed at indircetion level >= 2.\n"},
    {fault::arrayBoundedByOwnData,
     " array $array is bounded by its own data: give it a maxsize.\n"},
    {fault::fixedArrayWithoutBound, "fixed size not specified for array $array\n"},
    {fault::boundNotConstant, " max size for array $array is not a constant expression\n"},
    {fault::boundTooWide,
     " array $array has the bound $bound, more than the 32 bits of an XDR count can carry.\n"},
    {fault::arrayOfVoid, " invalid type: array of void\n"},
    {fault::arrayWithoutBound, " array $array of $owner has neither size nor maxsize.\n"},
    {fault::typeRedefined, " type $type redefined.\n"},
    {fault::typeStandsForTwo,
     " type $type stands for two different types; give one of them a typedef of its own.\n"},
    {fault::undefinedTag, "struct or union $tag not defined\n"},
    {fault::unnamedRecord,
     " $owner without tag or typedef name is used where C must name its type: give it a tag.\n"},
    {fault::holdsItself,
     " $owner holds itself by value through $path: C cannot declare it; hold it through a"
     " pointer.\n"},
    {fault::voidMember,
     " member $member of $owner is void: leave it out, it has nothing to send.\n"},
    {fault::discriminantNotBefore,
     " discriminant $discriminant of $union is not a member declared before the union.\n"},
    {fault::voidArm,
     " arm $arm in $union is void: leave case $label out, a discriminant that no arm matches"
     " travels alone.\n"},
    {fault::stringCaseLabel, " case label $label of arm $arm in $union is a string.\n"},
    {fault::repeatedCaseLabel,
     " case label $label of arm $arm in $union repeats the label of arm $other.\n"},
    {fault::enumConstantTwice, " enumeration constant $constant is defined twice.\n"},
    {fault::enumConstantString, " enumeration constant $constant has a string as its value.\n"},
    {fault::procedureMacroOfOwner,
     " procedure $procedure would have the number macro $macro of its $owner.\n"},
    {fault::procedureNumberZero,
     " procedure $procedure has the number 0, which belongs to the null procedure.\n"},
    {fault::procedureNumberTooWide,
     " procedure $procedure has the number $number, more than the 32 bits of a call can"
     " carry.\n"},
    {fault::procedureNumberClash,
     " procedure $procedure has the number $number of procedure $other in version $version.\n"},
    {fault::procedureMacroClash,
     " procedures $other and $procedure differ only in letter case: both would be number macro"
     " $macro.\n"},
    {fault::versionTwice,
     " version $version of program $program is defined twice; its files would replace those of"
     " the first one.\n"},
    {fault::versionNumberTooWide,
     " version $version of program $program: a version number is 32 bits on the wire, from 0 to"
     " 4294967295.\n"},
    {fault::programNumberTooWide,
     " program $program has the number $number: a program number is 32 bits on the wire, from 0"
     " to 4294967295.\n"},
    {fault::voidReturnSize, " size of argument $argument was specified as void (return).\n"},
    {fault::inputSizeIsReturn,
     " input size of argument $argument was specified as the return value.\n"},
    {fault::sizeVariableNotArgument,
     " size variable $variable of $argument for $procedure() is not an argument.\n"},
    {fault::arrayResult,
     " procedure $procedure returns the fixed array $type: return it through a pointer ($type*)"
     " or a struct that holds it.\n"},
    {fault::voidArgument,
     " argument $argument of $procedure() is void: leave it out, a procedure without arguments"
     " is written $procedure().\n"},
    {fault::forkAndThread,
     "funtion $procedure, only one of FORK_ON_CALL and THREAD_ON_CALL can be set\n"},
    {fault::serverPortRange, " SERVER_PORT $port is not a port: give a number from 1 to 65535.\n"},
    {fault::unknownTransport,
     " TRANSPORT_PROTOCOL $transport is neither tcp, udp nor tcp_and_udp.\n"},
    {fault::namedLikeLibrary, " $owner is named like $name of the C library, POSIX or ONC RPC.\n"},
    {fault::namedLikeLibraryTag,
     " $owner is named like the tag $name of the C library, POSIX or ONC RPC.\n"},
    {fault::namedLikeLibraryMacro,
     " $owner is named like the macro $name of the C library, POSIX or ONC RPC.\n"},
    {fault::namedByKeyword, " $owner is named by the $language keyword $name.\n"},
    {fault::namedAlike, " $owner and $other are both named $name.\n"},
};

// Linear scan in which the first entry of a kind wins.
const char* textOf(fault kind)
{
    for (const faultText& entry : faultTexts)
        if (entry.kind == kind)
            return entry.text;
    // A kind with no entry gives just a line break, so the message is the prefix and place alone.
    return "\n";
}

// The text with every "$name" replaced by the value of its hole.
std::string filled(const char* text, std::initializer_list<faultHole> holes)
{
    // Copied into a std::string so that find, substr and append can work on positions.
    const std::string shape = text;
    std::string result;
    size_t at = 0;
    while (at < shape.size()) {
        // Text between holes, and after the last one, is copied unchanged.
        const size_t hole = shape.find('$', at);
        if (hole == std::string::npos)
            break;
        // A hole's name runs over letters and underscores only, so in "($type*)" the name is
        // "type" and "*)" stays in the text; a digit also ends a name, and a "$" followed by none
        // of these has an empty name.
        size_t end = hole + 1;
        while (end < shape.size() &&
               (std::isalpha(static_cast<unsigned char>(shape[end])) || shape[end] == '_'))
            ++end;
        // For " type $type redefined.\n" with the hole {"type", "T"}: the '$' is at 6 and end
        // stops at 11, so " type " is copied, then "T", then " redefined.\n", which gives " type T
        // redefined.\n".
        result.append(shape, at, hole - at);
        const std::string name = shape.substr(hole + 1, end - hole - 1);
        // A name that no hole matches is replaced by nothing; a name that several holes match gets
        // each of their values in turn.
        for (const faultHole& h : holes)
            if (name == h.name)
                result += h.value;
        at = end;
    }
    result.append(shape, at, std::string::npos);
    return result;
}

void write(const char* prefix, const sourceLocation& where, fault kind,
           std::initializer_list<faultHole> holes)
{
    std::cerr << prefix;
    if (where.line > 0)
        std::cerr << where.file << "(" << where.line << ") ";
    // Flushed so that each message is complete on the stream before anything else is written.
    std::cerr << filled(textOf(kind), holes) << std::flush;
}

}  // namespace

void refuse(const sourceLocation& where, fault kind, std::initializer_list<faultHole> holes)
{
    // The count is reset by reportGeneration once a version has been reported, so it holds the
    // errors of one version, or of the makefile, at a time.
    ++errorCount.generation;
    write("Error: ", where, kind, holes);
}

void warn(const sourceLocation& where, fault kind, std::initializer_list<faultHole> holes)
{
    write("Warning: ", where, kind, holes);
}

void reportFaultCount(int count)
{
    // The wording stays the same whatever the count, including 1.
    std::cerr << "\nError: " << count << " semantic errors have been found!\n";
}

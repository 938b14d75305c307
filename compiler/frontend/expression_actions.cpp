// Actions of the token rules (identifiers, numbers, literals), of the
// expression ladder and of the array attributes and property entries.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "frontend/diagnostics.h"
#include "frontend/list_actions.h"
#include "frontend/parser_actions.h"
#include "model/expression.h"
#include "model/property.h"
#include "model/symbol.h"

namespace {

// Depth of every composite expression built so far; a leaf has depth 1.
std::unordered_map<const expression*, int> expressionDepths;

// Anything never passed to recordDepth, such as a literal, a name reference or the shared this
// expression, falls back to depth 1.
int depthOf(const expression* e)
{
    auto found = expressionDepths.find(e);
    return found == expressionDepths.end() ? 1 : found->second;
}

expression* recordDepth(expression* e, int depth)
{
    // Keyed by the node's address; storing and returning the node lets each builder record and
    // return it in one expression.
    expressionDepths[e] = depth;
    return e;
}

}  // namespace

// After clearing, an expression built earlier counts as depth 1 if it is combined again.
void forgetExpressionDepths() { expressionDepths.clear(); }

std::string* newIdentifier(const char* text) { return new std::string(text); }

std::string* emptyMemberName()
{
    // One static string is handed to every caller, so a change made through one pointer is seen by
    // all.
    static std::string empty;
    return &empty;
}

// Example: "017" in base 8 gives 15; text with no digits gives 0.
std::int64_t readNumber(const char* text, int base) { return std::strtol(text, nullptr, base); }

expression* integerLiteral(std::int64_t value)
{
    liteExp* literal = new liteExp;
    literal->setInt(value);
    return literal;
}

expression* textLiteral(const char* text)
{
    liteExp* literal = new liteExp;
    literal->setText(text);
    return literal;
}

// The symbol keeps the scopeLevel current when the name is reduced.
expression* nameReference(std::string* name) { return new primExp(new Symbol(*name, scopeLevel)); }

// The result member lives in the result record at the top level.
expression* returnReference() { return new primExp(new Symbol(returnMemberName, 0)); }

// Returns the shared thisExpression itself; it has no recorded depth and so counts as a leaf.
expression* thisReference() { return thisExpression; }

expression* binaryExpression(expression* left, int op, expression* right)
{
    // Example: a leaf (1) and a binary node of depth 3 give 4. Past maxNestingDepth, null is
    // returned and no node is allocated.
    const int depth = 1 + std::max(depthOf(left), depthOf(right));
    return depth > maxNestingDepth ? nullptr : recordDepth(new binaryExp(left, op, right), depth);
}

expression* unaryExpression(int op, expression* operand)
{
    const int depth = 1 + depthOf(operand);
    return depth > maxNestingDepth ? nullptr : recordDepth(new unaryExp(op, operand), depth);
}

expression* conditionalExpression(expression* condition, expression* whenTrue,
                                  expression* whenFalse)
{
    const int depth = 1 + std::max({depthOf(condition), depthOf(whenTrue), depthOf(whenFalse)});
    if (depth > maxNestingDepth)
        return nullptr;
    return recordDepth(new condExp(condition, whenTrue, whenFalse), depth);
}

expression* callExpression(std::string* name, expressionList* arguments)
{
    // Starting at 0 makes a call without arguments depth 1.
    int deepest = 0;
    expressionList::cursor walk = expressionList::begin(arguments);
    // next() gives null once the arguments are exhausted, which ends the loop.
    while (expression* argument = walk.next())
        deepest = std::max(deepest, depthOf(argument));
    const int depth = 1 + deepest;
    return depth > maxNestingDepth ? nullptr : recordDepth(new funcExp(*name, arguments), depth);
}

expressionList* startArguments(expression* first) { return startList<expressionList>(first); }

expressionList* addArgument(expressionList* list, expression* next)
{
    list->add(next);
    return list;
}

property* namedProperty(std::string* name, expression* value)
{
    property* entry = new property(*name);
    entry->setValue(value);
    // The parser's current point when the entry is reduced.
    entry->setLocation(parsePoint());
    return entry;
}

property* boundAttribute(expression* bound)
{
    // Under this name, arrayType::applyAttribute treats a bare bound exactly like `maxsize =
    // bound`, so a second one in the same brackets is refused as redefined.
    property* entry = new property("maxsize");
    entry->setValue(bound);
    entry->setLocation(parsePoint());
    return entry;
}

property* appendProperty(property* head, property* next) { return property::append(head, next); }

property* appendAttribute(property* head, property* next) { return property::link(head, next); }

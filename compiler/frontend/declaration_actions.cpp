// Actions of the declarations: declarators, type specifiers, struct and
// union bodies, discriminated unions and typedefs.
#include <algorithm>
#include <iostream>
#include <vector>

#include "frontend/diagnostics.h"
#include "frontend/list_actions.h"
#include "frontend/parser_actions.h"
#include "frontend/scanner.h"
#include "model/codes.h"
#include "model/expression.h"
#include "model/symbol.h"
#include "model/type.h"
#include "model/type_table.h"

// scopeLevel and nestingDepth rise and fall together in enterClassBody and leaveClassBody;
// scopeLevel is used for tag lookup and new symbols, and nestingDepth for completing pending tags.
int scopeLevel = 0;
int nestingDepth = 0;
classType* currentClass = nullptr;

// ---------------------------------------------------------------- declarators

Symbol* newDeclarator(std::string* name)
{
    Symbol* declarator = new Symbol(*name, scopeLevel);
    declarator->setLocation(parsePoint());
    return declarator;
}

namespace {

// 1 when one more pointer or array level keeps the declarator within the
// nesting limit.
int roomForLevel(const Symbol* declarator)
{
    // When the limit is reached, addArraySuffix and applyPrefix return null instead of a
    // declarator.
    return declarator->indirectionDepth() < maxNestingDepth;
}

}  // namespace

Symbol* addArraySuffix(Symbol* declarator, property* attributes)
{
    if (!roomForLevel(declarator))
        return nullptr;
    // The array's element type stays null until attachBaseType hangs it below the declarator's
    // existing type.
    arrayType* array = new arrayType(nullptr);
    array->setLocation(parsePoint());
    array->applyAttributes(attributes);
    attachBaseType(declarator, array, 0);
    return declarator;
}

Type* pointerPrefix()
{
    refType* pointer = new refType(nullptr);
    pointer->setLocation(parsePoint());
    return pointer;
}

Type* arrayPrefix(property* attributes)
{
    arrayType* array = new arrayType(nullptr);
    array->setLocation(parsePoint());
    array->applyAttributes(attributes);
    // Only a prefix array is marked variable; a suffix array from addArraySuffix is not.
    array->markVariable();
    return array;
}

Symbol* applyPrefix(Type* prefix, Symbol* declarator)
{
    if (!roomForLevel(declarator))
        return nullptr;
    attachBaseType(declarator, prefix, 0);
    return declarator;
}

symbolSet* startDeclaratorList(Symbol* first) { return startList<symbolSet>(first); }

symbolSet* addDeclarator(symbolSet* list, Symbol* next)
{
    // A name already in the list is reported as redeclared, unlike addParameter, which ignores the
    // result of add.
    if (!list->add(next))
        reportSemanticError() << next->name() << " redeclared!\n";
    return list;
}

// ---------------------------------------------------------------- declarations with a type

Symbol* declareMember(Type* type, Symbol* declarator)
{
    attachBaseType(declarator, type, 0);
    declarator->normalizeType();
    return declarator;
}

Symbol* qualifyParameter(int qualifierCode, Symbol* declaration)
{
    declaration->markParameter();
    declaration->setQualifierCode(qualifierCode);
    return declaration;
}

Symbol* setParameterDirection(int directionCode, Symbol* parameter)
{
    parameter->setDirection(directionCode);
    return parameter;
}

symbolSet* startParameterList(Symbol* first) { return startList<symbolSet>(first); }

symbolSet* addParameter(symbolSet* list, Symbol* next)
{
    list->add(next);
    return list;
}

// ---------------------------------------------------------------- type specifiers

Type* primitiveType(int signCode, int baseCode)
{
    primType* type = new primType(baseCode, CODE_NONE);
    type->setSign(signCode);
    type->setCName();
    return type;
}

int longDoubleBaseCode()
{
    // Only a warning: no error is counted, and the type is built as double.
    std::cerr << "Warning, type long double is not supported, changed to double\n";
    return CODE_DOUBLE;
}

Type* typedefNamed(std::string* name)
{
    if (Type* declared = declaredTypes.findTypedef(*name))
        return declared;
    // After the semantic error is counted, an empty Type is returned so that the parse can go on;
    // the run still stops after the parse because of the count.
    reportSemanticError() << "type " << *name << " not defined up to this point." << std::endl;
    return new Type;
}

Type* normalizedTypedef(Type* named) { return named->normalize(0); }

namespace {

// Tags named before their bodies were read, oldest first. C's incomplete
// types: the body that comes later fills the same object.
std::vector<classType*> pendingTags;

// The tag named but not defined yet at `level` or in a body around it.
classType* pendingTag(const std::string& tag, int level)
{
    // Scans in the order the tags were named and returns the first whose recorded level is not
    // below level.
    for (classType* pending : pendingTags)
        if (pending->nameField() == tag && pending->level() >= level)
            return pending;
    return nullptr;
}

}  // namespace

// The tag is looked up whatever keyword was written. A tag not visible yet
// is a struct that a later body of that tag completes; one that stays
// without a body is reported when a version's code needs it.
Type* taggedType(std::string* tag)
{
    // A visible tag comes first, then one already pending; only when neither exists is a new
    // incomplete struct made, so repeated uses of an unknown tag share one object.
    if (scopeNode* found = tagScopes.findNode(*tag, scopeLevel))
        return found->type;
    if (classType* pending = pendingTag(*tag, scopeLevel))
        return pending;
    classType* named = new classType(*tag, scopeLevel);
    named->markIncomplete();
    named->setLocation(currentFileName, yylineno);
    pendingTags.push_back(named);
    return named;
}

// Tags still pending when this runs never received a body.
void keepUndefinedTags() { undefinedTags = pendingTags; }

// Clears every piece of parse state held here, and the scanner's, so that a second parse starts at
// level 0 with no pending tags.
void resetParseState()
{
    resetScanner();
    scopeLevel = 0;
    nestingDepth = 0;
    currentClass = nullptr;
    forgetExpressionDepths();
    pendingTags.clear();
}

Type* enumerationType() { return new primType(CODE_ENUM, CODE_NONE); }

enumeration* startEnumeration(std::string* name, expression* value)
{
    return addEnumerator(new enumeration, name, value);
}

enumeration* addEnumerator(enumeration* list, std::string* name, expression* value)
{
    // The constant starts with number and known at 0 and keeps the expression's text either way.
    enumeration::constant constant{*name, value ? value->plainText() : std::string(), 0, 0,
                                   parsePoint()};
    const liteExp* literal = dynamic_cast<const liteExp*>(value);
    if (literal && literal->kind == LITERAL_INTEGER) {
        constant.number = literal->value;
        constant.known = 1;
    } else if (!value) {
        const enumeration::constant* before =
            list->constants.empty() ? nullptr : &list->constants.back();
        constant.number = before ? before->number + 1 : 0;
        constant.known = !before || before->known;
    }
    list->constants.push_back(constant);
    return list;
}

Type* enumerationDefinition(std::string* tag, enumeration* constants)
{
    constants->tag = *tag;
    // The constants are kept in declaredEnumerations under their tag, while the returned type is a
    // plain enum that carries neither.
    declaredEnumerations.push_back(constants);
    return enumerationType();
}

// ---------------------------------------------------------------- struct and union bodies

classType* structHead(int keywordCode, std::string* tag)
{
    classType* body = nullptr;
    // A non-empty tag named earlier gets its body filled into that same object, so types that
    // already refer to it see the members; it then leaves the pending list. An empty tag always
    // gets a new object.
    if (!tag->empty() && (body = pendingTag(*tag, nestingDepth))) {
        body->completeAt(nestingDepth);
        pendingTags.erase(std::find(pendingTags.begin(), pendingTags.end(), body));
    } else {
        body = new classType(*tag, nestingDepth);
    }
    body->setKeyword(keywordCode);
    // Where the body starts: named by the message of a body without any name.
    body->setLocation(currentFileName, yylineno);
    return body;
}

// Must be paired with leaveClassBody, which undoes the two counters and the class stack, so that
// the levels and currentClass stay in step with the nesting of bodies.
void enterClassBody(classType* body)
{
    ++scopeLevel;
    ++nestingDepth;
    currentClass = body;
    classStack.push(body);
    tagScopes.push(body);
}

classType* leaveClassBody(classType* body)
{
    --scopeLevel;
    --nestingDepth;
    classStack.pop();
    // currentClass becomes the enclosing body on the class stack.
    currentClass = static_cast<classType*>(classStack.top());
    // The body is registered as a declared type only when it is closed, after all of its members
    // have been added.
    declaredTypes.add(body);
    return body;
}

void addMemberDeclarators(Type* type, symbolSet* declarators)
{
    declarators->attachBaseType(type);
    declarators->normalizeTypes();
    // addMembers returns the number of members it refused; any number of refusals gives one error
    // naming the class.
    if (currentClass->addMembers(declarators) > 0)
        reportSemanticError() << " one or more members redeclared for class  "
                              << currentClass->name() << std::endl;
}

// A switch member whose name is already a member is left out silently;
// unnamed switch members are all kept.
void addSwitchMember(Symbol* member) { currentClass->addMember(member); }

// ---------------------------------------------------------------- discriminated unions

struct armList {
    // Arms in their order of declaration.
    symbolSet* arms;
    // The number of arms the symbolSet refused while the list was being built.
    int refused;
};

Symbol* caseArm(expression* caseValue, Symbol* declaration)
{
    declaration->setCaseValue(caseValue);
    return declaration;
}

armList* startArms(Symbol* first)
{
    armList* list = new armList{new symbolSet, 0};
    list->arms->add(first);
    return list;
}

armList* addArm(armList* list, Symbol* next)
{
    if (!list->arms->add(next))
        ++list->refused;
    return list;
}

Symbol* switchUnion(expression* discriminant, armList* arms, std::string* memberName)
{
    unionType* type = new unionType(scopeLevel);
    type->setSwitch(discriminant);
    // Refusals from building the list and from addArms are summed so that one error covers them
    // all.
    int refused = arms->refused + type->addArms(arms->arms);
    if (refused > 0)
        reportSemanticError() << " one or more members redeclared for union within  "
                              << currentClass->name() << std::endl;
    // The union is carried by a member symbol at level 0 with the given name; its place is where
    // the parse is at that moment.
    Symbol* member = new Symbol(*memberName, 0);
    member->setLocation(parsePoint());
    attachBaseType(member, type, 0);
    return member;
}

// ---------------------------------------------------------------- typedefs

void declareTypedef(Type* type, Symbol* declarator)
{
    const std::string name = declarator->name();
    // The warning is written before the type is attached, at the parse point.
    warnTypedefName(name);
    attachBaseType(declarator, type, 0);
    // The alias points at the declarator's full type, pointer and array levels included, and takes
    // the declarator's place for its messages.
    typedefType* alias = new typedefType(nullptr);
    alias->setName(name);
    alias->setLocation(declarator->location());
    alias->setAliased(declarator->type());
    declaredTypes.add(alias);
}

// Model queries of the type classes: levels, elements, names, C type texts,
// normalisation and type collection. The code-generation operations are in
// generate/.
#include "model/type.h"

#include <iostream>

#include "diagnostics/fault_table.h"
#include "model/expression.h"
#include "model/token_table.h"
#include "model/type_table.h"

// Every enumeration declared so far, in declaration order; findEnumerationConstant searches it and
// resetModelState empties it.
std::vector<enumeration*> declaredEnumerations;
std::vector<classType*> undefinedTags;

// Scans the enumerations in declaration order, then each one's constants, and answers with the
// first constant of that name, so a name also used by a later enumeration is never reached; null
// when none holds it.
const enumeration::constant* findEnumerationConstant(const std::string& name)
{
    for (const enumeration* e : declaredEnumerations)
        for (const enumeration::constant& c : e->constants)
            if (c.name == name)
                return &c;
    return nullptr;
}

// ---------------------------------------------------------------- Type

Type::Type() = default;

Type::Type(int kind, const std::string& name) : kind_(kind), name_(name) { }

int Type::indirectionDepth() const { return 0; }

// Only pointer and array levels take an element; every other type writes the error and keeps no
// element.
void Type::addElementType(Type*)
{
    std::cerr << "Error: adding type"
              << " to non reference type\n";
}

// A plain type contributes only itself and passes on what typeList::add reports.
int Type::collectTypes(typeList& list) { return list.add(this); }

// Defaults for types that are no array: not a fixed array and not pointer-like, while resolve and
// normalize keep the type as it is.
int Type::isNotFixedArray() const { return 1; }
int Type::isPointerLike() const { return 0; }
int Type::isFixedArray() const { return 0; }
Type* Type::resolve() { return this; }
Type* Type::normalize(int) { return this; }
std::string Type::name() const { return name_; }
std::string Type::tagName() const { return name_; }
std::string Type::cTypeText() const { return name_; }
std::string Type::cPointerText() const { return cTypeText() + "*"; }
int Type::isVoid() const { return 0; }
int Type::isByte() const { return 0; }
int Type::isChar() const { return 0; }

void Type::print(std::ostream& out) const { out << name_; }
void Type::dump(std::ostream& out) const { out << name_; }

// Same non-empty name and same typedef-ness: a typedef foo against a struct foo gives 0, two
// struct foo give 1, and an unnamed or null type never clashes.
int Type::clashesWith(const Type* registered) const
{
    if (!registered || name_.empty() || name_ != registered->name_)
        return 0;
    const bool thisIsTypedef = kind_ == KIND_TYPEDEF;
    const bool registeredIsTypedef = registered->kind_ == KIND_TYPEDEF;
    return thisIsTypedef == registeredIsTypedef ? 1 : 0;
}

void Type::printLocation(std::ostream& out) const
{
    out << declarationFile_ << ":" << declarationLine_ << " ";
}

std::string Type::xdrPrototype() const { return "bool_t " + xdrSignature(); }

// ---------------------------------------------------------------- primType

primType::primType(int baseCode, int signCode) : Type(KIND_PRIMITIVE, "")
{
    // The codes are stored before setCName runs, since the name is derived from them.
    baseCode_ = baseCode;
    signCode_ = signCode;
    setCName();
}

// Only int, char, long and short have unsigned names (CODE_LONG with CODE_UNSIGNED gives
// "u_long"); float and double ignore the sign, and CODE_NONE counts as void.
void primType::setCName()
{
    const bool isUnsigned = signCode_ == CODE_UNSIGNED;
    switch (baseCode_) {
    case CODE_INT:
        name_ = isUnsigned ? "u_int" : "int";
        break;
    case CODE_CHAR:
        name_ = isUnsigned ? "u_char" : "char";
        break;
    case CODE_LONG:
        name_ = isUnsigned ? "u_long" : "long";
        break;
    case CODE_SHORT:
        name_ = isUnsigned ? "u_short" : "short";
        break;
    case CODE_FLOAT:
        name_ = "float";
        break;
    case CODE_DOUBLE:
        name_ = "double";
        break;
    case CODE_VOID:
    case CODE_NONE:
        name_ = "void";
        break;
    default:
        name_ = "";
        break;  // enumerations
    }
}

int primType::isVoid() const { return name_ == "void"; }
int primType::isChar() const { return name_ == "char"; }
int primType::collectTypes(typeList&) { return 0; }

// ---------------------------------------------------------------- typedefType

typedefType::typedefType(Type* aliased) : Type(KIND_TYPEDEF, ""), aliased_(aliased) { }

// final_ caches the end of the chain below this typedef; a new alias may end elsewhere, so the
// cache is dropped.
void typedefType::setAliased(Type* t)
{
    aliased_ = t;
    final_ = nullptr;
    if (t && t->kind() == KIND_CLASS) {
        // An anonymous struct named by a typedef answers with the typedef's name.
        // Only classType has kind KIND_CLASS besides unionType, which has no
        // typedef name of its own.
        if (classType* named = dynamic_cast<classType*>(t))
            named->setTypedefName(name());
    }
}

// The aliased type's types come first and the typedef itself last, so what a typedef names
// precedes it in the list.
int typedefType::collectTypes(typeList& list)
{
    int added = aliased_ ? aliased_->collectTypes(list) : 0;
    return added + list.add(this);
}

Type* typedefType::finalOfChain() const
{
    if (final_)
        return final_;
    // Walk down to a type that is no typedef, or to a typedef that knows its
    // end already, without recursion: a chain may be tens of thousands long.
    Type* end = aliased_;
    while (end && end->kind() == KIND_TYPEDEF) {
        const typedefType* below = static_cast<const typedefType*>(end);
        // A lower typedef that already knows its end lets the walk skip the rest of its chain.
        end = below->final_ ? below->final_ : below->aliased_;
    }
    // A chain that ends without a type is not remembered: its last typedef
    // may still be given one.
    if (!end)
        return nullptr;
    // Stores the end in this typedef and each one below it until one already has an end; for A
    // aliasing B aliasing int, asking A sets both to int.
    for (const typedefType* t = this; t && !t->final_;
         t = t->aliased_ && t->aliased_->kind() == KIND_TYPEDEF
                 ? static_cast<const typedefType*>(t->aliased_)
                 : nullptr)
        t->final_ = end;
    return end;
}

// These three answer for the end of the chain; a chain that ends without a type gives 0.
int typedefType::isNotFixedArray() const
{
    const Type* end = finalOfChain();
    return end ? end->isNotFixedArray() : 0;
}

int typedefType::isPointerLike() const
{
    const Type* end = finalOfChain();
    return end ? end->isPointerLike() : 0;
}

int typedefType::isFixedArray() const
{
    const Type* end = finalOfChain();
    return end ? end->isFixedArray() : 0;
}

Type* typedefType::resolve() { return finalOfChain(); }
int typedefType::isByte() const { return name_ == "byte"; }

// Only an alias of two or more levels is rewritten (typedef int **pp has depth 2), normalised from
// level 0, with a warning on the standard output.
Type* typedefType::normalize(int)
{
    if (aliased_ && aliased_->indirectionDepth() > 1) {
        std::cout << "Warning: TYPEDEF " << name() << " will be redefined.\n";
        aliased_ = aliased_->normalize(0);
    }
    return this;
}

// ------------------------------------------------- pointer and array levels

namespace {

// Gives the element of a pointer or array level an object of its own when
// it has more than one level itself: an inserted typedef, named by the
// element's tag name, that aliases the normalised element.
Type* insertLevelTypedef(Type* element, int level)
{
    // The element is normalised one level deeper, so each further level gets its own typedef; an
    // element int* gives a typedef named "_p2int".
    typedefType* inserted = new typedefType(nullptr);
    inserted->markInserted();
    inserted->setLocation(element->location());
    inserted->setAliased(element->normalize(level + 1));
    inserted->setName(element->tagName());
    return inserted;
}

}  // namespace

int isLevel(const Type* t) { return t->kind() == KIND_POINTER || t->kind() == KIND_ARRAY; }

// Null for any type that is no level; t itself must not be null.
Type* elementOf(const Type* t)
{
    if (t->kind() == KIND_POINTER)
        return static_cast<const refType*>(t)->eleType;
    if (t->kind() == KIND_ARRAY)
        return static_cast<const arrayType*>(t)->eleType;
    return nullptr;
}

refType::refType(Type* elementType) : Type(KIND_POINTER, ""), eleType(elementType) { }

// Counts this level and every one below; a level still without element counts 1, so a pointer to
// an array of int gives 2.
int refType::indirectionDepth() const { return eleType ? 1 + eleType->indirectionDepth() : 1; }

// The new element fills the first empty slot down the chain, at the innermost level; a chain
// already ending in a non-level type reaches Type::addElementType's error.
void refType::addElementType(Type* t)
{
    if (!eleType) {
        eleType = t;
    } else {
        eleType->addElementType(t);
    }
}

// A level adds its element's types but never itself.
int refType::collectTypes(typeList& list) { return eleType ? eleType->collectTypes(list) : 0; }
int refType::isPointerLike() const { return 1; }

// Only an element that is itself a pointer or array gets an inserted typedef; `level` counts the
// levels above this one.
Type* refType::normalize(int level)
{
    if (eleType && isLevel(eleType))
        eleType = insertLevelTypedef(eleType, level);
    return this;
}

std::string refType::tagName() const { return eleType ? "_p2" + eleType->tagName() : ""; }
// The element builds the pointer text: pointer to int gives "int*", pointer to pointer to int
// gives "int**".
std::string refType::cTypeText() const { return eleType ? eleType->cPointerText() : ""; }

arrayType::arrayType(Type* elementType) : Type(KIND_ARRAY, ""), eleType(elementType) { }

int arrayType::indirectionDepth() const { return eleType ? 1 + eleType->indirectionDepth() : 1; }

void arrayType::addElementType(Type* t)
{
    if (!eleType) {
        eleType = t;
    } else {
        eleType->addElementType(t);
    }
}

int arrayType::collectTypes(typeList& list) { return eleType ? eleType->collectTypes(list) : 0; }
// The variable flag alone decides: a variable array is pointer-like and not fixed, a fixed array
// the reverse.
int arrayType::isNotFixedArray() const { return variable; }
int arrayType::isPointerLike() const { return variable; }
int arrayType::isFixedArray() const { return variable ? 0 : 1; }

// 1 for a fixed array whose element resolves, through typedefs, to a variable array.
int arrayType::holdsBuffers() const
{
    const Type* element = eleType ? eleType->resolve() : nullptr;
    return !variable && element && element->kind() == KIND_ARRAY && element->isPointerLike();
}

int arrayType::holdsBuffers(Type* t)
{
    Type* resolved = t ? t->resolve() : nullptr;
    return resolved && resolved->kind() == KIND_ARRAY &&
           static_cast<arrayType*>(resolved)->holdsBuffers();
}

Type* arrayType::normalize(int level)
{
    // An array with a size attribute below the top level is refused with variableArrayTooDeep;
    // normalisation still goes on.
    if (size && level > 0) {
        refuse(location(), fault::variableArrayTooDeep);
    }
    if (eleType && isLevel(eleType))
        eleType = insertLevelTypedef(eleType, level);
    return this;
}

std::string arrayType::tagName() const
{
    if (!eleType)
        return "";
    std::string bound;
    // maxsize wins over size: an array of int with maxsize 10 is named "aof_10int_", one with
    // neither "aof_int_".
    if (maxsize) {
        bound = maxsize->plainText();
    } else if (size) {
        bound = size->plainText();
    }
    return "aof_" + bound + eleType->tagName() + "_";
}

// ---------------------------------------------------------------- unionType

namespace {

// The walk of collectTypes over the members or arms of a struct or union,
// guarded against the recursion of self-referencing types.
int collectMemberTypes(const symbolSet& symbols, typeList& list)
{
    int added = 0;
    symbolSet::cursor walk = symbolSet::begin(&symbols);
    while (Symbol* symbol = walk.next())
        added += symbol->collectTypes(list);
    return added;
}

}  // namespace

unionType::unionType(int level) : Type(KIND_CLASS, "") { level_ = level; }

int unionType::collectTypes(typeList& list)
{
    // busy_ marks a walk in progress: a union reached again through its own arms adds nothing,
    // which ends the recursion; unlike classType, the union itself is never added.
    if (busy_)
        return 0;
    busy_ = 1;
    int added = collectMemberTypes(arms, list);
    busy_ = 0;
    return added;
}

int unionType::addArm(Symbol* arm)
{
    // Refuses null and a name already present; findArm never matches the empty name, so several
    // unnamed arms are all taken.
    if (!arm || findArm(arm))
        return 0;
    return arms.add(arm);
}

int unionType::addArms(symbolSet* newArms)
{
    if (!newArms)
        return 0;
    // Counts refusals, not additions: three arms of which one repeats a name give 1.
    int refused = 0;
    symbolSet::cursor walk = symbolSet::begin(newArms);
    while (Symbol* arm = walk.next())
        refused += addArm(arm) ? 0 : 1;
    return refused;
}

Symbol* unionType::findArm(Symbol* arm) const { return arm ? arms.find(arm->name()) : nullptr; }

// ---------------------------------------------------------------- classType

classType::classType(const std::string& name, int level) : Type(KIND_CLASS, name)
{
    level_ = level;
}

int classType::collectTypes(typeList& list)
{
    // A class reached again during its own walk adds nothing; otherwise its members come first and
    // the class after them.
    if (busy_)
        return 0;
    busy_ = 1;
    int added = collectMemberTypes(members, list);
    busy_ = 0;
    return added + list.add(this);
}

// An anonymous struct answers with the typedef name typedefType::setAliased gave it; "" when it
// has neither.
std::string classType::name() const { return name_.empty() ? typedefName_ : name_; }

// A named type gives its keyword and name ("struct foo"), an unnamed one its typedef name; with
// neither, the error is written with the location and the text is "".
std::string classType::cTypeText() const
{
    if (!name_.empty())
        return tokenText(keyword_) + " " + name_;
    if (!typedefName_.empty())
        return typedefName_;
    std::cerr << "Error: ";
    printLocation(std::cerr);
    std::cerr << "No name defined for " << tokenText(keyword_) << " type\n";
    return "";
}

void classType::dump(std::ostream& out) const
{
    out << tokenText(keyword_) << " " << name_ << "\n";
    out << "  members:\n";
    symbolSet::cursor walk = symbolSet::begin(&members);
    while (Symbol* member = walk.next()) {
        out << "     " << member->name() << "\n";
        out << "\t type: ";
        if (member->type())
            member->type()->dump(out);
        out << "\n\n";
    }
}

int classType::addMember(Symbol* member)
{
    if (!member || findMember(member))
        return 0;
    return members.add(member);
}

int classType::addMembers(symbolSet* newMembers)
{
    if (!newMembers)
        return 0;
    int refused = 0;
    symbolSet::cursor walk = symbolSet::begin(newMembers);
    while (Symbol* member = walk.next())
        refused += addMember(member) ? 0 : 1;
    return refused;
}

Symbol* classType::findMember(Symbol* member) const
{
    return member ? members.find(member->name()) : nullptr;
}

// Helper names use name(), so an anonymous struct takes its typedef name.
std::string classType::mallocHelperName() const { return "malloc_" + name(); }
std::string classType::freeHelperName() const { return "mfree_" + name(); }

std::string classType::mallocHelperCall(const std::string& arguments) const
{
    return mallocHelperName() + "(" + arguments + ")";
}

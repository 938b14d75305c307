/*
 * Expression trees from the interface file (binary, unary, conditional, variable, function call
 * and literal nodes) write themselves as C text in three forms: plain C (codeText), an unsigned
 * long long size (sizeCodeText) and a long long value (valueCodeText). Each form puts prefix
 * before every variable name and puts thisText in place of the shared `this` node. mayBeUndefined
 * and isConstant decide where the size and value forms call the checked functions whose names come
 * from the generated identifiers. collectVars gathers the symbols an expression reads.
 * expressionList is a singly linked list whose last node is always empty.
 */
#include "model/expression.h"

#include "model/generated_identifiers.h"
#include "model/token_table.h"
#include "model/symbol.h"

// The one `this` node, recognised by address in isThis. Another default-built primExp is not
// `this`: it has a null symbol and writes empty text.
primExp* const thisExpression = new primExp();
const char* const returnMemberName = "_vlrpc_return_";

// Base answers for nodes that do not override them: not constant, not pointer-like, never
// undefined.
int expression::isConstant() const { return 0; }
int expression::isPointerLike() const { return 0; }

// The plain C text cast to the size type. For example, codeText "n" gives "((unsigned long
// long)(n))".
std::string expression::sizeCodeText(const std::string& prefix, const std::string& thisText) const
{
    return "((unsigned long long)(" + codeText(prefix, thisText) + "))";
}

std::string expression::valueCodeText(const std::string& prefix, const std::string& thisText) const
{
    return "((long long)(" + codeText(prefix, thisText) + "))";
}

int expression::mayBeUndefined() const { return 0; }

namespace {

// Operators whose C result over ints may trap or be undefined.
int isArithmetic(int op)
{
    // Comparisons and logical operators are not listed, so they make a binaryExp undefined only
    // through its operands.
    return op == '+' || op == '-' || op == '*' || op == '/' || op == '%' || op == OP_LSHIFT ||
           op == OP_RSHIFT;
}

// A value that may be undefined, as a size (see valueCodeText).
std::string checkedSize(const expression* e, const std::string& prefix, const std::string& thisText)
{
    // Wraps the checked long long value in the function named by valueSizeFunction, which gives
    // the size form of that value.
    return std::string(valueSizeFunction) + "(" + e->valueCodeText(prefix, thisText) + ")";
}

}  // namespace

// ---------------------------------------------------------------- binaryExp

binaryExp::binaryExp(expression* left, int op, expression* right) : op(op), right(right), left(left)
{
}

std::string binaryExp::codeText(const std::string& prefix, const std::string& thisText) const
{
    // A missing operand or CODE_NONE operator gives empty text. Otherwise the result is always
    // parenthesised, so it keeps its grouping when nested inside another expression.
    if (!left || !right || op == CODE_NONE)
        return "";
    return "(" + left->codeText(prefix, thisText) + tokenText(op) +
           right->codeText(prefix, thisText) + ")";
}

// Arithmetic and shifts go through the header's saturating size functions
// (shifts of constants keep their text); any other operator (a comparison)
// is evaluated as C evaluates it, or as a checked value where its operands
// hold arithmetic that may be undefined.
std::string binaryExp::sizeCodeText(const std::string& prefix, const std::string& thisText) const
{
    if (!left || !right)
        return expression::sizeCodeText(prefix, thisText);
    // A size operator function takes precedence. A shift function is looked up only for
    // non-constant expressions. If both names are empty, op has no size function.
    std::string function = sizeOperatorFunction(op);
    if (function.empty() && !isConstant())
        function = sizeShiftFunction(op);
    if (!function.empty())
        return function + "(" + left->sizeCodeText(prefix, thisText) + ", " +
               right->sizeCodeText(prefix, thisText) + ")";
    // For example, a comparison whose left operand holds a subtraction becomes a checked value
    // turned into a size.
    if (mayBeUndefined())
        return checkedSize(this, prefix, thisText);
    return expression::sizeCodeText(prefix, thisText);
}

// Parts without arithmetic keep C's own text.
std::string binaryExp::valueCodeText(const std::string& prefix, const std::string& thisText) const
{
    const std::string function = valueOperatorFunction(op);
    // Both a checked function for op and a possibly undefined result are needed. Otherwise the
    // plain C value cast is used.
    if (function.empty() || !mayBeUndefined())
        return expression::valueCodeText(prefix, thisText);
    return function + "(" + left->valueCodeText(prefix, thisText) + ", " +
           right->valueCodeText(prefix, thisText) + ")";
}

int binaryExp::mayBeUndefined() const
{
    // A constant subexpression counts as defined even when it holds arithmetic. Otherwise any
    // arithmetic operator, or an undefined operand, makes the whole undefined.
    if (!left || !right || isConstant())
        return 0;
    return isArithmetic(op) || left->mayBeUndefined() || right->mayBeUndefined();
}

std::string binaryExp::plainText() const
{
    // Joins the operands' plain text with no operator between them: a+b gives "ab".
    return (left ? left->plainText() : "") + (right ? right->plainText() : "");
}

void binaryExp::collectVars(symbolSet& vars) const
{
    if (left)
        left->collectVars(vars);
    if (right)
        right->collectVars(vars);
}

int binaryExp::isConstant() const
{
    // Constant only when both operands are. A variable (primExp) is never constant, so any
    // variable makes the expression non-constant.
    return left && right && left->isConstant() && right->isConstant();
}

// ---------------------------------------------------------------- unaryExp

unaryExp::unaryExp(int op, expression* operand) : op(op), operand(operand) { }

std::string unaryExp::codeText(const std::string& prefix, const std::string& thisText) const
{
    // Same rule as binaryExp: empty text without an operand or operator, and always parenthesised.
    if (!operand || op == CODE_NONE)
        return "";
    return "(" + tokenText(op) + operand->codeText(prefix, thisText) + ")";
}

// A value read through a pointer: optional data may leave the pointer null,
// and then there is no value to read; such a value counts as 0 (an absent
// size holds no elements), `zero` in the text of the value's own type.
std::string unaryExp::nullGuarded(const std::string& plainValue, const char* zero,
                                  const std::string& prefix, const std::string& thisText) const
{
    return "(" + operand->codeText(prefix, thisText) + " == 0 ? " + zero + " : " + plainValue + ")";
}

int unaryExp::readsThroughPointer() const
{
    // Only a dereference of something other than `this` is guarded against null. `*this` is read
    // directly.
    return operand && op == '*' && !primExp::isThis(operand);
}

std::string unaryExp::sizeCodeText(const std::string& prefix, const std::string& thisText) const
{
    // With prefix "s." and operand p, *p gives "(s.p == 0 ? 0ULL : ((unsigned long
    // long)((*s.p))))".
    if (readsThroughPointer())
        return nullGuarded(expression::sizeCodeText(prefix, thisText), "0ULL", prefix, thisText);
    if (mayBeUndefined())
        return checkedSize(this, prefix, thisText);
    return expression::sizeCodeText(prefix, thisText);
}

// Without arithmetic the value is C's own; the address of a variable has
// no checked form.
std::string unaryExp::valueCodeText(const std::string& prefix, const std::string& thisText) const
{
    if (readsThroughPointer())
        return nullGuarded(expression::valueCodeText(prefix, thisText), "0LL", prefix, thisText);
    if (!mayBeUndefined())
        return expression::valueCodeText(prefix, thisText);
    // Unary plus adds no arithmetic, so the operand's checked value is the result.
    if (op == '+')
        return operand->valueCodeText(prefix, thisText);
    const std::string function = valueUnaryFunction(op);
    if (function.empty())
        return expression::valueCodeText(prefix, thisText);
    return function + "(" + operand->valueCodeText(prefix, thisText) + ")";
}

int unaryExp::mayBeUndefined() const
{
    // The order matters. A read through a pointer is undefined, because it may be null, before '*'
    // and '&' are ruled defined; so only `*this` and address-of reach the second test. Negation
    // can always overflow. Other operators are undefined only through their operand.
    if (!operand || isConstant())
        return 0;
    if (readsThroughPointer())
        return 1;
    if (op == '*' || op == '&')
        return 0;
    return op == '-' || operand->mayBeUndefined();
}

std::string unaryExp::plainText() const { return operand ? operand->plainText() : ""; }

void unaryExp::collectVars(symbolSet& vars) const
{
    if (operand)
        operand->collectVars(vars);
}

int unaryExp::isConstant() const
{
    // Only -, + and ~ over a constant operand are constant. '!', '*' and '&' never are.
    const bool constantOperator = op == '-' || op == '+' || op == '~';
    return operand && constantOperator && operand->isConstant();
}

// ---------------------------------------------------------------- condExp

condExp::condExp(expression* condition, expression* whenTrue, expression* whenFalse)
    : condition(condition),
      whenTrue(whenTrue),
      whenFalse(whenFalse)
{
}

std::string condExp::codeText(const std::string& prefix, const std::string& thisText) const
{
    if (!condition || !whenTrue || !whenFalse)
        return "";
    return "(" + condition->codeText(prefix, thisText) + " ? " +
           whenTrue->codeText(prefix, thisText) + " : " + whenFalse->codeText(prefix, thisText) +
           ")";
}

// The condition keeps its own type (a signed test such as return < 0);
// the branches are sizes. A condition that may be undefined is a checked
// value: when it cannot be computed, neither can the size.
std::string condExp::sizeCodeText(const std::string& prefix, const std::string& thisText) const
{
    if (!condition || !whenTrue || !whenFalse)
        return expression::sizeCodeText(prefix, thisText);
    const std::string branches = whenTrue->sizeCodeText(prefix, thisText) + " : " +
                                 whenFalse->sizeCodeText(prefix, thisText);
    if (!condition->mayBeUndefined())
        return "(" + condition->codeText(prefix, thisText) + " ? " + branches + ")";
    // The condition is tested with the value-unknown function first. When it is unknown, the size
    // is ~0ULL, the largest size. The test text appears twice in the generated C, so it is
    // evaluated twice.
    const std::string test = condition->valueCodeText(prefix, thisText);
    return "(" + std::string(valueUnknownFunction) + "(" + test + ") ? ~0ULL : " + test + " ? " +
           branches + ")";
}

// A condition that cannot be computed is the value of the whole.
std::string condExp::valueCodeText(const std::string& prefix, const std::string& thisText) const
{
    if (!condition || !whenTrue || !whenFalse || !mayBeUndefined())
        return expression::valueCodeText(prefix, thisText);
    // When the test is unknown, the test itself is the result, so the unknown state passes up to
    // the caller. The test text is written three times.
    const std::string test = condition->valueCodeText(prefix, thisText);
    return "(" + std::string(valueUnknownFunction) + "(" + test + ") ? " + test + " : " + test +
           " ? " + whenTrue->valueCodeText(prefix, thisText) + " : " +
           whenFalse->valueCodeText(prefix, thisText) + ")";
}

int condExp::mayBeUndefined() const
{
    // Needs all three parts. A conditional with a missing part is never undefined.
    return condition && whenTrue && whenFalse &&
           (condition->mayBeUndefined() || whenTrue->mayBeUndefined() ||
            whenFalse->mayBeUndefined());
}

std::string condExp::plainText() const
{
    return (condition ? condition->plainText() : "") + (whenTrue ? whenTrue->plainText() : "") +
           (whenFalse ? whenFalse->plainText() : "");
}

void condExp::collectVars(symbolSet& vars) const
{
    if (condition)
        condition->collectVars(vars);
    if (whenTrue)
        whenTrue->collectVars(vars);
    if (whenFalse)
        whenFalse->collectVars(vars);
}

int condExp::isConstant() const
{
    return condition && whenTrue && whenFalse && condition->isConstant() &&
           whenTrue->isConstant() && whenFalse->isConstant();
}

// ---------------------------------------------------------------- primExp

primExp::primExp() : symbol(nullptr) { }
primExp::primExp(Symbol* symbol) : symbol(symbol) { }

// Identity by address with the shared thisExpression, not by contents.
int primExp::isThis(const expression* e) { return e == thisExpression; }

std::string primExp::codeText(const std::string& prefix, const std::string& thisText) const
{
    // prefix is not applied to `this`. For a symbol named len with prefix "objp->", the text is
    // "objp->len".
    if (isThis(this))
        return thisText;
    return symbol ? prefix + symbol->name() : "";
}

std::string primExp::plainText() const
{
    if (isThis(this))
        return "this";
    return symbol ? symbol->name() : "";
}

void primExp::collectVars(symbolSet& vars) const
{
    // Neither `this` nor a node without a symbol adds anything to vars.
    if (!isThis(this) && symbol)
        vars.add(symbol);
}

// A variable's value is never known at generation time.
int primExp::isConstant() const { return 0; }

// ---------------------------------------------------------------- funcExp

funcExp::funcExp(const std::string& name, expressionList* arguments)
    : name(name),
      arguments(arguments)
{
}

std::string funcExp::codeText(const std::string& prefix, const std::string& thisText) const
{
    // Arguments are separated by ", ", and no arguments gives "name()". funcExp keeps the base
    // size and value forms, so a call never counts as undefined.
    std::string text = name + "(";
    const char* separator = "";
    expressionList::cursor walk = expressionList::begin(arguments);
    while (expression* argument = walk.next()) {
        text += separator + argument->codeText(prefix, thisText);
        separator = ", ";
    }
    return text + ")";
}

// Only the function name; the arguments' text is left out.
std::string funcExp::plainText() const { return name; }

void funcExp::collectVars(symbolSet& vars) const
{
    expressionList::cursor walk = expressionList::begin(arguments);
    while (expression* argument = walk.next())
        argument->collectVars(vars);
}

// ---------------------------------------------------------------- liteExp

void liteExp::setInt(std::int64_t newValue)
{
    value = newValue;
    kind = LITERAL_INTEGER;
}

void liteExp::setText(const std::string& newText)
{
    text = newText;
    kind = LITERAL_TEXT;
}

// A literal writes the same text whatever the prefix or thisText.
std::string liteExp::codeText(const std::string&, const std::string&) const { return plainText(); }

std::string liteExp::sizeCodeText(const std::string& prefix, const std::string& thisText) const
{
    // A non-negative integer is written directly as a size, e.g. 42 gives "42ULL". A negative
    // integer or a text literal falls back to the cast.
    if (kind == LITERAL_INTEGER && value >= 0)
        return std::to_string(value) + "ULL";
    return expression::sizeCodeText(prefix, thisText);
}

std::string liteExp::plainText() const
{
    if (kind == LITERAL_INTEGER)
        return std::to_string(value);
    if (kind == LITERAL_TEXT)
        return text;
    // A literal never set through setInt or setText has empty text.
    return "";
}

void liteExp::collectVars(symbolSet&) const { }

int liteExp::isConstant() const { return 1; }

// ---------------------------------------------------------------- expressionList

expression* expressionList::cursor::next()
{
    // The walk ends at a null node or at the empty trailing node that every list keeps.
    if (!current_ || !current_->value_)
        return nullptr;
    expression* e = current_->value_;
    current_ = current_->next_;
    return e;
}

// A null expression is ignored. Each call walks to the empty trailing node, fills it and appends a
// fresh empty one, so the empty end is kept. The result is always 1.
int expressionList::add(expression* e)
{
    if (!e)
        return 1;
    expressionList* last = this;
    while (last->next_)
        last = last->next_;
    last->value_ = e;
    last->next_ = new expressionList();
    return 1;
}

// Expressions: code text with a prefix, plain text, collected variables and
// constness.
#include <gtest/gtest.h>

#include "model/expression.h"
#include "model/symbol.h"

namespace {

// A literal expression holding v as an integer.
liteExp* number(long v)
{
    liteExp* e = new liteExp();
    e->setInt(v);
    return e;
}

primExp* variable(const char* name) { return new primExp(new Symbol(name, 0)); }

// Walks the set's cursor until it returns null and lists the names in the order the set yields
// them.
std::vector<std::string> names(const symbolSet& set)
{
    std::vector<std::string> out;
    symbolSet::cursor walk = symbolSet::begin(&set);
    while (Symbol* s = walk.next())
        out.push_back(s->name());
    return out;
}

TEST(ExpressionText, InfixPrefixAndNesting)
{
    expression* e =
        new binaryExp(variable("a"), '+', new binaryExp(variable("b"), '*', variable("c")));
    // Every binary node is parenthesised, and the prefix goes before each variable name.
    EXPECT_EQ(e->codeText(""), "(a+(b*c))");
    EXPECT_EQ(e->codeText("p->"), "(p->a+(p->b*p->c))");
    // plainText joins only the leaves' own text and drops operators and parentheses.
    EXPECT_EQ(e->plainText(), "abc");
    EXPECT_EQ(e->isConstant(), 0);
}

TEST(ExpressionText, EveryOperatorCode)
{
    struct opCase {
        int code;
        const char* text;
    };
    // Operator codes are either the character itself or an OP_ constant for two-character
    // operators.
    const opCase infix[] = {
        {'&', "&"},        {'^', "^"}, {'|', "|"}, {OP_AND, "&&"}, {OP_OR, "||"}, {OP_EQ, "=="},
        {OP_NE, "!="},     {'<', "<"}, {'>', ">"}, {OP_LE, "<="},  {OP_GE, ">="}, {OP_LSHIFT, "<<"},
        {OP_RSHIFT, ">>"}, {'+', "+"}, {'-', "-"}, {'*', "*"},     {'/', "/"},    {'%', "%"}};
    for (const opCase& c : infix) {
        binaryExp e(variable("a"), c.code, variable("b"));
        EXPECT_EQ(e.codeText(""), std::string("(a") + c.text + "b)") << c.code;
    }
    // '*', '-', '&' and '+' also appear in the infix table; the node class, not the code, decides
    // between the prefix and infix forms.
    const opCase prefix[] = {{'*', "*"}, {'-', "-"}, {'~', "~"}, {'&', "&"}, {'+', "+"}};
    for (const opCase& c : prefix) {
        unaryExp e(c.code, variable("x"));
        EXPECT_EQ(e.codeText(""), std::string("(") + c.text + "x)") << c.code;
        EXPECT_EQ(e.plainText(), "x");
    }
}

TEST(ExpressionText, LiteralsAndConditional)
{
    unaryExp minusOne('-', number(1));
    // A literal ignores the prefix. "-" over a literal still counts as constant.
    EXPECT_EQ(minusOne.codeText("p->"), "(-1)");
    EXPECT_EQ(minusOne.plainText(), "1");
    EXPECT_EQ(minusOne.isConstant(), 1);
    // 0x10 is stored as a number and printed in decimal.
    EXPECT_EQ(number(0x10)->codeText("p->"), "16");
    EXPECT_EQ(number(-5)->plainText(), "-5");
    liteExp text;
    // Text literals are stored and printed verbatim, quotes included.
    text.setText("\"abc\"");
    EXPECT_EQ(text.codeText("p->"), "\"abc\"");
    EXPECT_EQ(text.kind, LITERAL_TEXT);
    condExp cond(variable("c"), number(1), number(2));
    EXPECT_EQ(cond.codeText(""), "(c ? 1 : 2)");
    EXPECT_EQ(cond.plainText(), "c12");
    EXPECT_EQ(cond.isConstant(), 0);
    // A condition over literals only is constant; one variable anywhere makes it non-constant, as
    // cond above shows.
    EXPECT_EQ(condExp(number(0), number(1), number(2)).isConstant(), 1);
}

TEST(ExpressionText, MissingPartsVanish)
{
    // A null operand or a CODE_NONE operator gives empty text, and such a node is not constant.
    EXPECT_EQ(binaryExp(nullptr, '+', number(1)).codeText(""), "");
    EXPECT_EQ(binaryExp(number(1), CODE_NONE, number(1)).codeText(""), "");
    EXPECT_EQ(unaryExp('-', nullptr).codeText(""), "");
    EXPECT_EQ(unaryExp(CODE_NONE, number(1)).codeText(""), "");
    EXPECT_EQ(condExp(nullptr, number(1), number(2)).codeText(""), "");
    EXPECT_EQ(binaryExp(nullptr, '+', number(1)).isConstant(), 0);
    EXPECT_EQ(primExp(nullptr).codeText("p->"), "");
    EXPECT_EQ(primExp(nullptr).plainText(), "");
    EXPECT_EQ(liteExp().plainText(), "");
}

TEST(ExpressionThisAndReturn, ThisIsThePrefix)
{
    // this prints as the bare prefix and reads "this" in plain text. isThis compares identity, so
    // another primExp with a null Symbol does not qualify.
    EXPECT_EQ(thisExpression->codeText("pVar->"), "pVar->");
    EXPECT_EQ(thisExpression->plainText(), "this");
    EXPECT_EQ(primExp::isThis(thisExpression), 1);
    primExp lookalike;  // a null Symbol is not enough: identity counts
    EXPECT_EQ(primExp::isThis(&lookalike), 0);
    EXPECT_EQ(lookalike.codeText("pVar->"), "");
    symbolSet vars;
    thisExpression->collectVars(vars);
    // this contributes no variable.
    EXPECT_EQ(vars.isEmpty(), 1);

    primExp ret(new Symbol(returnMemberName, 0));
    // The return member is an ordinary variable: it gets the prefix and is collected like any
    // other name.
    EXPECT_EQ(ret.codeText("pOut->"), "pOut->_vlrpc_return_");
    ret.collectVars(vars);
    EXPECT_EQ(names(vars), std::vector<std::string>{"_vlrpc_return_"});
}

TEST(ExpressionFunctions, ArgumentsCarryThePrefix)
{
    expressionList* args = new expressionList();
    args->add(variable("n"));
    args->add(number(2));
    funcExp f("f", args);
    // The function name takes no prefix. Arguments are joined with ", ", and each argument is
    // prefixed on its own.
    EXPECT_EQ(f.codeText("P"), "f(Pn, 2)");
    EXPECT_EQ(f.plainText(), "f");
    EXPECT_EQ(f.isConstant(), 0);
    symbolSet vars;
    f.collectVars(vars);
    EXPECT_EQ(names(vars), std::vector<std::string>{"n"});
    // A null argument list and an empty one both print "()".
    EXPECT_EQ(funcExp("f", nullptr).codeText("P"), "f()");
    EXPECT_EQ(funcExp("f", new expressionList()).codeText("P"), "f()");
}

TEST(ExpressionVariables, EachCollectedOnceInOrder)
{
    expression* e =
        new binaryExp(new binaryExp(variable("n"), '*', variable("n")), '+', variable("m"));
    symbolSet vars;
    e->collectVars(vars);
    // n appears twice but is collected once. Order follows the first appearance: left operand
    // first, and for a condition the condition, then the true branch, then the false branch.
    EXPECT_EQ(names(vars), (std::vector<std::string>{"n", "m"}));
    symbolSet condVars;
    condExp(variable("c"), variable("t"), variable("f")).collectVars(condVars);
    EXPECT_EQ(names(condVars), (std::vector<std::string>{"c", "t", "f"}));
}

TEST(ExpressionConstness, OperatorsDecide)
{
    // Unary '*' and '&' are never constant, even over a literal; '~' and '+' over a literal are
    // constant.
    EXPECT_EQ(unaryExp('*', variable("p")).isConstant(), 0);
    EXPECT_EQ(unaryExp('&', number(1)).isConstant(), 0);
    EXPECT_EQ(unaryExp('~', number(1)).isConstant(), 1);
    EXPECT_EQ(unaryExp('+', number(1)).isConstant(), 1);
    // A binary node is constant only when both of its operands are.
    EXPECT_EQ(binaryExp(number(2), '*', number(3)).isConstant(), 1);
    EXPECT_EQ(binaryExp(number(2), '*', variable("N")).isConstant(), 0);
    EXPECT_EQ(thisExpression->isConstant(), 0);
    EXPECT_EQ(number(1)->isPointerLike(), 0);
    EXPECT_EQ(variable("p")->isPointerLike(), 0);
}

// Arithmetic over variables, and a value read through a pointer, may trap
// or be undefined in C; their size and checked-value texts go through the
// header's functions or test the pointer, while constants and tests without
// arithmetic keep their text.
TEST(ExpressionChecked, ArithmeticOverVariablesGoesThroughTheHelpers)
{
    // Size texts cast operands to unsigned long long, value texts to long long. These strings are
    // the casted forms of p->n, p->k and p->d.
    const std::string n = "((unsigned long long)(p->n))", k = "((unsigned long long)(p->k))";
    const std::string vn = "((long long)(p->n))", vd = "((long long)(p->d))";
    struct checkedCase {
        expression* e;
        int mayBeUndefined;
        std::string size;
        std::string value;
    };
    // The condition n / d > 8 of the conditional case. Its text appears several times in both
    // expected strings.
    const std::string quotient = "vlrpc_value_div(" + vn + ", " + vd + ")";
    const std::string test = "vlrpc_value_gt(" + quotient + ", ((long long)(8)))";
    // The conditional case traces n / d > 8 ? 8 : n / d. If the test's value is unknown, the size
    // is ~0ULL and the value is the test itself; otherwise the chosen branch is 8ULL or a checked
    // division.
    const checkedCase cases[] = {
        {new binaryExp(number(1), OP_LSHIFT, variable("k")), 1, "vlrpc_size_shl(1ULL, " + k + ")",
         "vlrpc_value_shl(((long long)(1)), ((long long)(p->k)))"},
        {new binaryExp(variable("n"), OP_RSHIFT, variable("k")), 1,
         "vlrpc_size_shr(" + n + ", " + k + ")",
         "vlrpc_value_shr(" + vn + ", ((long long)(p->k)))"},
        {new unaryExp('-', variable("n")), 1, "vlrpc_value_size(vlrpc_value_neg(" + vn + "))",
         "vlrpc_value_neg(" + vn + ")"},
        {new condExp(
             new binaryExp(new binaryExp(variable("n"), '/', variable("d")), '>', number(8)),
             number(8), new binaryExp(variable("n"), '/', variable("d"))),
         1,
         "(vlrpc_value_unknown(" + test + ") ? ~0ULL : " + test + " ? 8ULL : vlrpc_size_div(" + n +
             ", ((unsigned long long)(p->d))))",
         "(vlrpc_value_unknown(" + test + ") ? " + test + " : " + test +
             " ? ((long long)(8)) : " + quotient + ")"},
        // A value read through a pointer that may be null is 0 there, also
        // inside a test; `this` is never null.
        {new unaryExp('*', variable("n")), 1,
         "(p->n == 0 ? 0ULL : ((unsigned long long)((*p->n))))",
         "(p->n == 0 ? 0LL : ((long long)((*p->n))))"},
        {new binaryExp(new unaryExp('*', variable("n")), '>', number(2)), 1,
         "vlrpc_value_size(vlrpc_value_gt((p->n == 0 ? 0LL : ((long long)((*p->n)))), "
         "((long long)(2))))",
         "vlrpc_value_gt((p->n == 0 ? 0LL : ((long long)((*p->n)))), ((long long)(2)))"},
        {new unaryExp('*', thisExpression), 0, "((unsigned long long)((*p->)))",
         "((long long)((*p->)))"},
        // No arithmetic, or constants only: the text stays C's own.
        {new binaryExp(variable("n"), '<', number(0)), 0, "((unsigned long long)((p->n<0)))",
         "((long long)((p->n<0)))"},
        {new binaryExp(number(1), OP_LSHIFT, number(3)), 0, "((unsigned long long)((1<<3)))",
         "((long long)((1<<3)))"},
        {new unaryExp('-', number(1)), 0, "((unsigned long long)((-1)))", "((long long)((-1)))"},
        {variable("n"), 0, n, vn},
    };
    for (const checkedCase& c : cases) {
        // Labels each failure with the expression's code text.
        SCOPED_TRACE(c.e->codeText("p->"));
        EXPECT_EQ(c.e->mayBeUndefined(), c.mayBeUndefined);
        EXPECT_EQ(c.e->sizeCodeText("p->"), c.size);
        EXPECT_EQ(c.e->valueCodeText("p->"), c.value);
    }
}

TEST(ExpressionListTest, NullIsNotAddedAndDuplicatesAre)
{
    expressionList list;
    // add reports 1 for null, yet nothing is stored, so the cursor is empty at once.
    EXPECT_EQ(list.add(nullptr), 1);
    expressionList::cursor empty = expressionList::begin(&list);
    EXPECT_EQ(empty.next(), nullptr);
    expression* n = number(1);
    EXPECT_EQ(list.add(n), 1);
    // Adding the same pointer again stores it a second time, and the walk returns it twice.
    EXPECT_EQ(list.add(n), 1);
    expressionList::cursor walk = expressionList::begin(&list);
    EXPECT_EQ(walk.next(), n);
    EXPECT_EQ(walk.next(), n);
    EXPECT_EQ(walk.next(), nullptr);
    // A cursor over a null list behaves as an empty one.
    expressionList::cursor none = expressionList::begin(nullptr);
    EXPECT_EQ(none.next(), nullptr);
}

}  // namespace

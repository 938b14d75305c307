// The model the parser builds from a correct interface: program, versions,
// procedures, arguments, properties, array attributes, struct members and
// the grouping of declarators and expressions. Every parse starts a run of
// its own, from an empty model.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "diagnostics/error_report.h"
#include "frontend/parser_actions.h"
#include "frontend/scanner.h"
#include "model/type.h"
#include "model/expression.h"
#include "model/property.h"
#include "model/rpc_program.h"
#include "model/symbol.h"
#include "model/type.h"
#include "model/type_table.h"
#include "output/section_files.h"
#include "parse_support.h"

namespace {

// ASSERT_* inside a helper returns only from this helper, so the calling test keeps running after
// a failure here; the collected error text is attached to whichever check fails first.
void expectAccepted(const ParseRun& run)
{
    ASSERT_EQ(run.result, 0) << run.errors;
    ASSERT_EQ(run.syntaxErrors, 0) << run.errors;
    ASSERT_EQ(run.semanticErrors, 0) << run.errors;
}

// Takes one more step for each position after the first. For position 1, the first next() gives
// version 0, then 1 > 0 takes version 1, and 0 > 0 stops. It gives nullptr once the list runs out
// before position is reached.
rpcVersion* versionAt(rpcProgram* program, int position)
{
    versionList::cursor walk = versionList::begin(program->versions());
    rpcVersion* version = walk.next();
    while (version && position-- > 0)
        version = walk.next();
    return version;
}

Symbol* argument(rpcProcedure* procedure, const char* name)
{
    // EXPECT rather than ASSERT, so a missing argument is reported under its name and the test
    // goes on with the null result.
    Symbol* found = procedure->findArgument(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

classType* structTagged(const char* tag)
{
    // Tag names live in tagScopes, apart from typedef names. Null comes back both for an unknown
    // tag and for a node whose type is not a classType.
    scopeNode* node = tagScopes.findNode(tag, 0);
    return node ? dynamic_cast<classType*>(node->type) : nullptr;
}

Type* memberType(classType* body, const char* name)
{
    // findMember compares by a Symbol, so a probe carrying only the name stands in for the member
    // being searched.
    Symbol probe(name, 0);
    Symbol* member = body->findMember(&probe);
    EXPECT_NE(member, nullptr) << name;
    return member ? member->type() : nullptr;
}

// The element of a pointer or array level, seen through inserted typedefs.
Type* elementOf(Type* level)
{
    // The array case is tried before the pointer case. Any other kind of level, or a level without
    // an element, gives nullptr.
    if (auto* array = dynamic_cast<arrayType*>(level))
        return array->elementType() ? array->elementType()->resolve() : nullptr;
    if (auto* pointer = dynamic_cast<refType*>(level))
        return pointer->elementType() ? pointer->elementType()->resolve() : nullptr;
    return nullptr;
}

std::string sectionText(outFile& section)
{
    // The stream is flushed so that everything written so far is in the file before it is opened
    // again by name. Binary mode reads the bytes exactly as they were written.
    section.stream().flush();
    std::ifstream in(section.name(), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string text(const expression* e) { return e ? e->codeText("") : "<none>"; }

}  // namespace

TEST(ModelBuild, InterfaceIsOneVersionOfAProgram)
{
    // The properties sit on the interface itself and on put. get has a number; put has none.
    ParseRun run = parse(
        "interface RFile {\n"
        "  property TIMEOUT_VALUE = 30;\n"
        "  int get(in int [size = n, maxsize = 100] data, int n, out char *name, inout long *count) = 3;\n"
        "  void put(const char *s) { property FORK_ON_CALL = true; };\n"
        "} = 5;\n");
    expectAccepted(run);
    // ASSERT, because every later line goes through currentProgram.
    ASSERT_NE(currentProgram, nullptr);
    // Zero once the block has been parsed; the syntax-error test expects it to stay 1.
    EXPECT_EQ(beforeProgramBlock, 0);

    // The interface name is kept in lower case: "RFile" becomes "rfile".
    EXPECT_EQ(currentProgram->name(), "rfile");
    EXPECT_EQ(currentProgram->number(), 5);
    // An interface-level property is stored on its single version, which leaves the program's own
    // list empty.
    EXPECT_EQ(currentProgram->properties(), nullptr);
    ASSERT_EQ(versionList::count(currentProgram->versions()), 1);
    rpcVersion* version = versionAt(currentProgram, 0);
    // The version is numbered 1 although the text gives no version number.
    EXPECT_EQ(version->number(), 1);
    EXPECT_EQ(version->program(), currentProgram);
    EXPECT_EQ(version->propertyValue("TIMEOUT_VALUE"), "30");

    procedureList* procedures = version->procedures();
    ASSERT_EQ(procedures->count(), 2);
    rpcProcedure* get = procedures->at(0);
    rpcProcedure* put = procedures->at(1);
    EXPECT_EQ(get->name(), "get");
    EXPECT_EQ(get->number(), 3);
    // put has no "= n", so its number is -1.
    EXPECT_EQ(put->number(), -1);
    EXPECT_EQ(get->version(), version);
    // get has no TIMEOUT_VALUE of its own; propertyValue falls back to the enclosing version.
    EXPECT_EQ(get->propertyValue("TIMEOUT_VALUE"), "30");
    EXPECT_EQ(put->propertyValue("FORK_ON_CALL"), "true");
    // A property defined nowhere reads as an empty string, not as a null.
    EXPECT_EQ(get->propertyValue("FORK_ON_CALL"), "");
    EXPECT_EQ(get->returnType()->name(), "int");
    EXPECT_TRUE(put->returnsVoid());

    Symbol* data = argument(get, "data");
    EXPECT_EQ(data->direction(), DIR_IN);
    // The size and maxsize attributes turn the int into a variable-length array: variable is 1,
    // and both bounds are kept as expressions.
    auto* array = dynamic_cast<arrayType*>(data->type());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->variable, 1);
    EXPECT_EQ(text(array->size), "n");
    EXPECT_EQ(text(array->maxsize), "100");
    EXPECT_EQ(array->elementType()->name(), "int");
    // n carries no direction keyword and comes out as DIR_IN.
    EXPECT_EQ(argument(get, "n")->direction(), DIR_IN);
    EXPECT_EQ(argument(get, "name")->direction(), DIR_OUT);
    // An out argument keeps its pointer type; the direction does not strip the star.
    EXPECT_EQ(argument(get, "name")->type()->kind(), KIND_POINTER);
    EXPECT_EQ(argument(get, "count")->direction(), DIR_INOUT);

    Symbol* s = argument(put, "s");
    // const is recorded on the symbol as a qualifier code, and an argument without qualifier gets
    // CODE_NONE.
    EXPECT_EQ(s->qualifierCode(), CODE_CONST);
    EXPECT_EQ(data->qualifierCode(), CODE_NONE);
    EXPECT_TRUE(s->isParameter());
    EXPECT_TRUE(data->isParameter());
}

TEST(ModelBuild, ProgramVersionsKeepTheirOwnProcedures)
{
    ParseRun run = parse(
        "program Multi {\n"
        "  property SERVER_PORT = 4000;\n"
        "  version one { int f(); } = 1;\n"
        "  version two { property VERSION = 7; int g(int a, int a, int b); int f() = 9; } = 2;\n"
        "} = 0x20000100;\n");
    expectAccepted(run);
    ASSERT_NE(currentProgram, nullptr);
    EXPECT_EQ(currentProgram->name(), "multi");
    // A hexadecimal program number is kept as its value.
    EXPECT_EQ(currentProgram->number(), 0x20000100);
    EXPECT_EQ(currentProgram->propertyValue("SERVER_PORT"), "4000");
    ASSERT_EQ(versionList::count(currentProgram->versions()), 2);

    rpcVersion* one = versionAt(currentProgram, 0);
    rpcVersion* two = versionAt(currentProgram, 1);
    EXPECT_EQ(one->number(), 1);
    EXPECT_EQ(two->number(), 2);
    EXPECT_EQ(one->program(), currentProgram);
    EXPECT_EQ(two->program(), currentProgram);
    ASSERT_EQ(one->procedures()->count(), 1);
    ASSERT_EQ(two->procedures()->count(), 2);
    EXPECT_EQ(one->procedures()->at(0)->name(), "f");
    // Version two's f, written second, has its own number 9. Version one's f is a separate
    // procedure.
    EXPECT_EQ(two->procedures()->at(1)->number(), 9);
    EXPECT_EQ(two->propertyValue("VERSION"), "7");
    // VERSION belongs to version two only, so version one sees an empty value.
    EXPECT_EQ(one->propertyValue("VERSION"), "");
    // The program's SERVER_PORT reaches a procedure through its version.
    EXPECT_EQ(two->procedures()->at(0)->propertyValue("SERVER_PORT"), "4000");

    // A repeated parameter name is left out without a message.
    rpcProcedure* g = two->procedures()->at(0);
    // Arguments come back in declaration order. The second a is missing, and b still follows the
    // first a.
    symbolSet::cursor walk = symbolSet::begin(g->arguments);
    std::vector<std::string> names;
    while (Symbol* a = walk.next())
        names.push_back(a->name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // A procedure declared with () has a null argument set, not an empty one.
    EXPECT_EQ(one->procedures()->at(0)->arguments, nullptr);
}

TEST(ModelBuild, PropertyListsTestEveryName)
{
    // The closing number here is written without "=", and the parse still succeeds.
    ParseRun run =
        parse("interface Props { property TIMOUT_VALUE = 1; property FORK_ON_CONNECTION = true; "
              "property BOGUS = 2; int f(); } 1;");
    // Unknown properties only raise warnings, so the run counts no syntax or semantic error.
    expectAccepted(run);
    property* head = versionAt(currentProgram, 0)->properties();
    ASSERT_NE(head, nullptr);
    // Only FORK_ON_CONNECTION is kept; each unrecognised name is dropped from the list after its
    // warning.
    EXPECT_EQ(head->name(), "FORK_ON_CONNECTION");
    EXPECT_EQ(head->next(), nullptr);
    // The warnings are compared byte for byte, in source order, one line each.
    EXPECT_EQ(run.errors, "Wraning: unknown property TIMOUT_VALUE defined.\n"
                          "Wraning: unknown property BOGUS defined.\n");
}

TEST(ModelBuild, ResultTypeTakesThePrefixesOfTheName)
{
    // Both stars before the name belong to the result type, giving a pointer to a pointer to char.
    ParseRun run = parse("interface Ptrs { char **lookup(in int key); } 1;");
    expectAccepted(run);
    rpcProcedure* lookup = versionAt(currentProgram, 0)->procedures()->at(0);
    EXPECT_EQ(lookup->name(), "lookup");
    Type* result = lookup->returnType();
    ASSERT_EQ(result->kind(), KIND_POINTER);
    // elementOf resolves each level, so the innermost char is found even through a typedef.
    Type* inner = elementOf(result);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->kind(), KIND_POINTER);
    ASSERT_NE(elementOf(inner), nullptr);
    EXPECT_TRUE(elementOf(inner)->isChar());
}

TEST(ModelBuild, DeclaratorsGroupSuffixesBeforePrefixes)
{
    // The blank line splits f's declaration over two lines, so its recorded line can be checked
    // below.
    ParseRun run = parse(withBlock("struct grouping {\n"
                                   "  int *a[3];\n"
                                   "  int (*b)[4];\n"
                                   "  int c[2][5];\n"
                                   "  int [size = n] d;\n"
                                   "  int n;\n"
                                   "  int e[N + 1];\n"
                                   "  int\n\n f;\n"
                                   "};"));
    expectAccepted(run);
    classType* body = structTagged("grouping");
    ASSERT_NE(body, nullptr);

    auto* a = dynamic_cast<arrayType*>(memberType(body, "a"));
    ASSERT_NE(a, nullptr);
    // A fixed bound is stored in maxsize with variable 0. int *a[3] is an array of three pointers,
    // because the suffix binds before the star.
    EXPECT_EQ(text(a->maxsize), "3");
    EXPECT_EQ(a->variable, 0);
    ASSERT_NE(elementOf(a), nullptr);
    EXPECT_EQ(elementOf(a)->kind(), KIND_POINTER);

    Type* b = memberType(body, "b");
    // The parentheses make b a pointer whose element is an array of four.
    ASSERT_EQ(b->kind(), KIND_POINTER);
    auto* pointed = dynamic_cast<arrayType*>(elementOf(b));
    ASSERT_NE(pointed, nullptr);
    EXPECT_EQ(text(pointed->maxsize), "4");

    auto* c = dynamic_cast<arrayType*>(memberType(body, "c"));
    ASSERT_NE(c, nullptr);
    // The first dimension is the outer level: c is an array of 2 whose element is an array of 5.
    EXPECT_EQ(text(c->maxsize), "2");
    auto* row = dynamic_cast<arrayType*>(elementOf(c));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text(row->maxsize), "5");

    auto* d = dynamic_cast<arrayType*>(memberType(body, "d"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->variable, 1);
    EXPECT_EQ(text(d->size), "n");
    // The attribute form [size = n] gives a variable array; maxsize stays null when none is
    // written.
    EXPECT_EQ(d->maxsize, nullptr);

    auto* e = dynamic_cast<arrayType*>(memberType(body, "e"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->variable, 0);
    // A compound bound prints in parentheses: N + 1 comes back as "(N+1)".
    EXPECT_EQ(text(e->maxsize), "(N+1)");

    Symbol probe("f", 0);
    EXPECT_EQ(body->findMember(&probe)->line(), 10);
    // A struct member is not a parameter, unlike the procedure arguments above.
    EXPECT_FALSE(body->findMember(&probe)->isParameter());
}

TEST(ModelBuild, ExpressionsGroupAsInC)
{
    ParseRun run = parse(withBlock("struct exprs {\n"
                                   "  int a[x - y - z];\n"
                                   "  int b[p ? q : r ? s : t];\n"
                                   "  int c[-u * v];\n"
                                   "  int d[w + m * k];\n"
                                   "  int e[f(g, 0x1F, 017, 12u)];\n"
                                   "  int h[return];\n"
                                   "  int i[this];\n"
                                   "};"));
    expectAccepted(run);
    classType* body = structTagged("exprs");
    ASSERT_NE(body, nullptr);
    // The maxsize of the named member's array, or null when the member is not an array.
    auto bound = [&](const char* name) {
        auto* array = dynamic_cast<arrayType*>(memberType(body, name));
        return array ? array->maxsize : nullptr;
    };

    auto* minus = dynamic_cast<binaryExp*>(bound("a"));
    ASSERT_NE(minus, nullptr);
    EXPECT_EQ(minus->op, '-');
    EXPECT_NE(dynamic_cast<binaryExp*>(minus->left), nullptr);
    // Subtraction groups to the left, (x - y) - z: the left side is itself a binary node and the
    // right is z alone.
    EXPECT_NE(dynamic_cast<primExp*>(minus->right), nullptr);

    auto* choice = dynamic_cast<condExp*>(bound("b"));
    ASSERT_NE(choice, nullptr);
    // The conditional groups to the right, p ? q : (r ? s : t).
    EXPECT_NE(dynamic_cast<condExp*>(choice->whenFalse), nullptr);
    EXPECT_NE(dynamic_cast<primExp*>(choice->whenTrue), nullptr);

    auto* times = dynamic_cast<binaryExp*>(bound("c"));
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->op, '*');
    // Unary minus binds tighter than *, giving (-u) * v.
    auto* negated = dynamic_cast<unaryExp*>(times->left);
    ASSERT_NE(negated, nullptr);
    EXPECT_EQ(negated->op, '-');

    auto* plus = dynamic_cast<binaryExp*>(bound("d"));
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->op, '+');
    // * binds tighter than +, so the right side of w + m * k is the product.
    EXPECT_NE(dynamic_cast<binaryExp*>(plus->right), nullptr);

    auto* call = dynamic_cast<funcExp*>(bound("e"));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->name, "f");
    expressionList::cursor arguments = expressionList::begin(call->arguments);
    std::vector<std::int64_t> numbers;
    // The first argument, g, is a name (primExp) and is consumed before the loop. The cast to
    // liteExp& throws std::bad_cast if any later argument is not a literal.
    EXPECT_NE(dynamic_cast<primExp*>(arguments.next()), nullptr);
    while (expression* value = arguments.next())
        numbers.push_back(dynamic_cast<liteExp&>(*value).value);
    // 0x1F is 31 in hexadecimal and 017 is 15 in octal. 12u is 12, with the suffix not kept in the
    // value.
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{31, 15, 12}));

    auto* result = dynamic_cast<primExp*>(bound("h"));
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->symbol, nullptr);
    // The keyword return in a bound stands for the result symbol _vlrpc_return_.
    EXPECT_EQ(result->symbol->name(), "_vlrpc_return_");
    // Compared by pointer: `this` always yields the one shared thisExpression object.
    EXPECT_EQ(bound("i"), thisExpression);
}

TEST(ModelBuild, StructsUnionsEnumsAndTypedefs)
{
    ParseRun run = parse(withBlock(
        "struct link { struct link *next; long double weight; enum colour c; union nowhere *u; };\n"
        "typedef struct { int x; } anon_t;\n"
        "struct outer { struct inner { int v; } i; };\n"
        "struct tagged {\n"
        "  int k;\n"
        "  union switch (k) { case 1: int x; case 2: char x; case RED: char *p; } arms;\n"
        "  union switch (k) { case 1: int y; };\n"
        "  union switch (k) { case 1: int z; };\n"
        "};"));
    // Only the result is asserted, because one semantic error, the repeated arm name, is expected
    // below.
    ASSERT_EQ(run.result, 0) << run.errors;

    classType* node = structTagged("link");
    ASSERT_NE(node, nullptr);
    Type* next = memberType(node, "next");
    ASSERT_EQ(next->kind(), KIND_POINTER);
    // A pointer to the struct's own tag points to the very node being defined.
    EXPECT_EQ(elementOf(next), node);
    // long double is carried with base code CODE_DOUBLE.
    EXPECT_EQ(memberType(node, "weight")->baseCode(), CODE_DOUBLE);
    EXPECT_EQ(memberType(node, "c")->baseCode(), CODE_ENUM);
    // A union tag that is never defined still yields a classType named by its tag.
    auto* nowhere = dynamic_cast<classType*>(elementOf(memberType(node, "u")));
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(nowhere->keyword(), CODE_STRUCT);
    EXPECT_EQ(nowhere->nameField(), "nowhere");

    Type* alias = declaredTypes.findTypedef("anon_t");
    ASSERT_NE(alias, nullptr);
    auto* anonymous = dynamic_cast<classType*>(alias->resolve());
    ASSERT_NE(anonymous, nullptr);
    // An anonymous struct takes the name of the typedef that introduces it.
    EXPECT_EQ(anonymous->name(), "anon_t");

    // A struct declared inside another body is not reachable by its tag after the outer body
    // closes; the outer tag is.
    EXPECT_EQ(structTagged("inner"), nullptr);
    EXPECT_NE(structTagged("outer"), nullptr);

    classType* tagged = structTagged("tagged");
    ASSERT_NE(tagged, nullptr);
    auto* unionArms = dynamic_cast<unionType*>(memberType(tagged, "arms"));
    ASSERT_NE(unionArms, nullptr);
    EXPECT_EQ(text(unionArms->switch_exp), "k");
    // The arms come back in order with their case labels as written. The second x (case 2) was
    // refused, so p with label "RED" follows directly.
    symbolSet::cursor walk = symbolSet::begin(&unionArms->arms);
    Symbol* first = walk.next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "x");
    EXPECT_EQ(first->caseLabel(), "1");
    EXPECT_EQ(first->type()->name(), "int");
    Symbol* second = walk.next();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name(), "p");
    EXPECT_EQ(second->caseLabel(), "RED");
    EXPECT_EQ(walk.next(), nullptr);
    // The repeated x is the one semantic error of the run.
    EXPECT_EQ(run.semanticErrors, 1);

    // The refused arm is the only error; both unnamed switch members are
    // kept, after k and arms.
    symbolSet::cursor members = symbolSet::begin(&tagged->members);
    std::vector<std::string> names;
    while (Symbol* member = members.next())
        names.push_back(member->name());
    // Unnamed members are stored with an empty name.
    EXPECT_EQ(names, (std::vector<std::string>{"k", "arms", "", ""}));
}

// A tag named before its body is that body once it comes (also from
// inside another body, and through a typedef); a tag whose body stays
// hidden in a closed body, or never comes, stays incomplete.
TEST(ModelBuild, ForwardTagsAreTheirLaterBodies)
{
    ParseRun run =
        parse(withBlock("typedef struct fwd_node *fwd_list;\n"
                        "struct fwd_holder { struct fwd_item *item; fwd_list all; };\n"
                        "struct fwd_node { int value; fwd_list next; };\n"
                        "union fwd_item { int i; float f; };\n"
                        "struct fwd_outer { struct fwd_hidden { int x; } h; };\n"
                        "struct fwd_user { struct fwd_hidden *q; struct fwd_never *n; };\n"));
    expectAccepted(run);

    classType* node = structTagged("fwd_node");
    ASSERT_NE(node, nullptr);
    // The typedef names fwd_node before its body, and the later definition completes that same
    // node.
    EXPECT_FALSE(node->isIncomplete());
    Type* list = declaredTypes.findTypedef("fwd_list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(elementOf(list->resolve()), node);
    // The member next, typed through the typedef, also resolves back to the node.
    EXPECT_EQ(elementOf(memberType(node, "next")->resolve()), node);

    classType* holder = structTagged("fwd_holder");
    ASSERT_NE(holder, nullptr);
    auto* item = dynamic_cast<classType*>(elementOf(memberType(holder, "item")));
    ASSERT_NE(item, nullptr);
    // Named as a struct inside fwd_holder and defined later as a union, fwd_item is still the same
    // node, now with keyword CODE_UNION and a body.
    EXPECT_EQ(item, structTagged("fwd_item"));
    EXPECT_EQ(item->keyword(), CODE_UNION);
    EXPECT_FALSE(item->isEmpty());

    classType* user = structTagged("fwd_user");
    ASSERT_NE(user, nullptr);
    auto* hidden = dynamic_cast<classType*>(elementOf(memberType(user, "q")));
    ASSERT_NE(hidden, nullptr);
    // The use in fwd_user creates a fresh tag, because fwd_hidden's body is not reachable after
    // fwd_outer closes.
    EXPECT_TRUE(hidden->isIncomplete());
    auto* never = dynamic_cast<classType*>(elementOf(memberType(user, "n")));
    ASSERT_NE(never, nullptr);
    EXPECT_TRUE(never->isIncomplete());
    // Both are kept, in the order they were named, for the checks before
    // generation; the parse itself says nothing of them.
    EXPECT_EQ(run.errors, "");
    ASSERT_EQ(undefinedTags.size(), 2u);
    EXPECT_EQ(undefinedTags[0], hidden);
    EXPECT_EQ(undefinedTags[1], never);
}

TEST(ModelBuild, NoProgramAfterASyntaxErrorInTheBlock)
{
    ParseRun run = parse("interface Broken { int f(); int g(; } 1;");
    // "g(;" is a syntax error, so the parse returns 1 and no program is built.
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(currentProgram, nullptr);
    // Still 1, because the parser never got past the program block.
    EXPECT_EQ(beforeProgramBlock, 1);
}

// The block is complete at its last ";": "%" lines up to there belong before
// the program block, every later one after it.
TEST(ModelBuild, PercentLinesFollowTheEndOfTheBlock)
{
    // Both sections are reopened so that only this run's text is read back.
    leadingTextSection.reopen();
    trailingTextSection.reopen();
    ParseRun run = parse("%#include <first.h>\n"
                         "struct pct { int a; };\n"
                         "program Pct {\n"
                         "%inside the block\n"
                         "  version one { int f(); } = 1;\n"
                         "} = 3;\n"
                         "%#include <last.h>\n");
    expectAccepted(run);
    // The "%" is stripped. The line inside the program block goes to the leading section, because
    // the block is not complete until "} = 3;".
    EXPECT_EQ(sectionText(leadingTextSection), "#include <first.h>\ninside the block\n");
    EXPECT_EQ(sectionText(trailingTextSection), "#include <last.h>\n");
}

// Two runs in one process see nothing of each other: the second meets no
// registered type, tag or program of the first, so the same text is read
// the same way again instead of redefining everything.
TEST(ModelBuild, EveryRunStartsFromAnEmptyModel)
{
    // The text includes a pointer to the never-defined tag later, which is accepted.
    const std::string text =
        withBlock("typedef int counter; struct tally { counter n; }; struct later *p;");
    ParseRun first = parse(text);
    expectAccepted(first);
    // The type count after one run is the baseline for the second run.
    const int typesOfOneRun = declaredTypes.count();
    ASSERT_GT(typesOfOneRun, 0);

    ParseRun second = parse(text);
    expectAccepted(second);
    EXPECT_EQ(second.errors, first.errors);
    // An equal count shows the second run registered its types afresh rather than on top of the
    // first run's.
    EXPECT_EQ(declaredTypes.count(), typesOfOneRun);
    // Parsing alone leaves the generation error count at zero.
    EXPECT_EQ(errorCount.generation, 0);
    EXPECT_TRUE(second.programSet);
}

/*
 * Writes the parse's diagnostics to the error stream. Both kinds of error are prefixed with the
 * file of the last line marker and the current line. Syntax and semantic errors are counted in
 * errorCount, and the typedef warning is not.
 */
#include "frontend/diagnostics.h"

#include <iostream>

#include "diagnostics/error_report.h"
#include "frontend/scanner.h"

namespace {

// "<file>(<line>) ": the file of the last line marker, quotes kept.
void writeLocation(std::ostream& out) { out << currentFileName << "(" << yylineno << ") "; }

}  // namespace

sourceLocation parsePoint() { return sourceLocation{currentFileName, yylineno}; }

void reportSyntaxError()
{
    ++errorCount.syntax;
    std::cerr << "Syntax error: ";
    writeLocation(std::cerr);
}

std::ostream& reportSemanticError()
{
    ++errorCount.semantic;
    std::cerr << "Semantic error: ";
    writeLocation(std::cerr);
    return std::cerr;
}

void yyerror(const char*)
{
    reportSyntaxError();
    // yytext is the token at which the parser stopped.
    std::cerr << " near token " << yytext << std::endl;
}

void warnTypedefName(const std::string& name)
{
    static const char* const directionWords[] = {"in", "IN", "out", "OUT", "inout", "INOUT"};
    // The comparison is exact, so only the six spellings listed are warned about and "Inout" is
    // not.
    for (const char* word : directionWords) {
        if (name == word) {
            std::cerr << "Warning: ";
            writeLocation(std::cerr);
            std::cerr << "using typedef name " << name
                      << " may lead to parse error in interface declaration." << std::endl;
            return;
        }
    }
}

/*
 * Builds the SQL keyword and delimiter lists once, in function-local statics, and hands out
 * references to them for the program's lifetime.
 */
#include "foundation/qn_types.h"

const QStringList& SQLKeyWords()
{
    // The words are split on single spaces, so the literal must keep exactly one blank between
    // words. A doubled blank would add an empty entry to the list.
    static const QStringList words = QStringLiteral(
        "SELECT DISTINCT ANY ALL COALESCE NULLIF IIF CASE THEN ELSE FROM INNER JOIN LEFT RIGHT "
        "OUTER ON WHERE AND OR NOT IS NULL EXISTS HAVING ORDER GROUP BY WITH RECURSIVE AS INSERT "
        "INTO VALUES UPDATE SET DELETE CREATE TABLE ALTER COLUMN DROP VIEW DEFAULT TRIGGER BEFORE "
        "AFTER EXTERNAL FUNCTION PROCEDURE EXECUTE FOR WHILE IF EXCEPTION SEQUENCE DOMAIN BLOCK "
        "BEGIN END INTEGER CHAR VARCHAR DOUBLE PRECISION BLOB").split(QLatin1Char(' '));
    return words;
}

const QStringList& SQLDelimiters()
{
    // Quotes and line breaks count as delimiters too, so a keyword next to a string literal or at
    // a line's end is still found as a word.
    static const QStringList delimiters{
        QStringLiteral(" "), QStringLiteral(":"), QStringLiteral(";"), QStringLiteral("."),
        QStringLiteral(","), QStringLiteral("="), QStringLiteral("("), QStringLiteral(")"),
        QStringLiteral("["), QStringLiteral("]"), QStringLiteral("<"), QStringLiteral(">"),
        QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("'"), QStringLiteral("\""),
        QStringLiteral("\n"), QStringLiteral("\r")};
    return delimiters;
}

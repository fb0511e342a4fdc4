/*
 * Turns script text into a flat token vector in one forward pass, each turn first skipping blanks
 * and comments while counting lines, then reading exactly one token. Every token carries its line
 * and its begin/end offsets in the text, which parser error messages use. Identifiers keep their
 * spelling in raw and an upper-cased copy in text, numbers get their value in num, and strings get
 * their decoded value in str. The vector always ends with a single End token, and any unreadable
 * character or literal throws a PasError with SyntaxError at once.
 */
#include "platform/pascal/pascal_lexer.h"
#include "platform/pascal/pascal_interpreter.h"

namespace pascal_detail {

namespace {

bool isIdentStart(QChar c)
{
    // QChar::isLetter accepts any Unicode letter, so names in Cyrillic or other scripts are
    // identifiers too.
    return c == QLatin1Char('_') || c.isLetter();
}

bool isIdentPart(QChar c)
{
    return c == QLatin1Char('_') || c.isLetterOrNumber();
}

bool isDigit(QChar c)
{
    // Only ASCII 0-9 counts here; QChar::isDigit would also accept digits of other scripts, which
    // the number reader could not convert.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return isDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

[[noreturn]] void fail(int line, int begin, int end, const QString& message)
{
    // Every lexical error becomes a syntax error whose message starts with the line number and
    // whose span marks the offending characters.
    throw PasError{TPascalInterpreter::SyntaxError,
                   QStringLiteral("Строка %1: %2").arg(line).arg(message), line, begin, end};
}

} // namespace

std::vector<Token> tokenize(const QString& src)
{
    std::vector<Token> out;
    const int n = src.size();
    int i = 0;
    int line = 1;
    // Reads past the end as a null QChar, which matches none of the characters tested, so every
    // lookahead below needs no bounds check.
    auto at = [&](int k) { return k < n ? src[k] : QChar(); };

    while (true) {
        // Blanks and comments.
        while (i < n) {
            const QChar c = src[i];
            // Tested before isSpace because a newline is also whitespace and must be counted for
            // line numbers.
            if (c == QLatin1Char('\n')) { ++line; ++i; continue; }
            if (c.isSpace()) { ++i; continue; }
            if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('/')) {
                // Stops at the newline without consuming it, so the next turn still counts that
                // line.
                while (i < n && src[i] != QLatin1Char('\n'))
                    ++i;
                continue;
            }
            if (c == QLatin1Char('{')) {
                // An unclosed comment is reported at the line where it opened, not at the end of
                // the text.
                const int startLine = line;
                const int start = i;
                while (i < n && src[i] != QLatin1Char('}')) {
                    if (src[i] == QLatin1Char('\n'))
                        ++line;
                    ++i;
                }
                if (i >= n)
                    fail(startLine, start, start + 1, QStringLiteral("не закрыт комментарий '{'"));
                ++i;
                continue;
            }
            if (c == QLatin1Char('(') && at(i + 1) == QLatin1Char('*')) {
                const int startLine = line;
                const int start = i;
                i += 2;
                while (i < n && !(src[i] == QLatin1Char('*') && at(i + 1) == QLatin1Char(')'))) {
                    if (src[i] == QLatin1Char('\n'))
                        ++line;
                    ++i;
                }
                if (i >= n)
                    fail(startLine, start, start + 2, QStringLiteral("не закрыт комментарий '(*'"));
                i += 2;
                continue;
            }
            break;
        }
        Token t;
        t.line = line;
        t.begin = i;
        // End sits at the text length with an empty span; returning here is the only way out of
        // the loop.
        if (i >= n) {
            t.kind = TokKind::End;
            t.end = i;
            out.push_back(std::move(t));
            return out;
        }
        const QChar c = src[i];
        if (isIdentStart(c)) {
            while (i < n && isIdentPart(src[i]))
                ++i;
            t.kind = TokKind::Ident;
            t.raw = src.mid(t.begin, i - t.begin);
            // Upper-casing makes keyword and name comparisons ignore letter case, while raw keeps
            // the spelling for messages.
            t.text = t.raw.toUpper();
        } else if (isDigit(c) || (c == QLatin1Char('$') && isHexDigit(at(i + 1)))) {
            t.kind = TokKind::Number;
            if (c == QLatin1Char('$')) {
                // Hex digits are summed in a long double, so a long literal such as $FFFFFFFFFFFF
                // gives no integer overflow.
                ++i;
                long double v = 0;
                while (i < n && isHexDigit(src[i])) {
                    v = v * 16 + QString(src[i]).toInt(nullptr, 16);
                    ++i;
                }
                t.num = v;
            } else {
                while (i < n && isDigit(src[i]))
                    ++i;
                // "1..5" is a range, not a real number.
                if (at(i) == QLatin1Char('.') && isDigit(at(i + 1))) {
                    // The fraction is read only when a digit follows the dot: "3.14" takes both
                    // parts, while "1..5" stops after "1" and leaves ".." as a symbol.
                    ++i;
                    while (i < n && isDigit(src[i]))
                        ++i;
                }
                if ((at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E'))
                    && (isDigit(at(i + 1))
                        || ((at(i + 1) == QLatin1Char('+') || at(i + 1) == QLatin1Char('-')) && isDigit(at(i + 2))))) {
                    // Skips the e together with its sign or first digit; the check above
                    // guarantees at least one digit follows, so "2e" is not read as an exponent.
                    i += 2;
                    while (i < n && isDigit(src[i]))
                        ++i;
                }
                long double v = 0;
                pasTextToNumber(src.mid(t.begin, i - t.begin), v);
                t.num = v;
            }
            // A number glued to a letter, digit or underscore is rejected: "12abc" fails, as does
            // "1.5e", where the e had no digits and so ended the number.
            if (i < n && isIdentPart(src[i]))
                fail(line, t.begin, i + 1, QStringLiteral("неверное число '%1'").arg(src.mid(t.begin, i + 1 - t.begin)));
            t.raw = src.mid(t.begin, i - t.begin);
            t.text = t.raw;
        } else if (c == QLatin1Char('\'') || (c == QLatin1Char('#') && (isDigit(at(i + 1)) || at(i + 1) == QLatin1Char('$')))) {
            t.kind = TokKind::String;
            QString value;
            // Alternates quoted pieces and #codes until neither follows, so 'a'#13#10'b' becomes
            // one string of four characters.
            while (i < n) {
                if (src[i] == QLatin1Char('\'')) {
                    ++i;
                    while (true) {
                        // A quoted piece may not cross a line end, so an unclosed quote fails on
                        // its own line.
                        if (i >= n || src[i] == QLatin1Char('\n') || src[i] == QLatin1Char('\r'))
                            fail(line, t.begin, i, QStringLiteral("не закрыта строка"));
                        if (src[i] == QLatin1Char('\'')) {
                            // Two quotes in a row inside a piece stand for one quote character:
                            // 'it''s' gives it's.
                            if (at(i + 1) == QLatin1Char('\'')) {
                                value += QLatin1Char('\'');
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        value += src[i++];
                    }
                } else if (src[i] == QLatin1Char('#')) {
                    const int start = i;
                    ++i;
                    uint code = 0;
                    int digits = 0;
                    if (at(i) == QLatin1Char('$')) {
                        ++i;
                        // At most eight digits are read, which keeps code within uint without
                        // overflow both in decimal (up to 99999999) and in hex.
                        while (i < n && isHexDigit(src[i]) && digits < 8) {
                            code = code * 16 + QString(src[i]).toUInt(nullptr, 16);
                            ++i;
                            ++digits;
                        }
                    } else {
                        while (i < n && isDigit(src[i]) && digits < 8) {
                            code = code * 10 + (src[i].unicode() - '0');
                            ++i;
                            ++digits;
                        }
                    }
                    // A code needs at least one digit and must fit one UTF-16 unit, since it
                    // becomes a single QChar; #$ with no hex digit also fails here.
                    if (digits == 0 || code > 0xFFFF)
                        fail(line, start, i, QStringLiteral("неверный код символа '%1'").arg(src.mid(start, i - start)));
                    value += QChar(char16_t(code));
                } else {
                    break;
                }
            }
            t.str = value;
            t.raw = src.mid(t.begin, i - t.begin);
        } else {
            t.kind = TokKind::Sym;
            // Two-character symbols are tried first so that ":=" is not split into ":" and "=".
            static const char* const two[] = {":=", "<=", ">=", "<>", ".."};
            bool matched = false;
            for (const char* s : two) {
                if (c == QLatin1Char(s[0]) && at(i + 1) == QLatin1Char(s[1])) {
                    t.text = QString::fromLatin1(s);
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                // ^ and @ become tokens so the parser can name them as unsupported constructs
                // rather than fail on an unknown character.
                if (!QStringLiteral("+-*/=<>()[];:,.^@").contains(c))
                    fail(line, i, i + 1, QStringLiteral("недопустимый символ '%1'").arg(c));
                t.text = QString(c);
                ++i;
            }
            t.raw = t.text;
        }
        t.end = i;
        out.push_back(std::move(t));
    }
}

} // namespace pascal_detail

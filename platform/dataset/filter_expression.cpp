/*
 * Parses a record filter text into a tree and evaluates it against one record at a time. The
 * Parser tokenizes the whole text first, then builds the tree by recursive descent: OR binds
 * loosest, then AND, then NOT and parentheses, then single conditions. While parsing, field names
 * become ids and types through the Resolver, and literals are converted to the category of the
 * field they meet. Evaluation reads fields through the Record interface with three-valued logic,
 * and only a True result lets a record pass; any syntax error throws EFilterError with the
 * position.
 */
#include "platform/dataset/filter_expression.h"
#include <QRegularExpression>
#include <cmath>
#include <vector>
#include "platform/dataset/record_store.h"
#include "platform/text/stored_format.h"

namespace {

// Categories decide how two operands compare: the numeric-like ones compare by number, everything
// else by text.
enum class Cat { Null, Bool, Int, Float, Date, Text, Other };

// Boolean is tested first since it belongs to no other group; memo types compare as text, and
// binary and remaining types fall to Other, which is read as text of the field's value.
Cat catOf(TFieldType t)
{
    if (t == TFieldType::ftBoolean) return Cat::Bool;
    if (isIntegerType(t)) return Cat::Int;
    if (isFloatType(t)) return Cat::Float;
    if (isDateTimeType(t)) return Cat::Date;
    if (isStringType(t) || isMemoType(t)) return Cat::Text;
    return Cat::Other;
}

// Word holds the upper-cased keywords AND, OR, NOT, LIKE, IS, NULL, TRUE and FALSE; Number and
// Date tokens keep both their value and their written text.
enum class Tok { End, Ident, QuotedIdent, String, Number, Date, LParen, RParen, Op, Word };

struct Token
{
    Tok kind = Tok::End;
    QString text;       // identifier, string value, operator or upper-cased word
    double number = 0;
    // Offset into the filter text, reported one-based in error messages.
    int pos = 0;
};

enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge };

// A value met while evaluating.
struct Val
{
    // i holds Int and Bool values, d holds Float and Date values (field Int reads fill d too), and
    // s views the text, which owned may store.
    Cat cat = Cat::Null;
    qint64 i = 0;
    double d = 0;
    QStringView s;
    QString owned;
};

// Wildcard match where % matches any run of characters and _ any single one, with no escape. On a
// mismatch it returns to the last % seen and lets it swallow one more character. For pattern A%C
// and text ABC: A matches, % is recorded, C fails against B, so % takes B and C then matches C;
// the pattern is used up and the result is true.
bool likeMatch(QStringView text, QStringView pat, Qt::CaseSensitivity cs)
{
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    auto same = [cs](QChar a, QChar b) {
        return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    while (t < text.size()) {
        if (p < pat.size() && pat[p] == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pat.size() && (pat[p] == QLatin1Char('_') || same(pat[p], text[t]))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing % signs may match nothing, so A% matches A.
    while (p < pat.size() && pat[p] == QLatin1Char('%'))
        ++p;
    return p == pat.size();
}

} // namespace

struct TFilterExpression::Node
{
    // And, Or and Not use the children a and b; the other kinds use the operands l and r.
    enum Kind { And, Or, Not, Compare, Like, IsNull, Truth, Const } kind;
    std::unique_ptr<Node> a, b;
    // Operands of Compare / Like / IsNull / Truth.
    struct Operand
    {
        bool isField = false;
        int id = -1;
        Cat cat = Cat::Null;
        TFieldType type = TFieldType::ftUnknown;
        Val lit;              // literal value
        QString sourceText;   // literal as written (numbers), for text comparisons
    } l, r;
    CmpOp op = CmpOp::Eq;
    bool negate = false;
    bool partial = false;     // "text*" prefix comparison
    // Result of a Const node, made when the parser already knows the answer without a record.
    bool constValue = false;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
};

namespace {

using Node = TFilterExpression::Node;
using Operand = Node::Operand;

class Parser
{
public:
    Parser(const QString& text, const TFilterExpression::Resolver* resolver, bool ci, bool noPartial)
        : m_text(text), m_resolver(resolver), m_cs(ci ? Qt::CaseInsensitive : Qt::CaseSensitive),
          m_noPartial(noPartial)
    {
        // Tokenizing happens at construction, so an unclosed quote or stray character throws
        // before parse is called.
        tokenize();
    }

    std::unique_ptr<Node> parse()
    {
        // Only the End token means blank text, which yields no tree and a filter that accepts
        // every record.
        if (m_tokens.size() == 1)
            return nullptr;
        auto n = parseOr();
        // Text left after a full expression, such as a second closing parenthesis, is an error.
        if (peek().kind != Tok::End)
            fail(QStringLiteral("лишний текст"), peek().pos);
        return n;
    }

private:
    [[noreturn]] void fail(const QString& what, int pos) const
    {
        throw EFilterError(QStringLiteral("Ошибка в выражении фильтра \"%1\": %2 (позиция %3)")
                               .arg(m_text, what).arg(pos + 1));
    }

    void tokenize()
    {
        // Matches a day.month.year date with an optional time exactly at the current position; the
        // lookahead stops 1.2.2020x or 1.2.20201 from being taken as a date.
        static const QRegularExpression dateRe(QStringLiteral(
            "\\G\\d{1,2}\\.\\d{1,2}\\.\\d{4}(?: \\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d{1,3})?)?)?(?![\\w.])"));
        const QString& s = m_text;
        int i = 0;
        const int n = int(s.size());
        while (true) {
            while (i < n && s[i].isSpace())
                ++i;
            Token t;
            t.pos = i;
            if (i >= n) {
                m_tokens.push_back(t);
                return;
            }
            const QChar c = s[i];
            if (c == QLatin1Char('(')) { t.kind = Tok::LParen; ++i; }
            else if (c == QLatin1Char(')')) { t.kind = Tok::RParen; ++i; }
            else if (c == QLatin1Char('\'')) {
                QString v;
                ++i;
                bool closed = false;
                while (i < n) {
                    if (s[i] == QLatin1Char('\'')) {
                        if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) { v += QLatin1Char('\''); i += 2; continue; }
                        ++i;
                        closed = true;
                        break;
                    }
                    v += s[i++];
                }
                if (!closed)
                    fail(QStringLiteral("не закрыта кавычка"), t.pos);
                t.kind = Tok::String;
                t.text = v;
            } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
                // A name in [] or "" runs to the first matching closer with no escape, and its
                // spaces at both ends are dropped.
                const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
                const int end = int(s.indexOf(close, i + 1));
                if (end < 0)
                    fail(QStringLiteral("не закрыто имя поля"), t.pos);
                t.kind = Tok::QuotedIdent;
                t.text = s.mid(i + 1, end - i - 1).trimmed();
                i = end + 1;
            } else if (c == QLatin1Char('=') ) { t.kind = Tok::Op; t.text = QStringLiteral("="); ++i; }
            else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')) {
                QString op(c);
                if (i + 1 < n && (s[i + 1] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i + 1] == QLatin1Char('>'))))
                    op += s[i + 1];
                if (op == QLatin1String("!"))
                    fail(QStringLiteral("неизвестный знак '!'"), t.pos);
                t.kind = Tok::Op;
                t.text = op;
                i += int(op.size());
            } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i + 1 < n
                                       && (s[i + 1].isDigit() || s[i + 1] == QLatin1Char('.')) && signAllowed())) {
                const auto dm = dateRe.match(s, i, QRegularExpression::NormalMatch);
                // Dates are tried first because 1.2.2020 would otherwise read as the number 1.2; a
                // signed value is never a date.
                if (dm.hasMatch() && c.isDigit()) {
                    double d = 0;
                    if (!parseStoredDateTime(dm.captured(0), d))
                        fail(QStringLiteral("неверная дата '%1'").arg(dm.captured(0)), t.pos);
                    t.kind = Tok::Date;
                    t.number = d;
                    t.text = dm.captured(0);
                    i += int(dm.capturedLength(0));
                } else {
                    // Digits with at most one . or , that has a digit after it; the comma becomes
                    // a point, so 1,5 reads as 1.5.
                    int j = i + 1;
                    bool sep = false;
                    while (j < n && (s[j].isDigit() || (!sep && (s[j] == QLatin1Char('.') || s[j] == QLatin1Char(','))
                                                        && j + 1 < n && s[j + 1].isDigit()))) {
                        if (!s[j].isDigit())
                            sep = true;
                        ++j;
                    }
                    // An exponent is taken only when digits follow, so in 2e the e stays and is
                    // then rejected as a letter after a number.
                    if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                        int k = j + 1;
                        if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                            ++k;
                        if (k < n && s[k].isDigit()) {
                            while (k < n && s[k].isDigit())
                                ++k;
                            j = k;
                        }
                    }
                    // A letter right after digits, as in 12abc, is an error rather than two
                    // tokens.
                    if (j < n && (s[j].isLetter() || s[j] == QLatin1Char('_')))
                        fail(QStringLiteral("неверное число"), t.pos);
                    t.text = s.mid(i, j - i);
                    QString norm = t.text;
                    norm.replace(QLatin1Char(','), QLatin1Char('.'));
                    bool ok = false;
                    t.number = norm.toDouble(&ok);
                    if (!ok)
                        fail(QStringLiteral("неверное число"), t.pos);
                    t.kind = Tok::Number;
                    i = j;
                }
            } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#')
                       || c == QLatin1Char('@')) {
                int j = i + 1;
                while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j] == QLatin1Char('$')
                                 || s[j] == QLatin1Char('#') || s[j] == QLatin1Char('@') || s[j] == QLatin1Char('.')))
                    ++j;
                t.text = s.mid(i, j - i);
                const QString up = t.text.toUpper();
                static const QStringList words = {QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"),
                                                  QStringLiteral("LIKE"), QStringLiteral("IS"), QStringLiteral("NULL"),
                                                  QStringLiteral("TRUE"), QStringLiteral("FALSE")};
                if (words.contains(up)) {
                    t.kind = Tok::Word;
                    t.text = up;
                } else {
                    t.kind = Tok::Ident;
                }
                i = j;
            } else {
                fail(QStringLiteral("неизвестный знак '%1'").arg(c), t.pos);
            }
            m_tokens.push_back(t);
        }
    }

    // A sign starts a number only at the start or after an operator, an opening parenthesis or a
    // keyword other than NULL, TRUE and FALSE; so in A>-1 the minus belongs to -1.
    bool signAllowed() const
    {
        if (m_tokens.empty())
            return true;
        const Token& prev = m_tokens.back();
        return prev.kind == Tok::Op || prev.kind == Tok::LParen
               || (prev.kind == Tok::Word && prev.text != QLatin1String("NULL") && prev.text != QLatin1String("TRUE")
                   && prev.text != QLatin1String("FALSE"));
    }

    const Token& peek() const { return m_tokens[m_at]; }
    const Token& take() { return m_tokens[m_at++]; }
    bool isWord(const char* w) const { return peek().kind == Tok::Word && peek().text == QLatin1String(w); }

    // Each level loops, so A OR B OR C builds left-nested nodes and A OR B AND C becomes A OR (B
    // AND C).
    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (isWord("OR")) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Or;
            n->a = std::move(left);
            n->b = parseAnd();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (isWord("AND")) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::And;
            n->a = std::move(left);
            n->b = parseNot();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> parseNot()
    {
        // NOT recurses into itself, so NOT NOT A is allowed; a parenthesised group re-enters at
        // the OR level.
        if (isWord("NOT")) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Not;
            n->a = parseNot();
            return n;
        }
        if (peek().kind == Tok::LParen) {
            take();
            auto inner = parseOr();
            if (peek().kind != Tok::RParen)
                fail(QStringLiteral("ожидается ')'"), peek().pos);
            take();
            return inner;
        }
        return parseCondition();
    }

    Operand parseOperand()
    {
        const Token& t = peek();
        Operand o;
        switch (t.kind) {
        case Tok::Ident:
        case Tok::QuotedIdent: {
            take();
            // Without a resolver every name gets id 0 as a string field, so checkSyntax accepts
            // any name.
            const int id = m_resolver ? m_resolver->fieldId(t.text) : 0;
            if (id < 0) {
                if (t.kind == Tok::QuotedIdent && m_text[t.pos] == QLatin1Char('"')) {
                    // A double-quoted text that names no field reads as a text.
                    o.cat = Cat::Text;
                    o.lit.cat = Cat::Text;
                    o.lit.owned = t.text;
                    return o;
                }
                // Reached for any unknown bare or bracketed name.
                fail(QStringLiteral("поле '%1' не найдено").arg(t.text), t.pos);
            }
            o.isField = true;
            o.id = id;
            o.type = m_resolver ? m_resolver->fieldType(id) : TFieldType::ftString;
            o.cat = catOf(o.type);
            return o;
        }
        case Tok::String:
            take();
            o.cat = Cat::Text;
            o.lit.cat = Cat::Text;
            o.lit.owned = t.text;
            return o;
        case Tok::Number:
            take();
            o.sourceText = t.text;
            // A number is Int only if whole, below 9e18 in size and written without a separator:
            // 12 and 1e3 give Int 12 and 1000, while 12.0 gives Float.
            if (std::floor(t.number) == t.number && std::fabs(t.number) < 9.0e18
                && !t.text.contains(QLatin1Char('.')) && !t.text.contains(QLatin1Char(','))) {
                o.cat = Cat::Int;
                o.lit.cat = Cat::Int;
                o.lit.i = qint64(t.number);
            } else {
                o.cat = Cat::Float;
                o.lit.cat = Cat::Float;
            }
            // d is filled for both categories, so an Int literal can also compare as a double.
            o.lit.d = t.number;
            return o;
        case Tok::Date:
            take();
            o.cat = Cat::Date;
            o.lit.cat = Cat::Date;
            o.lit.d = t.number;
            o.sourceText = t.text;
            return o;
        case Tok::Word:
            if (t.text == QLatin1String("NULL")) {
                take();
                o.cat = Cat::Null;
                return o;
            }
            if (t.text == QLatin1String("TRUE") || t.text == QLatin1String("FALSE")) {
                take();
                o.cat = Cat::Bool;
                o.lit.cat = Cat::Bool;
                o.lit.i = t.text == QLatin1String("TRUE") ? 1 : 0;
                o.sourceText = t.text;
                return o;
            }
            break;
        default:
            break;
        }
        fail(QStringLiteral("ожидается поле или значение"), t.pos);
    }

    // Converts a literal to the category of the field it is compared with,
    // when it can; otherwise it stays as it is and compares as text.
    static void adapt(Operand& lit, const Operand& field)
    {
        // Only a literal facing a field changes; two literals or two fields stay as written.
        if (lit.isField || !field.isField || lit.cat == Cat::Null)
            return;
        if (lit.cat == Cat::Text) {
            const QString& text = lit.lit.owned;
            switch (field.cat) {
            case Cat::Int:
            case Cat::Float: {
                double d = 0;
                // Text that does not parse stays text, so a number field compared with 'abc' falls
                // to text comparison.
                if (parseStoredFloat(text, d)) {
                    lit.cat = lit.lit.cat = Cat::Float;
                    lit.lit.d = d;
                }
                break;
            }
            case Cat::Date: {
                double d = 0;
                if (parseStoredDateTime(text, d)) {
                    lit.cat = lit.lit.cat = Cat::Date;
                    lit.lit.d = d;
                }
                break;
            }
            case Cat::Bool: {
                bool b = false;
                if (parseStoredBool(text, b)) {
                    lit.cat = lit.lit.cat = Cat::Bool;
                    lit.lit.i = b;
                }
                break;
            }
            default:
                break;
            }
        } else if (field.cat == Cat::Text || field.cat == Cat::Other) {
            // A number compared with a text field compares with its written text.
            lit.cat = lit.lit.cat = Cat::Text;
            // sourceText holds the written number, so NAME = 007 compares with 007, not 7.
            lit.lit.owned = lit.sourceText;
        }
    }

    std::unique_ptr<Node> parseCondition()
    {
        auto n = std::make_unique<Node>();
        // Case sensitivity is fixed per node at parse time.
        n->cs = m_cs;
        n->l = parseOperand();
        const Token& t = peek();
        if (t.kind == Tok::Op) {
            take();
            const QString& op = t.text;
            n->op = op == QLatin1String("=") ? CmpOp::Eq
                  : (op == QLatin1String("<>") || op == QLatin1String("!=")) ? CmpOp::Ne
                  : op == QLatin1String("<") ? CmpOp::Lt
                  : op == QLatin1String("<=") ? CmpOp::Le
                  : op == QLatin1String(">") ? CmpOp::Gt : CmpOp::Ge;
            n->r = parseOperand();
            // Checked before adapt, since a NULL operand has no category to convert to.
            if (n->l.cat == Cat::Null || n->r.cat == Cat::Null) {
                // F = NULL and F <> NULL test for null; other comparisons with NULL fail.
                Operand& other = n->l.cat == Cat::Null ? n->r : n->l;
                if (n->op == CmpOp::Eq || n->op == CmpOp::Ne) {
                    n->kind = Node::IsNull;
                    n->negate = n->op == CmpOp::Ne;
                    n->l = other;
                    if (!n->l.isField) {
                        n->kind = Node::Const;
                        // With no field, NULL = NULL is true, NULL <> NULL false, 5 = NULL false
                        // and 5 <> NULL true.
                        n->constValue = (n->l.cat == Cat::Null) != n->negate;
                    }
                } else {
                    n->kind = Node::Const;
                    n->constValue = false;
                }
                return n;
            }
            n->kind = Node::Compare;
            // Both directions are tried because either side may be the literal; a side that is not
            // a literal facing a field comes back unchanged.
            adapt(n->r, n->l);
            adapt(n->l, n->r);
            // Only a text literal on the right of = or <> gets the prefix rule: NAME = 'Ab*' keeps
            // records whose NAME starts with Ab, and <> keeps the rest.
            if (!m_noPartial && (n->op == CmpOp::Eq || n->op == CmpOp::Ne) && !n->r.isField
                && n->r.lit.cat == Cat::Text && n->r.lit.owned.endsWith(QLatin1Char('*'))) {
                n->partial = true;
                n->r.lit.owned.chop(1);
            }
            // The views are set only now, after adapt and the * removal have finished changing the
            // owned text.
            finalize(n->l);
            finalize(n->r);
            return n;
        }
        bool notLike = false;
        // NOT LIKE is recognised only after an operand; a NOT opening a condition was already
        // taken by parseNot.
        if (isWord("NOT") && m_at + 1 < m_tokens.size() && m_tokens[m_at + 1].kind == Tok::Word
            && m_tokens[m_at + 1].text == QLatin1String("LIKE")) {
            take();
            notLike = true;
        }
        if (isWord("LIKE")) {
            take();
            n->kind = Node::Like;
            n->negate = notLike;
            n->r = parseOperand();
            if (n->r.cat == Cat::Null) {
                n->kind = Node::Const;
                n->constValue = false;
                return n;
            }
            // A number, date or Boolean pattern is matched by its written text, so CODE LIKE 12
            // matches the text 12.
            if (!n->r.isField && n->r.lit.cat != Cat::Text) {
                n->r.lit.owned = n->r.sourceText;
                n->r.cat = n->r.lit.cat = Cat::Text;
            }
            finalize(n->l);
            finalize(n->r);
            return n;
        }
        if (isWord("IS")) {
            take();
            n->kind = Node::IsNull;
            if (isWord("NOT")) {
                take();
                n->negate = true;
            }
            if (!isWord("NULL"))
                fail(QStringLiteral("ожидается NULL"), peek().pos);
            take();
            // A literal tested with IS NULL is decided now: NULL IS NULL and 5 IS NOT NULL are
            // true.
            if (!n->l.isField) {
                n->kind = Node::Const;
                n->constValue = (n->l.cat == Cat::Null) != n->negate;
            }
            return n;
        }
        // A lone operand: a Boolean field or TRUE / FALSE.
        if (n->l.cat == Cat::Bool || (n->l.isField && n->l.cat == Cat::Int)) {
            n->kind = Node::Truth;
            return n;
        }
        fail(QStringLiteral("ожидается оператор сравнения"), t.pos);
    }

    // Runs on the operands as stored in the node, so lit.s points into that node's own owned
    // string.
    static void finalize(Operand& o)
    {
        if (!o.isField && o.lit.cat == Cat::Text)
            o.lit.s = o.lit.owned;
    }

    QString m_text;
    const TFilterExpression::Resolver* m_resolver;
    Qt::CaseSensitivity m_cs;
    bool m_noPartial;
    std::vector<Token> m_tokens;
    size_t m_at = 0;
};

Val readOperand(const Operand& o, const TFilterExpression::Record& rec)
{
    // Literals come back as parsed; a null field gives a Null value.
    if (!o.isField)
        return o.lit;
    Val v;
    if (rec.isNull(o.id))
        return v;
    v.cat = o.cat;
    switch (o.cat) {
    case Cat::Bool:
    case Cat::Int: v.i = rec.intValue(o.id); v.d = double(v.i); break;
    case Cat::Float:
    case Cat::Date: v.d = rec.floatValue(o.id); break;
    case Cat::Text: v.s = rec.stringValue(o.id); break;
    default:
        // Types in Other, such as blobs, compare as the text of their generic value.
        v.cat = Cat::Text;
        v.owned = rec.value(o.id).toString();
        v.s = v.owned;
        break;
    }
    return v;
}

// Gives text for a text comparison. A literal keeps its written form, so 007 stays 007 and dates
// stay as typed; field values of other categories are formatted, using the field's type for floats
// and dates. scratch holds any text built here so the returned view lives as long as the caller's
// string.
QStringView textOf(const Val& v, const Operand& o, QString& scratch)
{
    if (v.cat == Cat::Text)
        return v.s.isNull() && !v.owned.isNull() ? QStringView(v.owned) : v.s;
    if (!o.isField && !o.sourceText.isEmpty()) {
        scratch = o.sourceText;
        return scratch;
    }
    switch (v.cat) {
    case Cat::Bool: scratch = storedBool(v.i != 0); break;
    case Cat::Int: scratch = storedInteger(v.i); break;
    case Cat::Float:
        scratch = o.isField ? canonicalToText(QVariant(v.d), o.type) : storedFloat(v.d);
        break;
    case Cat::Date:
        scratch = o.isField ? canonicalToText(QVariant(v.d), o.type) : storedDateTime(v.d);
        break;
    default: scratch = v.owned; break;
    }
    return scratch;
}

// c is a three-way result: negative, zero or positive.
bool applyOp(CmpOp op, int c)
{
    switch (op) {
    case CmpOp::Eq: return c == 0;
    case CmpOp::Ne: return c != 0;
    case CmpOp::Lt: return c < 0;
    case CmpOp::Le: return c <= 0;
    case CmpOp::Gt: return c > 0;
    case CmpOp::Ge: return c >= 0;
    }
    return false;
}

// Three-valued: a comparison with a null is unknown, and NOT unknown stays
// unknown, so NOT ACTIVE leaves out a record whose ACTIVE is null.
enum Tri : int { False = 0, True = 1, Unknown = 2 };

Tri tri(bool b) { return b ? True : False; }

// A Compare or Like with a null side is Unknown, while IS NULL and Const always give True or
// False.
Tri evalNode(const Node& n, const TFilterExpression::Record& rec)
{
    switch (n.kind) {
    case Node::And: {
        const Tri a = evalNode(*n.a, rec);
        // False AND anything is False, so the right side is skipped.
        if (a == False)
            return False;
        const Tri b = evalNode(*n.b, rec);
        if (b == False)
            return False;
        // Unknown AND True is Unknown; a False side was already returned.
        return a == True && b == True ? True : Unknown;
    }
    case Node::Or: {
        const Tri a = evalNode(*n.a, rec);
        // True OR anything is True, so the right side is skipped.
        if (a == True)
            return True;
        const Tri b = evalNode(*n.b, rec);
        if (b == True)
            return True;
        return a == False && b == False ? False : Unknown;
    }
    case Node::Not: {
        const Tri a = evalNode(*n.a, rec);
        return a == Unknown ? Unknown : (a == True ? False : True);
    }
    case Node::Const: return tri(n.constValue);
    case Node::IsNull: return tri((n.l.isField && rec.isNull(n.l.id)) != n.negate);
    case Node::Truth: {
        const Val v = readOperand(n.l, rec);
        return v.cat == Cat::Null ? Unknown : tri(v.i != 0);
    }
    case Node::Like: {
        const Val a = readOperand(n.l, rec);
        const Val b = readOperand(n.r, rec);
        if (a.cat == Cat::Null || b.cat == Cat::Null)
            return Unknown;
        QString s1, s2;
        return tri(likeMatch(textOf(a, n.l, s1), textOf(b, n.r, s2), n.cs) != n.negate);
    }
    case Node::Compare: {
        const Val a = readOperand(n.l, rec);
        const Val b = readOperand(n.r, rec);
        if (a.cat == Cat::Null || b.cat == Cat::Null)
            return Unknown;
        int c = 0;
        // Int, Float, Bool and Date all compare as numbers; a text side on either makes both
        // compare as text.
        const bool aNum = a.cat == Cat::Int || a.cat == Cat::Float || a.cat == Cat::Bool || a.cat == Cat::Date;
        const bool bNum = b.cat == Cat::Int || b.cat == Cat::Float || b.cat == Cat::Bool || b.cat == Cat::Date;
        if (aNum && bNum) {
            // Two integer-like values compare as 64-bit integers, as doubles lose digits above
            // 2^53; mixed cases compare doubles, so Int 2 equals Float 2.0.
            if ((a.cat == Cat::Int || a.cat == Cat::Bool) && (b.cat == Cat::Int || b.cat == Cat::Bool))
                c = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
            else
                c = a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
        } else {
            QString s1, s2;
            const QStringView ta = textOf(a, n.l, s1);
            const QStringView tb = textOf(b, n.r, s2);
            // The prefix test replaces the ordinary comparison, and only = and <> reach it.
            if (n.partial) {
                const bool hit = ta.startsWith(tb, n.cs);
                return tri(n.op == CmpOp::Eq ? hit : !hit);
            }
            c = ta.compare(tb, n.cs);
        }
        return tri(applyOp(n.op, c));
    }
    }
    return False;
}

} // namespace

TFilterExpression::TFilterExpression(const QString& text, const Resolver& resolver, bool caseInsensitive,
                                     bool noPartialCompare)
{
    Parser p(text, &resolver, caseInsensitive, noPartialCompare);
    // Parse errors throw from the constructor, so no half-built expression exists.
    m_root = p.parse();
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::isEmpty() const
{
    return !m_root;
}

bool TFilterExpression::evaluate(const Record& record) const
{
    // An expression with no tree passes every record; Unknown fails like False.
    return !m_root || evalNode(*m_root, record) == True;
}

void TFilterExpression::checkSyntax(const QString& text)
{
    // With no resolver, names are not checked against any data set: only syntax errors throw.
    Parser p(text, nullptr, false, false);
    p.parse();
}

/*
 * Parses and evaluates the report's expression language. A recursive-descent Parser builds a Node
 * tree, which TReportEvaluator caches by its exact text; eval walks the tree, asking the scope for
 * names, totals and user functions. expandText replaces each bracketed part of a text with its
 * shown value. Values are QVariants converted on demand by toText, toNumber and toBool, and every
 * failure raises EReportError.
 */
#include "platform/report/report_expression.h"
#include "platform/text/date_time.h"
#include "platform/text/format.h"

#include <QDate>
#include <cmath>

// Unary nodes have one child, Binary two, and a Call owns its argument nodes while argTexts keeps
// their source. A Name keeps its quoted segments with their double quotes; the engine's
// nameSegments drops them when it looks the name up.
struct TReportEvaluator::Node
{
    enum Kind { Literal, Name, Call, Unary, Binary } kind = Literal;
    QVariant value;                 // Literal
    QString name;                   // Name (as written, quotes removed), Call (upper case), operator
    std::vector<std::unique_ptr<Node>> args;
    QStringList argTexts;           // Call: the arguments as written
};

namespace {

using Node = TReportEvaluator::Node;

// The message carries the whole expression, not the position of the error.
EReportError syntaxError(const QString& expression)
{
    return EReportError(QStringLiteral("Ошибка в выражении: %1").arg(expression));
}

// Digits and # count, so PAGE# and LINE# read as single names.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

// Holds a reference to the text, which must outlive it. Precedence from loosest: OR, AND, NOT, one
// comparison, + and -, then * / MOD DIV, unary signs, primaries.
class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    // Anything left over is a syntax error: a<b<c stops after a<b and fails on <c.
    std::unique_ptr<Node> parseAll()
    {
        auto node = parseOr();
        skipBlanks();
        if (m_pos != m_text.size())
            throw syntaxError(m_text);
        return node;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    // A keyword matches in any letter case, but only as a whole word: in ORDER the OR is followed
    // by a name character, so ORDER stays a name.
    bool peekWord(const char* word)
    {
        skipBlanks();
        const QLatin1String w(word);
        if (m_text.mid(m_pos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const int end = m_pos + int(w.size());
        return end >= m_text.size() || !isNameChar(m_text.at(end));
    }
    bool takeWord(const char* word)
    {
        if (!peekWord(word))
            return false;
        m_pos += int(qstrlen(word));
        return true;
    }
    // Operators match exactly and need no word boundary.
    bool take(const char* op)
    {
        skipBlanks();
        const QLatin1String o(op);
        if (m_text.mid(m_pos, o.size()) != o)
            return false;
        m_pos += int(o.size());
        return true;
    }
    static std::unique_ptr<Node> binary(const QString& op, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = Node::Binary;
        n->name = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (takeWord("OR"))
            left = binary(QStringLiteral("OR"), std::move(left), parseAnd());
        return left;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (takeWord("AND"))
            left = binary(QStringLiteral("AND"), std::move(left), parseNot());
        return left;
    }
    std::unique_ptr<Node> parseNot()
    {
        if (takeWord("NOT")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = QStringLiteral("NOT");
            n->args.push_back(parseNot());
            return n;
        }
        return parseComparison();
    }
    std::unique_ptr<Node> parseComparison()
    {
        auto left = parseAdditive();
        // Two-character operators are tried first so that <= is not read as < and then =. At most
        // one comparison is taken.
        for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
            if (take(op))
                return binary(QLatin1String(op), std::move(left), parseAdditive());
        }
        return left;
    }
    std::unique_ptr<Node> parseAdditive()
    {
        auto left = parseTerm();
        for (;;) {
            if (take("+"))
                left = binary(QStringLiteral("+"), std::move(left), parseTerm());
            else if (take("-"))
                left = binary(QStringLiteral("-"), std::move(left), parseTerm());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseTerm()
    {
        auto left = parseUnary();
        for (;;) {
            if (take("*"))
                left = binary(QStringLiteral("*"), std::move(left), parseUnary());
            else if (take("/"))
                left = binary(QStringLiteral("/"), std::move(left), parseUnary());
            else if (takeWord("MOD"))
                left = binary(QStringLiteral("MOD"), std::move(left), parseUnary());
            else if (takeWord("DIV"))
                left = binary(QStringLiteral("DIV"), std::move(left), parseUnary());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseUnary()
    {
        // Signs nest, so --x is -(-x); a leading + is dropped.
        if (take("-")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = QStringLiteral("-");
            n->args.push_back(parseUnary());
            return n;
        }
        if (take("+"))
            return parseUnary();
        return parsePrimary();
    }
    std::unique_ptr<Node> parsePrimary()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            throw syntaxError(m_text);
        const QChar c = m_text.at(m_pos);
        if (take("(")) {
            auto n = parseOr();
            if (!take(")"))
                throw syntaxError(m_text);
            return n;
        }
        auto n = std::make_unique<Node>();
        // A single-quoted text literal.
        if (c == QLatin1Char('\'')) {
            n->value = readQuoted(QLatin1Char('\''));
            return n;
        }
        if (c.isDigit()) {
            const int start = m_pos;
            while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            const double d = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok)
                throw syntaxError(m_text);
            n->value = d;
            return n;
        }
        if (!isNameChar(c) && c != QLatin1Char('"'))
            throw syntaxError(m_text);
        // A name: segments joined by "." where a segment is a word or "quoted".
        QString name;
        bool quoted = false;
        // A dot joins segments only when a name character or quote follows it; otherwise it is
        // left in the text and fails later.
        for (;;) {
            if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('"')) {
                name += QLatin1Char('"') + readQuoted(QLatin1Char('"')) + QLatin1Char('"');
                quoted = true;
            } else {
                const int start = m_pos;
                while (m_pos < m_text.size() && isNameChar(m_text.at(m_pos)))
                    ++m_pos;
                if (start == m_pos)
                    throw syntaxError(m_text);
                name += m_text.mid(start, m_pos - start);
            }
            if (m_pos + 1 < m_text.size() && m_text.at(m_pos) == QLatin1Char('.') &&
                (isNameChar(m_text.at(m_pos + 1)) || m_text.at(m_pos + 1) == QLatin1Char('"'))) {
                name += QLatin1Char('.');
                ++m_pos;
                continue;
            }
            break;
        }
        skipBlanks();
        // Only an unquoted one-word name followed by ( is a call; its name is upper-cased, so
        // calls match in any case. Each argument's text is kept trimmed, so SUM( Qty ) keeps Qty,
        // the key its total is stored under.
        if (!quoted && !name.contains(QLatin1Char('.')) && m_pos < m_text.size() &&
            m_text.at(m_pos) == QLatin1Char('(')) {
            ++m_pos;
            n->kind = Node::Call;
            n->name = name.toUpper();
            skipBlanks();
            if (!take(")")) {
                for (;;) {
                    skipBlanks();
                    const int start = m_pos;
                    n->args.push_back(parseOr());
                    n->argTexts << m_text.mid(start, m_pos - start).trimmed();
                    if (take(")"))
                        break;
                    if (!take(","))
                        throw syntaxError(m_text);
                }
            }
            return n;
        }
        n->kind = Node::Name;
        n->name = name;
        return n;
    }
    // A doubled quote stands for one: 'it''s' reads it's. A text that ends before the closing
    // quote raises.
    QString readQuoted(QChar quote)
    {
        QString out;
        ++m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == quote) {
                if (m_pos < m_text.size() && m_text.at(m_pos) == quote) {
                    out += quote;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
        throw syntaxError(m_text);
    }

    const QString& m_text;
    int m_pos = 0;
};

// Bool counts as numeric, so true adds and compares as 1.
bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Two numbers compare numerically; when either side is a date, both go through toNumber (a
// non-numeric text raises); otherwise the texts compare case-sensitively, so '10' sorts before
// '9'.
int compareValues(const QVariant& a, const QVariant& b)
{
    if (isNumeric(a) && isNumeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate ||
        b.typeId() == QMetaType::QDateTime) {
        const double x = TReportEvaluator::toNumber(a), y = TReportEvaluator::toNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return TReportEvaluator::toText(a).compare(TReportEvaluator::toText(b));
}

// The "]" that closes the "[" at open (brackets inside quotes do not count); -1 when none.
int closingBracket(const QString& text, int open)
{
    // Brackets nest: for [a[b]c] the outer ] is found. A quote starts a span that ends at the same
    // quote character, and brackets inside it do not count.
    int depth = 0;
    QChar quote;
    for (int j = open; j < text.size(); ++j) {
        const QChar c = text.at(j);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']') && --depth == 0) {
            return j;
        }
    }
    return -1;
}

// The name in SUM(name); nullptr for any other expression.
const Node* summedName(const Node& node)
{
    // Only a SUM of one plain name qualifies: SUM(Price), not SUM(Price*Qty).
    if (node.kind != Node::Call || node.name != QLatin1String("SUM") || node.args.size() != 1 ||
        node.args.front()->kind != Node::Name)
        return nullptr;
    return node.args.front().get();
}

void collectSums(const Node& node, QStringList& out)
{
    // Nested SUMs are collected too, in tree order; duplicates stay for the caller to drop, and a
    // SUM without arguments adds nothing.
    if (node.kind == Node::Call && node.name == QLatin1String("SUM") && !node.argTexts.isEmpty())
        out << node.argTexts.first();
    for (const auto& a : node.args)
        collectSums(*a, out);
}

} // namespace

TReportEvaluator::TReportEvaluator(TReportScope& scope) : m_scope(scope) {}
TReportEvaluator::~TReportEvaluator() = default;

// Only successful parses are cached, so a bad expression raises again on each use; cached trees
// live as long as the evaluator.
const TReportEvaluator::Node& TReportEvaluator::parsed(const QString& expression)
{
    auto it = m_cache.constFind(expression);
    if (it != m_cache.constEnd())
        return **it;
    std::shared_ptr<Node> node = Parser(expression).parseAll();
    m_cache.insert(expression, node);
    return *node;
}

QVariant TReportEvaluator::evaluate(const QString& expression)
{
    return eval(parsed(expression));
}

QStringList TReportEvaluator::sumArguments(const QString& expression)
{
    QStringList out;
    collectSums(parsed(expression), out);
    return out;
}

QStringList TReportEvaluator::expressionParts(const QString& text)
{
    QStringList parts;
    int i = 0;
    // Parts are returned in order, nested brackets included; scanning stops at the first [ with no
    // closing ].
    while ((i = text.indexOf(QLatin1Char('['), i)) >= 0) {
        const int j = closingBracket(text, i);
        if (j < 0)
            break;
        parts << text.mid(i + 1, j - i - 1);
        i = j + 1;
    }
    return parts;
}

QString TReportEvaluator::expandText(const QString& text)
{
    // A plain name the scope knows as a field shows the field's display text; SUM of a field is
    // formatted like that field; anything else goes through toText. Example: Page [PAGE#] on page
    // 3 gives Page 3. An unclosed [ and what follows are copied unchanged.
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    int i = 0;
    int copied = 0;
    while ((i = text.indexOf(QLatin1Char('['), i)) >= 0) {
        const int j = closingBracket(text, i);
        if (j < 0)
            break;
        out += QStringView(text).mid(copied, i - copied);
        const QString expression = text.mid(i + 1, j - i - 1);
        const Node& node = parsed(expression);
        QString shown;
        if (!(node.kind == Node::Name && m_scope.displayText(node.name, shown))) {
            const QVariant value = eval(node);
            const Node* summed = summedName(node);
            if (!(summed && m_scope.displayTextAs(summed->name, value, shown)))
                shown = toText(value);
        }
        out += shown;
        i = copied = j + 1;
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString TReportEvaluator::toText(const QVariant& value)
{
    // Null or invalid gives empty text. Dates pass through dateToDateTime; a date-time adds its
    // time as a fraction of a day, 12:00 adding 0.5. Bool gives 1 or 0.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    case QMetaType::QDate:
        return DateToStr(dateToDateTime(value.toDate()));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return DateTimeToStr(dateToDateTime(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

double TReportEvaluator::toNumber(const QVariant& value)
{
    if (isNumeric(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QDate)
        return dateToDateTime(value.toDate());
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dateToDateTime(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    // Texts are trimmed; empty text is 0, and any other text must parse as a number or raises.
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    double d = 0;
    if (!TryStrToFloat(text, d))
        throw EReportError(QStringLiteral("'%1' не является числом").arg(text));
    return d;
}

// Text is false only when empty, 0 or false in any case, and it is not parsed, so '0.0' is true.
// Other values are true when non-zero; an invalid value gives empty text in toNumber, hence 0 and
// false.
bool TReportEvaluator::toBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString();
        return !t.isEmpty() && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && t != QLatin1String("0");
    }
    return toNumber(value) != 0;
}

QVariant TReportEvaluator::eval(const Node& node)
{
    switch (node.kind) {
    case Node::Literal:
        return node.value;
    // The scope comes first, so a field named DATE hides the current date. COUNT, DATE and TIME
    // also work without parentheses, TIME as text in H:mm:ss form.
    case Node::Name: {
        QVariant v;
        if (m_scope.value(node.name, v))
            return v;
        const QString upper = node.name.toUpper();
        if (upper == QLatin1String("COUNT"))
            return m_scope.aggregate(upper, QString());
        if (upper == QLatin1String("DATE"))
            return QDate::currentDate();
        if (upper == QLatin1String("TIME"))
            return QTime::currentTime().toString(QStringLiteral("H:mm:ss"));
        throw EReportError(QStringLiteral("Неизвестное имя в выражении: %1").arg(node.name));
    }
    case Node::Unary: {
        const QVariant v = eval(*node.args[0]);
        if (node.name == QLatin1String("NOT"))
            return !toBool(v);
        // Negation goes through toNumber, so the minus of a non-numeric text raises.
        return -toNumber(v);
    }
    case Node::Binary: {
        const QString& op = node.name;
        // Short-circuit: the right side is not evaluated when the left decides, so it may hold an
        // expression that would raise.
        if (op == QLatin1String("AND"))
            return toBool(eval(*node.args[0])) && toBool(eval(*node.args[1]));
        if (op == QLatin1String("OR"))
            return toBool(eval(*node.args[0])) || toBool(eval(*node.args[1]));
        const QVariant a = eval(*node.args[0]);
        const QVariant b = eval(*node.args[1]);
        // Texts join when either side is a string and they are not both numbers: 'No ' + 5 gives
        // text. Otherwise both sides become numbers, so a date plus 1 gives the next day's number.
        if (op == QLatin1String("+")) {
            if (!isNumeric(a) || !isNumeric(b)) {
                if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
                    return toText(a) + toText(b);
            }
            return toNumber(a) + toNumber(b);
        }
        if (op == QLatin1String("-"))
            return toNumber(a) - toNumber(b);
        if (op == QLatin1String("*"))
            return toNumber(a) * toNumber(b);
        if (op == QLatin1String("/")) {
            const double d = toNumber(b);
            if (d == 0)
                throw EReportError(QStringLiteral("Деление на ноль"));
            return toNumber(a) / d;
        }
        // Both operands are truncated toward zero first: 7.9 MOD 2.5 is 7 % 2 = 1, -7 DIV 2 is -3,
        // and 5 DIV 0.5 raises because 0.5 becomes 0.
        if (op == QLatin1String("MOD") || op == QLatin1String("DIV")) {
            const qint64 d = qint64(toNumber(b));
            if (d == 0)
                throw EReportError(QStringLiteral("Деление на ноль"));
            const qint64 n = qint64(toNumber(a));
            return double(op == QLatin1String("MOD") ? n % d : n / d);
        }
        // Every remaining operator is a comparison; the last one reached is >=.
        const int c = compareValues(a, b);
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    case Node::Call:
        break;
    }
    const QString& fn = node.name;
    const int argc = int(node.args.size());
    // Arity check for the built-ins; a wrong count raises.
    auto need = [&](int n) {
        if (argc != n)
            throw EReportError(QStringLiteral("Неверное число параметров функции %1").arg(fn));
    };
    // Only the chosen branch is evaluated.
    if (fn == QLatin1String("IF")) {
        need(3);
        return toBool(eval(*node.args[0])) ? eval(*node.args[1]) : eval(*node.args[2]);
    }
    // The format text comes first, then the number.
    if (fn == QLatin1String("FORMATFLOAT")) {
        need(2);
        return FormatFloat(toText(eval(*node.args[0])), toNumber(eval(*node.args[1])));
    }
    if (fn == QLatin1String("FORMATDATETIME")) {
        need(2);
        return FormatDateTime(toText(eval(*node.args[0])), toNumber(eval(*node.args[1])));
    }
    // The total is found by the argument text as written, the key collectSums gave the engine, so
    // SUM(qty) and SUM(Qty) are separate totals.
    if (fn == QLatin1String("SUM")) {
        need(1);
        return m_scope.aggregate(fn, node.argTexts.first());
    }
    // Any arguments are ignored.
    if (fn == QLatin1String("COUNT")) {
        return m_scope.aggregate(fn, QString());
    }
    // User functions get the argument texts unevaluated, with the evaluator; they cannot override
    // IF, FORMATFLOAT, FORMATDATETIME, SUM or COUNT, but do take precedence over DATE and TIME.
    if (const TReportFunction* user = m_scope.function(fn))
        return user->call(node.argTexts, *this);
    if (fn == QLatin1String("DATE") && argc == 0)
        return QDate::currentDate();
    if (fn == QLatin1String("TIME") && argc == 0)
        return QTime::currentTime().toString(QStringLiteral("H:mm:ss"));
    throw EReportError(QStringLiteral("Неизвестная функция: %1").arg(fn));
}

/*
 * Holds an ordered list of owned colouring rules (keywords, regions, bracketed variables), and
 * every change to the list raises a revision counter. Copies are deep, made through assign.
 * substituteVariables rewrites text with the variable rules. The two step functions are stateless:
 * a caller loops on them, passing back the position each call returns. They compare exactly, so
 * ignoring case depends on the caller passing upper-cased strings.
 */
#include "foundation/crayons.h"
#include "foundation/qn_types.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"

namespace {

// Only one-character entries of SQLDelimiters can match a character here. The list is scanned on
// every call.
bool isDelimiter(QChar c)
{
    for (const QString& d : SQLDelimiters())
        if (d.size() == 1 && d.at(0) == c)
            return true;
    return false;
}

} // namespace

void TQnCrayons::addKeyword(const QString& word, const QColor& colour)
{
    auto rule = std::make_unique<TQnCrayon>();
    rule->kind = TQnCrayon::ckKeyword;
    rule->text = word;
    rule->colour = colour;
    m_rules.push_back(std::move(rule));
    ++m_revision;
}

void TQnCrayons::addRegion(const QString& openText, const QString& closeText, const QColor& colour)
{
    auto rule = std::make_unique<TQnCrayon>();
    rule->kind = TQnCrayon::ckRegion;
    rule->openText = openText;
    rule->closeText = closeText;
    rule->colour = colour;
    m_rules.push_back(std::move(rule));
    ++m_revision;
}

void TQnCrayons::addVariable(const QString& name, const QString& value, const QString& remark,
                             const QColor& colour)
{
    auto rule = std::make_unique<TQnCrayon>();
    rule->kind = TQnCrayon::ckVariable;
    // A name X is stored as "[X]", the exact text that substituteVariables replaces.
    rule->text = QLatin1Char('[') + name + QLatin1Char(']');
    rule->value = value;
    rule->remark = remark;
    rule->colour = colour;
    m_rules.push_back(std::move(rule));
    ++m_revision;
}

void TQnCrayons::assign(const TQnCrayons& source)
{
    // The copy is finished before m_rules is replaced, so assign with this object itself still
    // works, and a failure partway leaves the old rules in place.
    std::vector<std::unique_ptr<TQnCrayon>> copy;
    for (const auto& rule : source.m_rules)
        copy.push_back(std::make_unique<TQnCrayon>(*rule));
    m_rules = std::move(copy);
    ++m_revision;
}

void TQnCrayons::clearRules()
{
    m_rules.clear();
    ++m_revision;
}

const TQnCrayon& TQnCrayons::rule(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне допустимых пределов (%1)").arg(index));
    return *m_rules[size_t(index)];
}

QString TQnCrayons::substituteVariables(const QString& text) const
{
    // Each replacement runs on the result so far, in rule order. With rules [A]="[B]" and [B]="1",
    // the text "[A]" becomes "[B]" and then "1"; with those rules in the other order it stays
    // "[B]".
    QString result = text;
    for (const auto& rule : m_rules)
        if (rule->kind == TQnCrayon::ckVariable && !rule->text.isEmpty())
            result.replace(rule->text, rule->value, Qt::CaseSensitive);
    return result;
}

bool TQnCrayons::highlightWordStep(const QString& upperText, const QString& upperWord, int& position,
                                   bool wholeWord, Span& span)
{
    if (upperWord.isEmpty()) {
        position = -1;
        return false;
    }
    // Position p searches from index p-1. For the text "AB AB" and the word "AB": position 0 finds
    // index 0 and becomes 3; the next call finds index 3 and becomes 6; the call after that finds
    // nothing and gives -1.
    const int from = position > 0 ? position - 1 : 0;
    const int at = int(upperText.indexOf(upperWord, from));
    if (at < 0) {
        position = -1;
        return false;
    }
    const int end = at + int(upperWord.size());
    // The position moves past a hit even when the whole-word test rejects it, so the caller goes
    // on instead of finding the same hit again.
    position = end + 1;
    if (wholeWord) {
        // A whole word needs a delimiter or the edge of the text on both sides.
        if (at > 0 && !isDelimiter(upperText.at(at - 1)))
            return false;
        if (end < upperText.size() && !isDelimiter(upperText.at(end)))
            return false;
    }
    span.start = at;
    span.length = end - at;
    return true;
}

bool TQnCrayons::highlightRegionStep(const QString& upperText, const QString& upperOpen,
                                     const QString& upperClose, int& position, Span& span)
{
    if (upperOpen.isEmpty() || upperClose.isEmpty()) {
        position = -1;
        return false;
    }
    // The appended CR LF lets a close text of CR LF end a region on the last line. For "A -- B"
    // with open "--": open is 2, close is 6, end is 8, the span length is min(8,6)-2=4 and the
    // position becomes 9.
    const QString text = upperText + QLatin1String("\r\n");
    const int from = position > 0 ? position - 1 : 0;
    const int open = int(text.indexOf(upperOpen, from));
    // The close text is searched only after the whole open text, so the two cannot overlap.
    const int close = open < 0 ? -1 : int(text.indexOf(upperClose, open + upperOpen.size()));
    if (open < 0 || close < 0) {
        position = -1;
        return false;
    }
    const int end = close + int(upperClose.size());
    position = end + 1;
    span.start = open;
    // The span is clipped to the original text, so the appended CR LF is never coloured.
    span.length = qMin(end, int(upperText.size())) - open;
    return true;
}

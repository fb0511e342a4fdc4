#include "foundation/ui/crayon_highlighter.h"
#include "foundation/crayons.h"
#include "foundation/qn_types.h"
#include "platform/text/cp1251.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Region rules past this many are coloured within a line only: the state of
// a line holds one bit per rule.
constexpr int kCarriedRegions = 30;

bool isDelimiter(QChar c)
{
    for (const QString& d : SQLDelimiters())
        if (d.size() == 1 && d.at(0) == c)
            return true;
    return false;
}

QTextCharFormat ruleFormat(const QColor& colour)
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(colour);
    return format;
}

} // namespace

TQnCrayonHighlighter::TQnCrayonHighlighter(const TQnCrayons& rules, QTextDocument* document)
    : QSyntaxHighlighter(document), m_rules(rules)
{
    takeRules();
    // Colours from the first key on, not from the first turn of the event loop.
    rehighlight();
}

void TQnCrayonHighlighter::takeRules()
{
    m_revision = m_rules.revision();
    m_keywords.clear();
    m_regions.clear();
    m_variables.clear();
    for (int i = 0; i < m_rules.count(); ++i) {
        const TQnCrayon& r = m_rules.rule(i);
        Rule rule;
        rule.format = ruleFormat(r.colour);
        switch (r.kind) {
        case TQnCrayon::ckKeyword:
            rule.text = ansiUpperCase(r.text);
            if (!rule.text.isEmpty())
                m_keywords.push_back(rule);
            break;
        case TQnCrayon::ckRegion:
            // A line of the document ends where the rules' text has CR LF.
            rule.open = ansiUpperCase(r.openText);
            rule.close = ansiUpperCase(r.closeText);
            if (!rule.open.isEmpty() && !rule.close.isEmpty())
                m_regions.push_back(rule);
            break;
        default:
            rule.text = ansiUpperCase(r.text);
            if (!rule.text.isEmpty())
                m_variables.push_back(rule);
            break;
        }
    }
}

void TQnCrayonHighlighter::refresh(bool enabled)
{
    m_enabled = enabled;
    takeRules();
    rehighlight();
}

QTextCharFormat TQnCrayonHighlighter::formatAt(int position) const
{
    if (!document())
        return {};
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || !block.layout())
        return {};
    const int at = position - block.position();
    QTextCharFormat result;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (at >= range.start && at < range.start + range.length)
            result = range.format;   // the last range holding it is the one shown
    return result;
}

void TQnCrayonHighlighter::highlightBlock(const QString& text)
{
    if (!m_enabled) {
        setCurrentBlockState(0);
        return;
    }
    if (m_revision != m_rules.revision())
        takeRules();
    const QString upper = ansiUpperCase(text);
    const int length = int(upper.size());

    // Keywords: whole words between delimiters; a line break is one.
    for (const Rule& rule : m_keywords) {
        const int size = int(rule.text.size());
        for (int at = int(upper.indexOf(rule.text)); at >= 0; at = int(upper.indexOf(rule.text, at + size))) {
            const int end = at + size;
            if ((at == 0 || isDelimiter(upper.at(at - 1))) && (end >= length || isDelimiter(upper.at(end))))
                setFormat(at, size, rule.format);
        }
    }

    // Regions: each rule on its own, from its opening to its closing text,
    // the line seen with its CR LF so a comment to the line end closes there.
    const QString scan = upper + QLatin1String("\r\n");
    const int previous = qMax(previousBlockState(), 0);
    int state = 0;
    for (int i = 0; i < int(m_regions.size()); ++i) {
        const Rule& rule = m_regions[size_t(i)];
        const int bit = i < kCarriedRegions ? 1 << i : 0;
        bool inside = (previous & bit) != 0;
        int from = 0;
        while (true) {
            int start = from;
            if (!inside) {
                start = int(scan.indexOf(rule.open, from));
                if (start < 0)
                    break;
            }
            const int close = int(scan.indexOf(rule.close, inside ? from : start + int(rule.open.size())));
            if (close < 0) {
                // Still open at the line's end: the rest of the line, and
                // the next lines until the closing text.
                setFormat(start, length - start, rule.format);
                if (bit)
                    state |= bit;
                break;
            }
            const int end = close + int(rule.close.size());
            setFormat(start, qMin(end, length) - start, rule.format);
            inside = false;
            from = end;
        }
    }
    setCurrentBlockState(state);

    // Variables: their bracketed names anywhere.
    for (const Rule& rule : m_variables) {
        const int size = int(rule.text.size());
        for (int at = int(upper.indexOf(rule.text)); at >= 0; at = int(upper.indexOf(rule.text, at + size)))
            setFormat(at, size, rule.format);
    }
}

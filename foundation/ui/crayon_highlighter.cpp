#include "foundation/ui/crayon_highlighter.h"
#include "foundation/crayons.h"
#include "foundation/qn_types.h"
#include "platform/text/cp1251.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace {

// Region rules past this many are coloured within a line only: a line keeps
// one bit per rule.
constexpr int kCarriedRegions = 64;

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

quint64 regionBit(size_t index)
{
    return index < size_t(kCarriedRegions) ? quint64(1) << index : 0;
}

// A line as the rules see it: upper case, and with the CR LF it ends with
// in the text, so a comment to the line end closes there.
QString scanOf(const QTextBlock& block)
{
    return ansiUpperCase(block.text()) + QLatin1String("\r\n");
}

} // namespace

// What a line keeps: the regions open at its start and end, the regions whose
// closing text it holds, and what its colours were made from.
class TQnCrayonHighlighter::LineState : public QTextBlockUserData
{
public:
    quint64 in = 0;       // regions open at the line's start...
    quint64 out = 0;      // ...and at its end, read with in
    quint64 closes = 0;   // regions whose closing text the line holds
    bool read = false;    // out is that of the text and in
    quint64 colouredGeneration = 0;   // 0: the colours are not the text's
    quint64 colouredIn = 0;
    quint64 colouredAfter = 0;
};

TQnCrayonHighlighter::TQnCrayonHighlighter(const TQnCrayons& rules, QPlainTextEdit* view)
    : QObject(view), m_rules(rules), m_view(view), m_document(view->document())
{
    connect(m_document, &QTextDocument::contentsChange, this, &TQnCrayonHighlighter::contentsChanged);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { colourSight(); });
    // Lines that come into sight otherwise (a taller window) are coloured before they are painted.
    view->viewport()->installEventFilter(this);
    takeRules();
    restart();
}

void TQnCrayonHighlighter::takeRules()
{
    m_revision = m_rules.revision();
    m_keywords.clear();
    m_regions.clear();
    m_variables.clear();
    m_formats.clear();
    for (int i = 0; i < m_rules.count(); ++i) {
        const TQnCrayon& r = m_rules.rule(i);
        Rule rule;
        rule.format = int(m_formats.size());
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
        m_formats.push_back(ruleFormat(r.colour));
    }
}

void TQnCrayonHighlighter::refresh(bool enabled)
{
    m_enabled = enabled;
    takeRules();
    restart();
}

TQnCrayonHighlighter::LineState& TQnCrayonHighlighter::state(const QTextBlock& block)
{
    auto* s = static_cast<LineState*>(block.userData());
    if (!s) {
        s = new LineState;
        QTextBlock(block).setUserData(s);
    }
    return *s;
}

quint64 TQnCrayonHighlighter::closesIn(const QString& scan) const
{
    quint64 closes = 0;
    for (size_t i = 0; i < m_regions.size(); ++i)
        if (scan.contains(m_regions[i].close))
            closes |= regionBit(i);
    return closes;
}

void TQnCrayonHighlighter::restart()
{
    ++m_generation;
    m_firstStale = 0;
    m_blockCount = m_document->blockCount();
    m_lastClose.assign(std::min(m_regions.size(), size_t(kCarriedRegions)), -1);
    int number = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next(), ++number) {
        LineState& s = state(block);
        s.closes = closesIn(scanOf(block));
        s.read = false;
        for (size_t i = 0; i < m_lastClose.size(); ++i)
            if (s.closes & regionBit(i))
                m_lastClose[i] = number;
    }
    colourSight();
}

void TQnCrayonHighlighter::contentsChanged(int from, int removed, int added)
{
    if (m_revision != m_rules.revision()) {
        takeRules();
        restart();
        return;
    }
    const int count = m_document->blockCount();
    const int delta = count - m_blockCount;
    m_blockCount = count;
    const QTextBlock first = m_document->findBlock(from);
    if (!first.isValid())
        return;
    // A removal may have joined the next line to this one.
    QTextBlock last = m_document->findBlock(from + added + (removed > 0 ? 1 : 0));
    if (!last.isValid())
        last = m_document->lastBlock();
    for (QTextBlock block = first;; block = block.next()) {
        LineState& s = state(block);
        s.closes = closesIn(scanOf(block));
        s.read = false;
        s.colouredGeneration = 0;
        if (block == last)
            break;
    }
    const int a = first.blockNumber();
    const int b = last.blockNumber();
    findLastCloses(a, b, delta);
    m_firstStale = std::min(m_firstStale, a);
    colourSight();
}

void TQnCrayonHighlighter::findLastCloses(int a, int b, int delta)
{
    // Lines a..b are those changed, numbered as now; before the change they
    // were a..b - delta.
    quint64 lost = 0;      // regions whose last closing line was among the changed ones
    quint64 pending = 0;   // regions that may now close last among the changed lines
    for (size_t i = 0; i < m_lastClose.size(); ++i) {
        int& last = m_lastClose[i];
        if (last > b - delta) {
            last += delta;
        } else {
            pending |= regionBit(i);
            if (last >= a)
                lost |= regionBit(i);
        }
    }
    if (!pending)
        return;
    int number = b;
    for (QTextBlock block = m_document->findBlockByNumber(b); block.isValid() && pending; block = block.previous(), --number) {
        if (number < a) {
            pending &= lost;   // the rest keep their line before the change
            if (!pending)
                break;
        }
        const quint64 found = state(block).closes & pending;
        for (size_t i = 0; i < m_lastClose.size(); ++i)
            if (found & regionBit(i))
                m_lastClose[i] = number;
        pending &= ~found;
    }
    for (size_t i = 0; i < m_lastClose.size(); ++i)
        if (pending & lost & regionBit(i))
            m_lastClose[i] = -1;
}

quint64 TQnCrayonHighlighter::closedAfter(int blockNumber) const
{
    quint64 after = 0;
    for (size_t i = 0; i < m_lastClose.size(); ++i)
        if (m_lastClose[i] > blockNumber)
            after |= regionBit(i);
    return after;
}

quint64 TQnCrayonHighlighter::scanRegions(const QString& scan, int length, quint64 in, quint64 after,
                                          std::vector<Span>* spans) const
{
    // Each rule on its own, from its opening to its closing text; a region
    // still open at the line's end runs on over the next lines, and is
    // coloured when a line after this one holds its closing text.
    quint64 out = 0;
    for (size_t i = 0; i < m_regions.size(); ++i) {
        const Rule& rule = m_regions[i];
        const quint64 bit = regionBit(i);
        bool inside = (in & bit) != 0;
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
                out |= bit;
                if (spans && (after & bit) && start < length)
                    spans->push_back({start, length - start, rule.format});
                break;
            }
            const int end = close + int(rule.close.size());
            if (spans && std::min(end, length) > start)
                spans->push_back({start, std::min(end, length) - start, rule.format});
            inside = false;
            from = end;
        }
    }
    return out;
}

void TQnCrayonHighlighter::carryStatesTo(int blockNumber)
{
    if (m_firstStale > blockNumber)
        return;
    QTextBlock block = m_document->findBlockByNumber(m_firstStale);
    quint64 in = block.isValid() && block.previous().isValid() ? state(block.previous()).out : 0;
    int number = m_firstStale;
    for (; block.isValid() && number <= blockNumber; block = block.next(), ++number) {
        LineState& s = state(block);
        if (!s.read || s.in != in) {
            const QString scan = scanOf(block);
            s.in = in;
            s.out = scanRegions(scan, int(scan.size()) - 2, in, 0, nullptr);
            s.read = true;
            ++m_linesRead;
        }
        in = s.out;
    }
    m_firstStale = number;
}

void TQnCrayonHighlighter::colourLine(const QTextBlock& block, int blockNumber)
{
    carryStatesTo(blockNumber);
    LineState& s = state(block);
    const quint64 after = closedAfter(blockNumber) & s.out;
    if (s.colouredGeneration == m_generation && s.colouredIn == s.in && s.colouredAfter == after)
        return;
    QList<QTextLayout::FormatRange> ranges;
    if (m_enabled) {
        ++m_linesRead;
        const QString scan = scanOf(block);
        const QString upper = scan.left(scan.size() - 2);
        const int length = int(upper.size());
        std::vector<Span> spans;
        // Keywords: whole words between delimiters; a line break is one.
        for (const Rule& rule : m_keywords) {
            const int size = int(rule.text.size());
            for (int at = int(upper.indexOf(rule.text)); at >= 0; at = int(upper.indexOf(rule.text, at + size))) {
                const int end = at + size;
                if ((at == 0 || isDelimiter(upper.at(at - 1))) && (end >= length || isDelimiter(upper.at(end))))
                    spans.push_back({at, size, rule.format});
            }
        }
        scanRegions(scan, length, s.in, after, &spans);
        // Variables: their bracketed names anywhere.
        for (const Rule& rule : m_variables) {
            const int size = int(rule.text.size());
            for (int at = int(upper.indexOf(rule.text)); at >= 0; at = int(upper.indexOf(rule.text, at + size)))
                spans.push_back({at, size, rule.format});
        }
        // A later span wins over an earlier one.
        std::vector<int> shown(size_t(length), -1);
        for (const Span& span : spans)
            std::fill_n(shown.begin() + span.start, span.length, span.format);
        for (int i = 0; i < length;) {
            int j = i + 1;
            while (j < length && shown[size_t(j)] == shown[size_t(i)])
                ++j;
            if (shown[size_t(i)] >= 0)
                ranges.append({i, j - i, m_formats[size_t(shown[size_t(i)])]});
            i = j;
        }
    }
    s.colouredGeneration = m_generation;
    s.colouredIn = s.in;
    s.colouredAfter = after;
    QTextLayout* layout = block.layout();
    if (!layout || layout->formats() == ranges)
        return;
    layout->setFormats(ranges);
    m_document->markContentsDirty(block.position(), block.length());
}

void TQnCrayonHighlighter::colourSight()
{
    if (!m_view || !m_document)
        return;
    const int lineHeight = std::max(1, QFontMetrics(m_document->defaultFont()).lineSpacing());
    const int lines = m_view->viewport()->height() / lineHeight + 2;
    QTextBlock block = m_document->findBlockByLineNumber(m_view->verticalScrollBar()->value());
    if (!block.isValid())
        block = m_document->begin();
    int number = block.blockNumber();
    for (int i = 0; i < lines && block.isValid(); ++i, ++number, block = block.next())
        colourLine(block, number);
}

QTextCharFormat TQnCrayonHighlighter::formatAt(int position)
{
    if (!m_document)
        return {};
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid())
        return {};
    if (m_revision != m_rules.revision()) {
        takeRules();
        restart();
    }
    colourLine(block, block.blockNumber());
    if (!block.layout())
        return {};
    const int at = position - block.position();
    QTextCharFormat result;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (at >= range.start && at < range.start + range.length)
            result = range.format;
    return result;
}

bool TQnCrayonHighlighter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_view && watched == m_view->viewport())
        colourSight();
    return QObject::eventFilter(watched, event);
}

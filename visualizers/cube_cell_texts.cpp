/*
 * Lays out and caches the text of pivot cells for drawing. cubeLineLayout shapes one line as
 * drawText would, and cubeDrawLaidOut draws it. TCubeGlyphTable shapes single characters of the
 * current font once, then sets texts made only of those characters from the stored glyphs with no
 * shaping of their own. TCubeCellTexts asks the model about each cell once, keeps an Entry per
 * (row, col), and picks the cheapest route: a glyph run, a QTextLayout, or plain drawText. A
 * change of font or direction empties the cache and resets the glyph table before any entry is
 * built.
 */
#include "visualizers/cube_cell_texts.h"
#include "visualizers/cube_pivot_model.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

std::unique_ptr<QTextLayout> cubeLineLayout(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    // Any character below 0x20, or equal to 0x9c, yields no layout, and callers fall back to
    // drawText.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x9c)
            return nullptr;
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(direction);
    // Trailing spaces count in the line's advance, so widths of texts ending in spaces include
    // them.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // One line holds the whole text. It is placed at the origin, so drawing at a box's top-left
    // puts the text's top there.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

void cubeDrawLaidOut(QPainter* p, const QRect& box, const QTextLayout& layout)
{
    const QTextLine line = layout.lineAt(0);
    const QRectF boxF(box);
    // Draws without clipping when the line's natural width and height fit in box from its
    // top-left. Otherwise it clips, intersecting with any clip already set, and restores the
    // painter afterwards.
    if (boxF.contains(QRectF(boxF.x(), boxF.y(), line.naturalTextWidth(), line.height()))) {
        layout.draw(p, boxF.topLeft());
        return;
    }
    p->save();
    p->setClipRect(boxF, Qt::IntersectClip);
    layout.draw(p, boxF.topLeft());
    p->restore();
}

// ---- TCubeGlyphTable ----

namespace {

constexpr char16_t kTableEnd = 0x500;

// Characters that stand alone in any text: no ligature, joining or
// combining changes their glyph. Letters are left to whole-text shaping,
// except the exponent sign of a number.
bool standsAlone(char16_t c)
{
    // Control characters and the soft hyphen never stand alone. Of the digits, only ASCII 0 to 9
    // do.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad)
        return false;
    if (c == u'E' || c == u'e')
        return true;
    const QChar ch(c);
    if (ch.isDigit())
        return c >= u'0' && c <= u'9';
    // Any other character depends on its category: spaces, the listed punctuation, and math and
    // currency symbols stand alone; letters and all other categories do not.
    switch (ch.category()) {
    case QChar::Separator_Space:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
        return true;
    default:
        return false;
    }
}

} // namespace

void TCubeGlyphTable::reset(const QFont& font)
{
    m_font = font;
    m_raw = QRawFont();
    m_rawSet = false;
    // Every slot returns to state 0, so each character is shaped again with the new font.
    m_glyphs.assign(kTableEnd, Glyph());
    m_ascent = m_height = 0;
    // The glyph of 0 gives the baseline offset and line height that every table glyph is checked
    // against. If it does not come out as one glyph in one run, m_height stays 0 and glyph()
    // refuses every character.
    if (const auto zero = cubeLineLayout(QStringLiteral("0"), font, Qt::LeftToRight)) {
        const QList<QGlyphRun> runs = zero->glyphRuns();
        if (runs.size() == 1 && runs.front().positions().size() == 1) {
            m_ascent = runs.front().positions().front().y();
            m_height = zero->lineAt(0).height();
        }
    }
}

const TCubeGlyphTable::Glyph& TCubeGlyphTable::glyph(char16_t c)
{
    static const Glyph none{0, 0, -1};
    // Beyond the table, or with no measured height, the shared static none (state -1) is returned.
    if (c >= kTableEnd || m_height <= 0)
        return none;
    Glyph& g = m_glyphs[c];
    if (g.state != 0)
        return g;
    // Marked as needing shaping before any test, so each rejection below is remembered and the
    // character is never shaped again.
    g.state = -1;
    if (!standsAlone(c))
        return g;
    const auto layout = cubeLineLayout(QString(QChar(c)), m_font, Qt::LeftToRight);
    if (!layout)
        return g;
    const QList<QGlyphRun> runs = layout->glyphRuns();
    // A character is accepted only as a single glyph at pen x 0, on the same baseline as the 0
    // measured in reset.
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1 || runs.front().positions().front().x() != 0 ||
        runs.front().positions().front().y() != m_ascent)
        return g;
    // Every glyph of a run must come from one font: a character drawn from
    // a substitute font is left to whole-text shaping.
    const QRawFont raw = runs.front().rawFont();
    // The first accepted character fixes the table's font, and later ones must come from the same
    // raw font.
    if (!m_rawSet) {
        m_raw = raw;
        m_rawSet = true;
    } else if (!(raw == m_raw)) {
        return g;
    }
    g.index = runs.front().glyphIndexes().front();
    g.advance = layout->lineAt(0).horizontalAdvance();
    g.state = 1;
    return g;
}

bool TCubeGlyphTable::layOut(const QString& text, QGlyphRun& run, qreal& advance)
{
    // Glyphs are placed one after another on the shared baseline. For example, in "12" the 2 sits
    // at the advance of 1, and advance is the two advances summed. On false, run and advance are
    // left unchanged.
    QList<quint32> indexes(text.size());
    QList<QPointF> positions(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Glyph& g = glyph(text[i].unicode());
        if (g.state != 1)
            return false;
        indexes[i] = g.index;
        positions[i] = QPointF(x, m_ascent);
        x += g.advance;
    }
    run.setRawFont(m_raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    advance = x;
    return true;
}

// ---- TCubeCellTexts ----

TCubeCellTexts::TCubeCellTexts(TCubePivotModel* model) : m_model(model) {}

TCubeCellTexts::~TCubeCellTexts() = default;

const TCubeCellTexts::Entry& TCubeCellTexts::at(int row, int col, const QFont& font, Qt::LayoutDirection direction)
{
    // isCopyOf is the cheap test, tried before full font equality. Any change of font or direction
    // drops every entry and resets the glyph table, since widths and runs depend on both.
    if (!m_fontSet || direction != m_direction || !(m_font.isCopyOf(font) || m_font == font)) {
        m_fontSet = true;
        m_entries.clear();
        m_font = font;
        m_direction = direction;
        m_glyphs.reset(font);
    }
    // Row goes in the high 32 bits and column in the low. Negative values keep their bit patterns
    // through quint32, so keys stay distinct.
    const quint64 key = (quint64(quint32(row)) << 32) | quint32(col);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        return *it->second;
    // Only what is on screen is kept; a long scroll starts afresh.
    if (m_entries.size() >= kMaxEntries)
        m_entries.clear();
    // Entries live behind unique_ptr, so a returned reference survives rehashing and stays valid
    // until the map is cleared.
    auto e = std::make_unique<Entry>();
    TCubeCellInfo info;
    // A position for which the model reports no cell still gets a stored default entry with no
    // text.
    if (m_model->cell(row, col, info)) {
        e->total = (info.kind & ckTotal) != 0;
        if (info.cell) {
            e->cell = true;
            e->alignment = info.alignment;
            e->text = m_model->cellText(row, col, info);
            e->negative = m_model->cellValue(row, col, info) < 0;
            layOut(*e);
        }
    }
    return *m_entries.emplace(key, std::move(e)).first->second;
}

void TCubeCellTexts::layOut(Entry& e)
{
    if (e.text.isEmpty())
        return;
    // The glyph table serves only left-to-right text. Any other direction, or a text the table
    // cannot set, is laid out whole.
    if (m_direction == Qt::LeftToRight && m_glyphs.layOut(e.text, e.run, e.advance)) {
        e.width = qRound(e.advance);
        return;
    }
    e.layout = cubeLineLayout(e.text, m_font, m_direction);
    if (e.layout) {
        e.advance = e.layout->lineAt(0).horizontalAdvance();
        e.width = qRound(e.advance);
    } else {
        // With no layout (control characters), the width comes from the font's metrics, and draw()
        // falls back to drawText.
        e.width = QFontMetrics(m_font).horizontalAdvance(e.text);
        e.advance = e.width;
    }
}

void TCubeCellTexts::draw(QPainter* p, const QRect& box, const Entry& e) const
{
    // The fit test matches cubeDrawLaidOut: it clips only when the advance or the line height
    // exceeds the box.
    if (!e.run.isEmpty()) {
        const QRectF boxF(box);
        const bool fits = boxF.contains(QRectF(boxF.x(), boxF.y(), e.advance, m_glyphs.lineHeight()));
        if (!fits) {
            p->save();
            p->setClipRect(boxF, Qt::IntersectClip);
        }
        p->drawGlyphRun(boxF.topLeft(), e.run);
        if (!fits)
            p->restore();
    } else if (e.layout) {
        cubeDrawLaidOut(p, box, *e.layout);
    } else if (!e.text.isEmpty()) {
        p->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, e.text);
    }
}

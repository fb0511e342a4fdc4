#pragma once
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <unordered_map>
#include <vector>
#include "visualizers/cube/cube_common.h"

class QPainter;
class QRect;
class TCubePivotModel;

// The layout a one-line, left and top aligned drawText makes of a text;
// none for texts with control characters (drawText rewrites those).
std::unique_ptr<QTextLayout> cubeLineLayout(const QString& text, const QFont& font, Qt::LayoutDirection direction);
// Draws a laid out text into box as drawText does: clipped to the box only
// when the text overflows it.
void cubeDrawLaidOut(QPainter* p, const QRect& box, const QTextLayout& layout);

// The glyphs of single characters of one font, each shaped once. Cell texts
// are mostly numbers: set from these glyphs they need no shaping of their own.
class TCubeGlyphTable
{
public:
    void reset(const QFont& font);
    // The text's glyphs at their pen positions and its advance; false when a
    // character needs shaping (outside the table, another font, joining).
    bool layOut(const QString& text, QGlyphRun& run, qreal& advance);
    // The height of a line, as a laid out text has it.
    qreal lineHeight() const { return m_height; }

private:
    struct Glyph
    {
        quint32 index = 0;
        qreal advance = 0;
        signed char state = 0;   // 0 not yet shaped, 1 usable, -1 needs shaping
    };
    const Glyph& glyph(char16_t c);

    QFont m_font;
    QRawFont m_raw;
    bool m_rawSet = false;
    qreal m_ascent = 0;   // the baseline below the top of a line
    qreal m_height = 0;
    std::vector<Glyph> m_glyphs;   // by character, Latin and Cyrillic
};

// What a data cell shows, read from the engine and laid out once: painting
// and fitting the columns reuse it until the model changes or the font does.
class TCubeCellTexts
{
public:
    struct Entry
    {
        bool cell = false;       // an aggregated cell (else no text)
        bool total = false;
        bool negative = false;
        TCubeAlignment alignment = taLeftJustify;
        int width = 0;           // the text's advance, rounded
        qreal advance = 0;
        QString text;
        QGlyphRun run;                         // set from the glyph table, or
        std::unique_ptr<QTextLayout> layout;   // laid out whole, or neither: drawText
    };

    explicit TCubeCellTexts(TCubePivotModel* model);
    ~TCubeCellTexts();
    void clear() { m_entries.clear(); }

    const Entry& at(int row, int col, const QFont& font, Qt::LayoutDirection direction);
    // Draws an entry's text from the left of box (its top is the text's top).
    void draw(QPainter* p, const QRect& box, const Entry& e) const;

private:
    static constexpr size_t kMaxEntries = 20000;
    void layOut(Entry& e);

    TCubePivotModel* m_model;
    QFont m_font;
    bool m_fontSet = false;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    TCubeGlyphTable m_glyphs;
    std::unordered_map<quint64, std::unique_ptr<Entry>> m_entries;
};

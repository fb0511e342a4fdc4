#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

// An RTF document assembled from lines of RTF text: page size and margins in
// twips, a font table, a colour table, paragraphs, tables and pictures. The
// file it writes is plain ASCII: code page 1251 is declared and every
// character past ASCII is written as \uN?.

enum class TPageOrientation { poBook, poAlbum, poCustom };
enum class TRTFAlign { raLeft, raRight, raCenter, raJustify };

// Page size and margins, in twips.
class TRTFPage
{
public:
    int MarginLeft = 1300;
    int MarginRight = 600;
    int MarginTop = 600;
    int MarginBottom = 600;

    int pageWidth() const { return m_width; }
    int pageHeight() const { return m_height; }
    TPageOrientation pageOrientation() const { return m_orientation; }
    // Stores the size and makes the page custom.
    void setPageWidth(int twips);
    void setPageHeight(int twips);
    // Book and album set their A4 sizes; custom keeps the size.
    void setPageOrientation(TPageOrientation orientation);

    // "\paperw..\paperh..\margl..\margr..\margt..\margb.." and "\lndscpsxn" for album pages.
    QString settingsText() const;

private:
    int m_width = 11906;
    int m_height = 16836;
    TPageOrientation m_orientation = TPageOrientation::poBook;
};

class TRtfDocument
{
public:
    TRtfDocument();

    // Back to the state after construction: empty body, font 0 Arial 12,
    // left alignment, white background, an empty colour table.
    void reset();

    TRTFPage& page() { return m_page; }
    const TRTFPage& page() const { return m_page; }

    const QFont& fontCurrent() const { return m_font; }
    void setFontCurrent(const QFont& font);
    TRTFAlign alignCurrent() const { return m_align; }
    void setAlignCurrent(TRTFAlign align) { m_align = align; }
    QColor bgColorCurrent() const { return m_bgColor; }
    void setBgColorCurrent(const QColor& color) { m_bgColor = color; }

    // Raw RTF text appended to the body as it is.
    void addLine(const QString& rtf);
    const QStringList& body() const { return m_body; }

    static QString alignCode(TRTFAlign align);
    // The number of a font name in the font table, appended when missing.
    int fontIndex(const QString& fontName);
    // The number of a colour in the colour table (1 for the first entry:
    // 0 is the reader's automatic colour), appended when missing.
    int colorIndex(const QColor& color);
    // Raw colour-table entries ("\red..\green..\blue.."), each written followed by ";".
    QStringList& colorEntries() { return m_colors; }

    // One paragraph of plain text in the current font, alignment and
    // background colour; line breaks in the text become \line.
    void addParagraph(const QString& text);

    // Tables: one row definition per row; cell widths in twips. While a
    // table is being built, pictures and building the document are refused.
    void beginTable(const QList<int>& cellWidths);
    void addRow(const QStringList& cells, bool bold = false);
    void endTable();
    bool tableBuilding() const { return m_tableBuilding; }

    // The current alignment line and the picture's RTF lines.
    void addPicture(const QImage& picture);
    // A picture as a metafile holding it as a device-independent bitmap,
    // written in hexadecimal; lines without their line breaks.
    static QStringList pictureRtf(const QImage& picture);

    QString fontTableText() const;
    QString colorTableText() const;

    // The whole document. A title's lines come first and wrap the document,
    // a footer's lines follow the body; a closing brace is added for them.
    QStringList buildDocument(const QStringList& titleLines = {}, const QStringList& footerLines = {}) const;
    // Lines joined with CR LF (one after the last), every character past
    // ASCII written as \uN?.
    static QByteArray toBytes(const QStringList& lines);

private:
    QString characterFormat() const;

    TRTFPage m_page;
    QFont m_font;
    TRTFAlign m_align = TRTFAlign::raLeft;
    QColor m_bgColor = Qt::white;
    QStringList m_body;
    QStringList m_fonts;
    QStringList m_colors;
    QList<int> m_cellWidths;
    bool m_tableBuilding = false;
};

// Non-ASCII characters of RTF text as \uN? (N the signed 16-bit code unit);
// everything else, markup included, stays as it is.
QString rtfAsciiOnly(const QString& rtf);

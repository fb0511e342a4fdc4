/*
 * Assembles an RTF document in memory as a list of lines. Paragraphs and table rows take the
 * current font, alignment and background when they are added. The fonts and colours they use are
 * registered in tables that buildDocument writes ahead of the body. Tables are built between
 * beginTable and endTable, and pictures and buildDocument throw while a table is open. toBytes
 * then turns the lines into ASCII bytes with CR LF endings.
 */
#include "platform/export/rtf_document.h"

#include "platform/core/error.h"
#include "platform/export/rtf_export.h"

#include <QBuffer>
#include <cmath>

namespace {

const QString kTableOnPicture = QStringLiteral(
    "RTF - экспорт.\rКомпонент находится в режиме построения таблицы.Необходимо закончить\r"
    "построение, вызовом метода EndTable.");
const QString kTableOnBuild = QStringLiteral(
    "RTF - экспорт.\rКомпонент находится в режиме создания таблицы.\r"
    "Необходимо сначала закончить работу с таблицей, вызовом метода EndTable.");

// Little-endian hexadecimal of the low 16 or 32 bits, upper-case digits.
QString le16(quint32 v)
{
    // Low byte first, each as two hex digits: 0x1234 gives "3412".
    return QStringLiteral("%1%2").arg(v & 0xFF, 2, 16, QLatin1Char('0')).arg((v >> 8) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString le32(quint32 v)
{
    // Low 16 bits first: 0x00012345 gives "4523" then "0100", i.e. "45230100".
    return le16(v & 0xFFFF) + le16(v >> 16);
}

QString colorEntry(const QColor& c)
{
    return QStringLiteral("\\red%1\\green%2\\blue%3").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

QString rtfAsciiOnly(const QString& rtf)
{
    QString out;
    out.reserve(rtf.size());
    for (const QChar c : rtf) {
        if (c.unicode() < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(int(short(c.unicode())));
    }
    return out;
}

void TRTFPage::setPageWidth(int twips)
{
    m_width = twips;
    // Setting either dimension marks the page custom, so settingsText then omits the landscape
    // flag.
    m_orientation = TPageOrientation::poCustom;
}

void TRTFPage::setPageHeight(int twips)
{
    m_height = twips;
    m_orientation = TPageOrientation::poCustom;
}

void TRTFPage::setPageOrientation(TPageOrientation orientation)
{
    m_orientation = orientation;
    // Book and album each set a fixed size; poCustom leaves the stored size as it is.
    if (orientation == TPageOrientation::poBook) {
        m_width = 11906;
        m_height = 16836;
    } else if (orientation == TPageOrientation::poAlbum) {
        m_width = 16838;
        m_height = 11906;
    }
}

QString TRTFPage::settingsText() const
{
    QString s = QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margr%4\\margt%5\\margb%6")
                    .arg(m_width).arg(m_height).arg(MarginLeft).arg(MarginRight).arg(MarginTop).arg(MarginBottom);
    // Only album pages get \lndscpsxn; a custom page wider than it is tall does not.
    if (m_orientation == TPageOrientation::poAlbum)
        s += QStringLiteral("\\lndscpsxn");
    return s;
}

TRtfDocument::TRtfDocument()
{
    reset();
}

void TRtfDocument::reset()
{
    // The font list is cleared before setFontCurrent, so Arial is registered again as font 0.
    m_body.clear();
    m_fonts.clear();
    m_colors.clear();
    m_cellWidths.clear();
    m_tableBuilding = false;
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(12);
    setFontCurrent(arial);
    m_align = TRTFAlign::raLeft;
    m_bgColor = Qt::white;
}

void TRtfDocument::setFontCurrent(const QFont& font)
{
    m_font = font;
    fontIndex(font.family());
}

void TRtfDocument::addLine(const QString& rtf)
{
    m_body.append(rtf);
}

QString TRtfDocument::alignCode(TRTFAlign align)
{
    switch (align) {
    case TRTFAlign::raLeft: return QStringLiteral("\\ql");
    case TRTFAlign::raRight: return QStringLiteral("\\qr");
    case TRTFAlign::raCenter: return QStringLiteral("\\qc");
    case TRTFAlign::raJustify: return QStringLiteral("\\qj");
    }
    return QStringLiteral("\\ql");
}

int TRtfDocument::fontIndex(const QString& fontName)
{
    // Fonts are deduplicated by family name, and a new name gets the next index, so the second
    // distinct family becomes \f1.
    int i = m_fonts.indexOf(fontName);
    if (i < 0) {
        m_fonts.append(fontName);
        i = int(m_fonts.size()) - 1;
    }
    return i;
}

int TRtfDocument::colorIndex(const QColor& color)
{
    const QString entry = colorEntry(color);
    int i = m_colors.indexOf(entry);
    if (i < 0) {
        m_colors.append(entry);
        i = int(m_colors.size()) - 1;
    }
    // The written colour table starts with an empty automatic entry (colorTableText's leading
    // ";"), so stored index 0 is referred to as 1.
    return i + 1;
}

QString TRtfDocument::characterFormat() const
{
    // The family is already registered by setFontCurrent. \fs takes half points: 12 pt gives \fs24
    // and 10.5 pt gives \fs21. A font that reports no point size is written at 12 pt.
    QString f = QStringLiteral("\\f%1").arg(m_fonts.indexOf(m_font.family()));
    const double points = m_font.pointSizeF() > 0 ? m_font.pointSizeF() : 12.0;
    f += QStringLiteral("\\fs%1").arg(qRound(points * 2));
    if (m_font.bold())
        f += QStringLiteral("\\b");
    if (m_font.italic())
        f += QStringLiteral("\\i");
    if (m_font.underline())
        f += QStringLiteral("\\ul");
    if (m_font.strikeOut())
        f += QStringLiteral("\\strike");
    return f;
}

void TRtfDocument::addParagraph(const QString& text)
{
    QString shading;
    // Shading is written only for a valid colour other than white, so the default background adds
    // no colour-table entry.
    if (m_bgColor.isValid() && m_bgColor.rgb() != QColor(Qt::white).rgb())
        shading = QStringLiteral("\\cbpat%1").arg(colorIndex(m_bgColor));
    addLine(QStringLiteral("\\pard%1%2{%3 %4}\\par").arg(alignCode(m_align), shading, characterFormat(), rtfEscaped(text)));
}

void TRtfDocument::beginTable(const QList<int>& cellWidths)
{
    m_cellWidths = cellWidths;
    m_tableBuilding = true;
}

void TRtfDocument::addRow(const QStringList& cells, bool bold)
{
    // A row outside beginTable/endTable throws EQnError.
    if (!m_tableBuilding)
        throw EQnError(QStringLiteral("RTF - экспорт.\rТаблица не начата: строку можно добавить только после BeginTable."));
    QString def = QStringLiteral("\\trowd\\trgaph70");
    int right = 0;
    // A row has as many cells as the longer of the width list and the cell list. Missing widths
    // get 1500 twips and missing cells stay empty. \cellx takes each cell's right edge, so the
    // widths accumulate: widths {2000, 3000} with three cells give cellx2000, cellx5000 and
    // cellx6500.
    const int n = std::max<int>(int(m_cellWidths.size()), int(cells.size()));
    for (int i = 0; i < n; ++i) {
        right += i < m_cellWidths.size() ? m_cellWidths.at(i) : 1500;
        def += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(right);
    }
    addLine(def);
    QString line;
    for (int i = 0; i < n; ++i) {
        const QString text = i < cells.size() ? cells.at(i) : QString();
        // The bold flag's \b follows the current character format, so it makes the cell bold even
        // when the current font is not.
        line += QStringLiteral("\\pard\\intbl%1{%2%3 %4}\\cell")
                    .arg(alignCode(m_align), characterFormat(), bold ? QStringLiteral("\\b") : QString(), rtfEscaped(text));
    }
    addLine(line + QStringLiteral("\\row"));
}

void TRtfDocument::endTable()
{
    // The closing \pard is written only when a table was open, so a second endTable adds nothing.
    if (m_tableBuilding)
        addLine(QStringLiteral("\\pard"));
    m_tableBuilding = false;
    m_cellWidths.clear();
}

void TRtfDocument::addPicture(const QImage& picture)
{
    if (m_tableBuilding)
        throw EQnError(kTableOnPicture);
    addLine(alignCode(m_align));
    m_body.append(pictureRtf(picture));
}

QStringList TRtfDocument::pictureRtf(const QImage& picture)
{
    // The image is converted to 32-bit RGB and saved as BMP into a memory buffer.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
    }
    const quint32 w = quint32(image.width());
    const quint32 h = quint32(image.height());
    // The header strings below embed a, w and h through le16 and le32; a is computed from the BMP
    // byte count.
    const quint32 a = quint32(bmp.size()) / 2 + 7;

    QStringList lines;
    lines << QStringLiteral("{\\pict\\wmetafile8\\picw%1\\pich%2 \\picbmp\\picbpp4")
                 .arg(qRound64(w * 26.46875))
                 .arg(qRound64(h * 26.46875));
    lines << QStringLiteral("010009000003") + le32(a + 36) + QStringLiteral("0000") + le32(a)
                 + QStringLiteral("0000050000000b0200000000050000000c02") + le16(h) + le16(w)
                 + QStringLiteral("05000000090200000000050000000102ffffff000400000007010300") + le32(a)
                 + QStringLiteral("430f2000cc000000") + le16(h) + le16(w) + QStringLiteral("00000000") + le16(h) + le16(w)
                 + QStringLiteral("00000000");
    // mid(14) drops the 14-byte BMP file header, keeping the device-independent bitmap. It is
    // written as upper-case hex, 64 bytes (128 characters) per line.
    const QByteArray dib = bmp.mid(14);
    for (qsizetype i = 0; i < dib.size(); i += 64)
        lines << QString::fromLatin1(dib.mid(i, 64).toHex().toUpper());
    lines << QStringLiteral("030000000000}\\par");
    return lines;
}

QString TRtfDocument::fontTableText() const
{
    QString s = QStringLiteral("{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i)
        s += QStringLiteral("{\\f%1\\fnil %2;}").arg(i).arg(rtfEscaped(m_fonts.at(i)));
    return s + QLatin1Char('}');
}

QString TRtfDocument::colorTableText() const
{
    QString s = QStringLiteral("{\\colortbl;");
    for (const QString& c : m_colors)
        s += c + QLatin1Char(';');
    return s + QLatin1Char('}');
}

QStringList TRtfDocument::buildDocument(const QStringList& titleLines, const QStringList& footerLines) const
{
    if (m_tableBuilding)
        throw EQnError(kTableOnBuild);
    QStringList lines = titleLines;
    // The font and colour tables follow the page settings and hold whatever the body registered.
    lines << QStringLiteral("{\\rtf1\\ansi\\ansicpg1251") << m_page.settingsText() << fontTableText() << colorTableText();
    lines += m_body;
    lines += footerLines;
    lines << QStringLiteral("}");
    // The extra closing brace is added when either list is non-empty, also when only a footer is
    // given.
    if (!titleLines.isEmpty() || !footerLines.isEmpty())
        lines << QStringLiteral("}");
    return lines;
}

QByteArray TRtfDocument::toBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        // After rtfAsciiOnly only ASCII remains, so toLatin1 loses nothing. Every line, the last
        // one included, ends in CR LF.
        out += rtfAsciiOnly(line).toLatin1();
        out += "\r\n";
    }
    return out;
}

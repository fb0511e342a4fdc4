/*
 * Reads and writes report templates as XML under the root element VeskReport, and keeps the bands
 * of a template sorted in one fixed kind order. toXml writes the page setup as one empty Page
 * element, then each band with its objects as child elements. fromXml reads that shape back and
 * raises an EReportError naming the line for an unknown element, a number out of range, a second
 * page or band of a kind, or stray text. Each object kind is read with exactly the attributes it
 * is written with. ensureBand and fromXml both place bands by kindOrder, so bands stay in
 * kAllKinds order whatever order they are added in.
 */
#include "platform/report/report_template.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/core/whole_file.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// The order bands are kept in. kindOrder gives a kind's index here, and fromXml looks kinds up
// here by name, so a kind missing from this list can neither be placed nor read.
const TReportBandKind kAllKinds[] = {TReportBandKind::ReportTitle, TReportBandKind::PageHeader,
                                     TReportBandKind::GroupHeader, TReportBandKind::MasterData,
                                     TReportBandKind::GroupFooter, TReportBandKind::PageFooter,
                                     TReportBandKind::Summary};

// Name of the root element. isOwnFormat tests only for it, and toXml writes it with version 1.
const char* const kRoot = "VeskReport";

// The shortest text that reads back as the same double.
QString number(double v)
{
    // FloatingPointShortest picks the fewest digits that convert back to the same double. For
    // example, 2100 is written as "2100" and 0.1 as "0.1", so attrNumber reads back the identical
    // value.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Largest magnitude of a number in a template: a hundred metres in the
// tenths of a millimetre the layout counts in, so sizes and positions always
// convert to integers on the way to a page.
constexpr double kMaxNumber = 1e6;
// Alignment flags are a 16-bit set.
constexpr double kMaxAlignment = 0xFFFF;

// A numeric attribute; fallback when absent or no number. A number that is
// not finite or outside [low, high] is an error naming its line and text.
double attrNumber(const QXmlStreamReader& r, const QXmlStreamAttributes& a, const char* name, double fallback,
                  double low = -kMaxNumber, double high = kMaxNumber)
{
    // An absent attribute and one written as an empty string both give the fallback.
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) {
        // Qt says "no number" for one beyond the range of double too.
        const QString text = v.trimmed().toString();
        static const QRegularExpression numeric(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        if (!numeric.match(text).hasMatch())
            return fallback;
    }
    // The negated comparison also fails for NaN, since every comparison with NaN is false, so NaN
    // and infinities are errors too. For example, width="2e6" exceeds kMaxNumber and throws with
    // its line number.
    if (!ok || !(d >= low && d <= high))
        throw EReportError(QStringLiteral("Строка %1: число вне допустимых пределов в атрибуте '%2': %3")
                               .arg(r.lineNumber())
                               .arg(QLatin1String(name), v.toString()));
    return d;
}

bool attrBool(const QXmlStreamAttributes& a, const char* name)
{
    // Only the exact text "1" is true; absent, "0", "true" or anything else reads as false,
    // matching what writeObject writes.
    return a.value(QLatin1String(name)) == QLatin1String("1");
}

QString kindName(TReportObjectKind k)
{
    switch (k) {
    case TReportObjectKind::Line: return QStringLiteral("Line");
    case TReportObjectKind::Picture: return QStringLiteral("Picture");
    // Any kind other than Line and Picture is written as a Text element; readObject maps an
    // unknown tag back to Text the same way.
    default: return QStringLiteral("Text");
    }
}

void writeObject(QXmlStreamWriter& w, const TReportObject& o)
{
    // The attributes written for each kind must match what readObject reads for that kind, so a
    // new attribute needs both a write here and a read there.
    w.writeStartElement(kindName(o.kind));
    if (!o.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("x"), number(o.rect.x()));
    w.writeAttribute(QStringLiteral("y"), number(o.rect.y()));
    w.writeAttribute(QStringLiteral("width"), number(o.rect.width()));
    w.writeAttribute(QStringLiteral("height"), number(o.rect.height()));
    // Lines carry their colour in font.color although they have no text.
    if (o.kind == TReportObjectKind::Line) {
        w.writeAttribute(QStringLiteral("lineWidth"), number(o.lineWidth));
        w.writeAttribute(QStringLiteral("color"), o.font.color.name());
    } else if (o.kind == TReportObjectKind::Picture) {
        w.writeAttribute(QStringLiteral("frame"), o.frame ? QStringLiteral("1") : QStringLiteral("0"));
        // Picture bytes go out as base64 text content of the element, not as an attribute.
        w.writeCharacters(QString::fromLatin1(o.picture.toBase64()));
    } else {
        w.writeAttribute(QStringLiteral("font"), o.font.family);
        w.writeAttribute(QStringLiteral("size"), number(o.font.size));
        w.writeAttribute(QStringLiteral("bold"), o.font.bold ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("italic"), o.font.italic ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("underline"), o.font.underline ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("color"), o.font.color.name());
        // Alignment is written as the integer value of the flag set; readObject accepts only 0 to
        // 0xFFFF.
        w.writeAttribute(QStringLiteral("align"), QString::number(int(o.alignment)));
        w.writeAttribute(QStringLiteral("frame"), o.frame ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("wordWrap"), o.wordWrap ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeCharacters(o.text);
    }
    w.writeEndElement();
}

// Must be called with the reader on a Text, Line or Picture start tag. It returns with the reader
// on that element's end tag, because readElementText consumes the content.
TReportObject readObject(QXmlStreamReader& r)
{
    TReportObject o;
    const QStringView tag = r.name();
    o.kind = tag == QLatin1String("Line")      ? TReportObjectKind::Line
             : tag == QLatin1String("Picture") ? TReportObjectKind::Picture
                                               : TReportObjectKind::Text;
    const QXmlStreamAttributes a = r.attributes();
    o.name = a.value(QLatin1String("name")).toString();
    // Missing geometry is zero, but each given coordinate is still limited to ±kMaxNumber.
    o.rect = QRectF(attrNumber(r, a, "x", 0), attrNumber(r, a, "y", 0), attrNumber(r, a, "width", 0),
                    attrNumber(r, a, "height", 0));
    // Each kind reads the attributes it is written with, no others, so a
    // template reads back after a save as it was read.
    if (o.kind == TReportObjectKind::Line)
        o.lineWidth = attrNumber(r, a, "lineWidth", 2);
    if (o.kind == TReportObjectKind::Text) {
        // Without a font attribute the family keeps TReportFont's default.
        if (a.hasAttribute(QLatin1String("font")))
            o.font.family = a.value(QLatin1String("font")).toString();
        o.font.size = attrNumber(r, a, "size", 10);
        o.font.bold = attrBool(a, "bold");
        o.font.italic = attrBool(a, "italic");
        o.font.underline = attrBool(a, "underline");
        if (a.hasAttribute(QLatin1String("align")))
            o.alignment = Qt::Alignment(int(attrNumber(r, a, "align", 0, 0, kMaxAlignment)));
        o.wordWrap = attrBool(a, "wordWrap");
    }
    if (o.kind != TReportObjectKind::Picture && a.hasAttribute(QLatin1String("color"))) {
        // Kept as the file writes it, opaque "#rrggbb"; a colour that does
        // not read is black, as an absent one.
        const QColor color(a.value(QLatin1String("color")).toString());
        // rgb() keeps only red, green and blue, so the stored colour is always opaque.
        o.font.color = color.isValid() ? QColor(color.rgb()) : QColor(Qt::black);
    }
    // Text and Picture both read frame; Line has none.
    if (o.kind != TReportObjectKind::Line)
        o.frame = attrBool(a, "frame");
    // In its default mode readElementText records a reader error if a child element appears.
    // fromXml checks that error after this returns.
    const QString body = r.readElementText();
    // A Line's body text is read but discarded.
    if (o.kind == TReportObjectKind::Picture)
        o.picture = QByteArray::fromBase64(body.toLatin1());
    else if (o.kind == TReportObjectKind::Text)
        o.text = body;
    return o;
}

int kindOrder(TReportBandKind k)
{
    // Index of k in kAllKinds. A kind that is not listed gives the array length, 7, and so sorts
    // after all others.
    return int(std::find(std::begin(kAllKinds), std::end(kAllKinds), k) - std::begin(kAllKinds));
}

} // namespace

// These names are the values of the kind attribute, and fromXml matches kinds by them, so changing
// one makes saved templates with that band unreadable.
QString bandKindName(TReportBandKind kind)
{
    switch (kind) {
    case TReportBandKind::ReportTitle: return QStringLiteral("ReportTitle");
    case TReportBandKind::PageHeader: return QStringLiteral("PageHeader");
    case TReportBandKind::GroupHeader: return QStringLiteral("GroupHeader");
    case TReportBandKind::MasterData: return QStringLiteral("MasterData");
    case TReportBandKind::GroupFooter: return QStringLiteral("GroupFooter");
    case TReportBandKind::PageFooter: return QStringLiteral("PageFooter");
    case TReportBandKind::Summary: return QStringLiteral("Summary");
    }
    // Reached only for a value outside the enumerators; fromXml matches no kind against the empty
    // name.
    return QString();
}

QString bandKindCaption(TReportBandKind kind)
{
    switch (kind) {
    case TReportBandKind::ReportTitle: return QStringLiteral("Заголовок отчёта");
    case TReportBandKind::PageHeader: return QStringLiteral("Заголовок страницы");
    case TReportBandKind::GroupHeader: return QStringLiteral("Заголовок группы");
    case TReportBandKind::MasterData: return QStringLiteral("Данные");
    case TReportBandKind::GroupFooter: return QStringLiteral("Подвал группы");
    case TReportBandKind::PageFooter: return QStringLiteral("Подвал страницы");
    case TReportBandKind::Summary: return QStringLiteral("Итоги отчёта");
    }
    return QString();
}

void TReportTemplate::clear()
{
    // Resets the page to its defaults (210 × 297 mm with 10 mm margins) and drops all bands.
    page = TReportPageSetup();
    bands.clear();
}

TReportBand* TReportTemplate::band(TReportBandKind kind)
{
    // A template holds at most one band of each kind, so the first match is the only one.
    for (TReportBand& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

const TReportBand* TReportTemplate::band(TReportBandKind kind) const
{
    // Delegates to the non-const overload, which only searches and does not modify.
    return const_cast<TReportTemplate*>(this)->band(kind);
}

TReportBand& TReportTemplate::ensureBand(TReportBandKind kind)
{
    if (TReportBand* b = band(kind))
        return *b;
    // Inserts before the first band whose kind comes later in kAllKinds. For example, with
    // [PageHeader, Summary], MasterData (index 3) goes before Summary (index 6), giving
    // [PageHeader, MasterData, Summary].
    auto at = std::find_if(bands.begin(), bands.end(),
                           [&](const TReportBand& b) { return kindOrder(b.kind) > kindOrder(kind); });
    TReportBand b;
    b.kind = kind;
    // A new band is named after its kind; fromXml then overwrites this with the file's name
    // attribute.
    b.name = bandKindName(kind);
    return *bands.insert(at, b);
}

QByteArray TReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(kRoot));
    // fromXml accepts only this version, or no version at all.
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    // writeEmptyElement leaves the element open for attributes, so the following writeAttribute
    // calls land on Page.
    w.writeEmptyElement(QStringLiteral("Page"));
    w.writeAttribute(QStringLiteral("width"), number(page.width));
    w.writeAttribute(QStringLiteral("height"), number(page.height));
    w.writeAttribute(QStringLiteral("left"), number(page.leftMargin));
    w.writeAttribute(QStringLiteral("top"), number(page.topMargin));
    w.writeAttribute(QStringLiteral("right"), number(page.rightMargin));
    w.writeAttribute(QStringLiteral("bottom"), number(page.bottomMargin));
    for (const TReportBand& b : bands) {
        w.writeStartElement(QStringLiteral("Band"));
        w.writeAttribute(QStringLiteral("kind"), bandKindName(b.kind));
        // An empty name, data set or condition is omitted, and fromXml reads an absent attribute
        // back as an empty string.
        if (!b.name.isEmpty())
            w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("height"), number(b.height));
        if (!b.dataSet.isEmpty())
            w.writeAttribute(QStringLiteral("dataSet"), b.dataSet);
        if (!b.condition.isEmpty())
            w.writeAttribute(QStringLiteral("condition"), b.condition);
        for (const TReportObject& o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Looks only at the first start element and does not check the rest, so fromXml still has to
// report malformed content after a correct root.
bool TReportTemplate::isOwnFormat(const QByteArray& bytes)
{
    QXmlStreamReader r(bytes);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement)
            return r.name() == QLatin1String(kRoot);
    }
    // Input with no start element at all, such as empty bytes, is not ours.
    return false;
}

TReportTemplate TReportTemplate::fromXml(const QByteArray& bytes)
{
    if (!isOwnFormat(bytes))
        throw EReportError(QStringLiteral("Неизвестный формат шаблона отчёта"));
    // Whatever a template holds beyond what it is read into would be lost by
    // the next save: such a template is an error, never read in part.
    TReportTemplate t;
    QXmlStreamReader r(bytes);
    // refuse always throws, so each call ends reading; the line is where the reader currently
    // stands.
    const auto refuse = [&r](const QString& what) {
        throw EReportError(QStringLiteral("Строка %1: %2").arg(r.lineNumber()).arg(what));
    };
    const auto element = [&r] { return r.name().toString(); };
    // depth 1: the root, 2: page and bands, 3: the objects of a band.
    int depth = 0;
    bool page = false;
    // The band that objects are added to. It is reset when an end tag brings depth back to 1, so
    // an object directly under Page or the root finds no band and is refused as unknown.
    TReportBand* current = nullptr;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        // Whitespace between elements is allowed, such as the indentation from setAutoFormatting.
        // Any other text here lies outside an object, because object bodies are consumed by
        // readObject.
        case QXmlStreamReader::Characters:
            if (!r.isWhitespace())
                refuse(QStringLiteral("текст вне элементов шаблона: '%1'").arg(r.text().trimmed().left(40)));
            continue;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth == 1)
                current = nullptr;
            continue;
        case QXmlStreamReader::StartElement:
            break;
        default:
            continue;
        }
        ++depth;
        const QXmlStreamAttributes a = r.attributes();
        // The root's name needs no check here: isOwnFormat already required it, and XML allows
        // only one root.
        if (depth == 1) {
            const QStringView version = a.value(QLatin1String("version"));
            if (!version.isEmpty() && version != QLatin1String("1"))
                refuse(QStringLiteral("версия шаблона %1 не поддерживается").arg(version.toString()));
        } else if (depth == 2 && r.name() == QLatin1String("Page")) {
            if (page)
                refuse(QStringLiteral("второй элемент 'Page'"));
            page = true;
            // These defaults match TReportPageSetup, so a Page without attributes reads as the
            // default setup.
            t.page.width = attrNumber(r, a, "width", 2100);
            t.page.height = attrNumber(r, a, "height", 2970);
            t.page.leftMargin = attrNumber(r, a, "left", 100);
            t.page.topMargin = attrNumber(r, a, "top", 100);
            t.page.rightMargin = attrNumber(r, a, "right", 100);
            t.page.bottomMargin = attrNumber(r, a, "bottom", 100);
        } else if (depth == 2 && r.name() == QLatin1String("Band")) {
            const QString kind = a.value(QLatin1String("kind")).toString();
            const auto* k = std::find_if(std::begin(kAllKinds), std::end(kAllKinds),
                                         [&](TReportBandKind x) { return bandKindName(x) == kind; });
            if (k == std::end(kAllKinds))
                refuse(QStringLiteral("неизвестный вид полосы '%1'").arg(kind));
            // Checked before ensureBand, which would otherwise return the existing band and merge
            // two bands into one.
            if (t.band(*k))
                refuse(QStringLiteral("вторая полоса вида '%1'").arg(kind));
            current = &t.ensureBand(*k);
            // Replaces the kind name that ensureBand gave; an absent name reads as empty.
            current->name = a.value(QLatin1String("name")).toString();
            current->height = attrNumber(r, a, "height", 60);
            current->dataSet = a.value(QLatin1String("dataSet")).toString();
            current->condition = a.value(QLatin1String("condition")).toString();
        } else if (depth == 3 && current
                   && (r.name() == QLatin1String("Text") || r.name() == QLatin1String("Line")
                       || r.name() == QLatin1String("Picture"))) {
            // An object holds text only: an element inside it is an error of the reader.
            const QString object = element();
            // readObject consumes the object's end tag, so the loop never sees its EndElement, and
            // depth is lowered here instead.
            current->objects.push_back(readObject(r));
            --depth;
            if (r.hasError())
                refuse(QStringLiteral("объект '%1' содержит не только текст").arg(object));
        } else {
            // Also reached for Page or Band below depth 2, and for an object outside a band.
            refuse(QStringLiteral("неизвестный элемент '%1'").arg(element()));
        }
    }
    // Malformed XML stops readNext with an error and makes atEnd true, so the error is checked
    // after the loop.
    if (r.hasError())
        throw EReportError(QStringLiteral("Ошибка чтения шаблона отчёта: %1").arg(r.errorString()));
    return t;
}

void TReportTemplate::saveToFile(const QString& fileName) const
{
    if (!WriteWholeFile(fileName, toXml()))
        throw EReportError(QStringLiteral("Не удалось записать файл: %1").arg(fileName));
}

TReportTemplate TReportTemplate::loadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Файл не существует: %1").arg(fileName));
    // Reads the whole file and hands it to fromXml, which raises for content that is not a
    // template of ours.
    return fromXml(file.readAll());
}


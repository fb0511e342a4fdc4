#pragma once
#include "platform/core/error.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class TDataSet;

// A report file that could not be read or written.
VESK_DECLARE_ERROR(EReportError, EQnError)

// Lengths of a template are in tenths of a millimetre: page size, margins,
// band heights and object places (x, y from the band's top left corner).

enum class TReportBandKind { ReportTitle, PageHeader, GroupHeader, MasterData, GroupFooter, PageFooter, Summary };

enum class TReportObjectKind { Text, Line, Picture };

struct TReportFont
{
    QString family = QStringLiteral("Arial");
    double size = 10;   // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    bool operator==(const TReportFont&) const = default;
};

// One object of a band. A text holds literal parts and [expression] parts;
// a line runs from the rectangle's top left to its bottom right corner; a
// picture holds the bytes of a PNG or JPEG image.
struct TReportObject
{
    TReportObjectKind kind = TReportObjectKind::Text;
    QString name;
    QRectF rect;
    QString text;
    TReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool frame = false;
    bool wordWrap = false;
    double lineWidth = 2;   // tenths of a millimetre
    QByteArray picture;
    bool operator==(const TReportObject&) const = default;
};

// A band. A master data band repeats for every record of the data set named
// by its alias; a group header and footer surround the records that share the
// value of the condition expression.
struct TReportBand
{
    TReportBandKind kind = TReportBandKind::MasterData;
    QString name;
    double height = 60;
    QString dataSet;     // master data: alias of the data set
    QString condition;   // group header: expression whose change starts a group
    std::vector<TReportObject> objects;
    bool operator==(const TReportBand&) const = default;
};

struct TReportPageSetup
{
    double width = 2100;
    double height = 2970;
    double leftMargin = 100;
    double topMargin = 100;
    double rightMargin = 100;
    double bottomMargin = 100;
    bool landscape() const { return width > height; }
    bool operator==(const TReportPageSetup&) const = default;
};

// A report template: page setup and bands, kept as our own XML (root
// element "VeskReport"). A band of each kind appears at most once.
class TReportTemplate
{
public:
    TReportPageSetup page;
    std::vector<TReportBand> bands;

    bool isEmpty() const { return bands.empty(); }
    void clear();
    TReportBand* band(TReportBandKind kind);
    const TReportBand* band(TReportBandKind kind) const;
    // The band of that kind, added in its place when missing (which moves the
    // other bands: earlier references to them are no longer valid).
    TReportBand& ensureBand(TReportBandKind kind);

    QByteArray toXml() const;
    // Raises EReportError for text that is not a template of ours.
    static TReportTemplate fromXml(const QByteArray& bytes);
    // Whether bytes are a template of ours (anything else is another program's).
    static bool isOwnFormat(const QByteArray& bytes);

    // Written whole or not at all; EReportError when it cannot be written.
    void saveToFile(const QString& fileName) const;
    static TReportTemplate loadFromFile(const QString& fileName);

    // A table of the visible fields of a data set: a title, a header row of
    // captions on every page, one row per record, page numbers at the foot.
    // Columns are as wide as their captions and texts need (the first records
    // are measured); a table wider than the page turns the page and wraps.
    static TReportTemplate automaticTable(TDataSet& dataSet, const QString& alias,
                                          const QString& title);

    bool operator==(const TReportTemplate&) const = default;
};

QString bandKindName(TReportBandKind kind);
// The caption a designer shows for a band kind.
QString bandKindCaption(TReportBandKind kind);

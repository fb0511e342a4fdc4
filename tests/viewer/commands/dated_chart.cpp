/*
 * Extends a built demo document with one more data source and one more page holding a chart over
 * it. The document is a zip whose parts sources.ini and pages.ini are cp1251 text. addDatedChart
 * reads both parts and takes the present source and page counts. It numbers the new sections with
 * those counts, raises each count by one through withOneMore, and appends the new sections. The
 * helpers work on "key=value" lines: countOf reads a count, withOneMore rewrites it, and listLines
 * builds the numbered lists the sections use.
 */
#include "viewer/commands/dated_chart.h"

#include "platform/text/cp1251.h"
#include "support/shop_document.h"
#include "viewer/doc_chart.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace every_command {

namespace {

// The part's text with its count key (the first "key=n" line) one higher.
QString withOneMore(QString text, const QString& key)
{
    // (?m) lets ^ match at each line start, so only a key at the start of a line matches. Only the
    // first such line is changed: "PAGE_COUNT=3" becomes "PAGE_COUNT=4".
    const QRegularExpression line(QStringLiteral("(?m)^%1=(\\d+)").arg(key));
    const QRegularExpressionMatch found = line.match(text);
    // A missing key gives an empty string, which the caller asserts against.
    if (!found.hasMatch())
        return {};
    text.replace(found.capturedStart(1), found.capturedLength(1), QString::number(found.captured(1).toInt() + 1));
    return text;
}

int countOf(const QString& text, const QString& key)
{
    // A missing key captures nothing, and toInt then gives 0, which the caller's ASSERT_GT
    // rejects.
    return QRegularExpression(QStringLiteral("(?m)^%1=(\\d+)").arg(key)).match(text).captured(1).toInt();
}

QString listLines(const QString& key, const QStringList& values)
{
    // listLines("FIELDNAME", {"A","B"}) gives "FIELDNAME_Lines=2", "FIELDNAME_Line_0=A" and
    // "FIELDNAME_Line_1=B", joined by LF. The part's own line ends are put in when it is written.
    QStringList out{QStringLiteral("%1_Lines=%2").arg(key).arg(values.size())};
    for (int i = 0; i < values.size(); ++i)
        out << QStringLiteral("%1_Line_%2=%3").arg(key).arg(i).arg(values[i]);
    return out.join(QLatin1Char('\n'));
}

} // namespace

void addDatedChart(const QString& documentPath)
{
    const QMap<QString, QByteArray> parts = vesk::test::zipEntries(documentPath);
    const QString sources = fromCp1251(parts.value(QStringLiteral("sources.ini")));
    const QString pages = fromCp1251(parts.value(QStringLiteral("pages.ini")));
    // ASSERT_* in a void function returns from it at once, and the caller sees the fatal failure.
    ASSERT_FALSE(sources.isEmpty());
    ASSERT_FALSE(pages.isEmpty());
    // The parts' own line ending is kept: CRLF when pages.ini contains any, LF otherwise.
    const QString eol = pages.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // The present counts number the new sections; withOneMore then raises each count by one.
    const int source = countOf(sources, QStringLiteral("COUNT"));
    const int page = countOf(pages, QStringLiteral("PAGE_COUNT"));
    ASSERT_GT(source, 0);
    ASSERT_GT(page, 0);

    const QString sourceSection =
        QStringList{
            QStringLiteral("[MAIN_SECTION_%1]").arg(source),
            QStringLiteral("SOURCECAPTION=%1").arg(QString::fromUtf8(kDatedChart)),
            QStringLiteral("DATATECHNOLOGY=ADO_TYPE"),
            QStringLiteral("DATATYPE=QUERY"),
            QStringLiteral("DATABASENAME=DEMO"),
            listLines(QStringLiteral("SQL"),
                      {QStringLiteral("select s.SALE_DATE, round(sum(l.AMOUNT), 2) as AMOUNT, sum(l.QTY) as QTY"),
                       QStringLiteral("from SALES s join SALE_LINES l on l.SALE_ID = s.ID"),
                       QStringLiteral("where s.SALE_DATE < '2024-03-01'"),
                       QStringLiteral("group by s.SALE_DATE order by s.SALE_DATE")}),
            listLines(QStringLiteral("FIELDNAME"), {QStringLiteral("SALE_DATE"), QStringLiteral("AMOUNT"), QStringLiteral("QTY")}),
            listLines(QStringLiteral("FIELDCAPTION"), {QStringLiteral("Дата"), QStringLiteral("Сумма"), QStringLiteral("Количество")}),
            listLines(QStringLiteral("FIELDWIDTH"), {QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("8")}),
            listLines(QStringLiteral("FIELDORDER"), {QString(), QString(), QString()}),
            // The amount takes the chart's kind (bars), the quantity is a line.
            listLines(QStringLiteral("FIELDSWITCH"),
                      {QStringLiteral("GRAPH_X"), QStringLiteral("GRAPH_Y; CURRENCY"), QStringLiteral("GRAPH_Y; GRAPH_TYPE 0")}),
        }
            .join(QLatin1Char('\n'));

    const QString container = QStringLiteral("PAGE_%1_CONTAINER_0").arg(page);
    // The button list names every line the chart class offers, so all chart commands are available
    // on the new chart.
    QStringList buttons{QStringLiteral("[%1_BUTTONS]").arg(container),
                        QStringLiteral("BUTTON_COUNT=%1").arg(TQnExtDBChart::OfferedLines().size())};
    for (int i = 0; i < TQnExtDBChart::OfferedLines().size(); ++i)
        buttons << QStringLiteral("BUTTON_LINE_%1=%2").arg(i).arg(TQnExtDBChart::OfferedLines()[i]);
    const QString pageSections =
        QStringList{
            QStringLiteral("[PAGE_%1]").arg(page),
            QStringLiteral("PAGE_CAPTION=%1").arg(QString::fromUtf8(kDatedChartPage)),
            QStringLiteral("CONTAINER_COUNT=1"),
            QStringLiteral("COLUMN_COUNT=1"),
            QStringLiteral("HIDDEN=0"),
            QString(),
            QStringLiteral("[%1]").arg(container),
            QStringLiteral("CONTAINER_TYPE=Chart"),
            QStringLiteral("CONTAINER_CAPTION=%1").arg(QString::fromUtf8(kDatedChart)),
            QStringLiteral("METASOURCE_NAME=%1").arg(QString::fromUtf8(kDatedChart)),
            QStringLiteral("ENABLED_SCRIPTS_Lines=0"),
            QStringLiteral("ENABLED_SQL_SCRIPTS_Lines=0"),
            QStringLiteral("GRAPHTYPE=Блок"),
            QStringLiteral("MARKTYPE=Без меток"),
            QString(),
            buttons.join(QLatin1Char('\n')),
            QString(),
            // Flat bars with a legend, upright labels and even scaling, so a save that drops any of them shows.
            QStringLiteral("[%1_USERSETTINGS]").arg(container),
            QStringLiteral("3D=0"),
            QStringLiteral("AXIS=1"),
            QStringLiteral("ANGEL=1"),
            QStringLiteral("LEGEND=1"),
            QStringLiteral("WHITE=0"),
            QStringLiteral("TYPE=3"),
            QStringLiteral("MARK=0"),
            QStringLiteral("SCALEX=1"),
            QStringLiteral("SCALEY=1"),
        }
            .join(QLatin1Char('\n'));

    // Makes sure the text ends with a line end, then adds an empty line, the new block with its
    // LFs turned into the part's line end, and a final line end, and encodes the result as cp1251.
    // With CRLF, "A=1" plus "[X]\nY=2" gives "A=1\r\n\r\n[X]\r\nY=2\r\n".
    const auto part = [&eol](const QString& text, const QString& added) {
        QString whole = text;
        if (!whole.endsWith(eol))
            whole += eol;
        whole += eol + QString(added).replace(QLatin1Char('\n'), eol) + eol;
        return toCp1251(whole);
    };
    // The counts are raised before the sections are appended, and both keys must be found.
    const QString moreSources = withOneMore(sources, QStringLiteral("COUNT"));
    const QString morePages = withOneMore(pages, QStringLiteral("PAGE_COUNT"));
    ASSERT_FALSE(moreSources.isEmpty());
    ASSERT_FALSE(morePages.isEmpty());
    // ASSERT_NO_FATAL_FAILURE stops here when the helper fails fatally, which leaves pages.ini
    // unwritten.
    ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(documentPath, "sources.ini", part(moreSources, sourceSection)));
    ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(documentPath, "pages.ini", part(morePages, pageSections)));
}

} // namespace every_command

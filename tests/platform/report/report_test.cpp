/*
 * Tests the reporting layer: saving and strictly reading a template as XML, the expression
 * language, and the engine that prepares pages from data sets with groups and totals. It also
 * covers the PDF, HTML, CSV and RTF outputs, printer choice, the preview and the designer. Most
 * tests fill a goods table with fillGoods and bind it to a report through GoodsReport, under the
 * name "Main.Goods" and the alias "Товары". They then set bands on the report's template, call
 * prepare, and read the texts of the prepared pages with pageTexts. The PDF test reads its file
 * back through external tools started by runTool and is skipped when pdftotext is not found.
 */
#include "foundation/ui/modal_driver.h"
#include "platform/dataset/mem_table.h"
#include "platform/report/report.h"
#include "platform/report/report_output.h"
#include "platform/report/report_painter.h"
#include "platform/ui/scripted_ui_service.h"
#include "platform/report/ui/report_designer.h"
#include "platform/report/ui/report_expression_dialog.h"
#include "platform/report/ui/report_preview.h"
#include "platform/report/ui/report_printer.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// Goods: (ID, Name, Grp, Qty) with `rows` records, groups of five.
void fillGoods(TMemTable& t, int rows)
{
    t.fieldDefs().add(QStringLiteral("ID"), ftInteger);
    t.fieldDefs().add(QStringLiteral("Name"), ftString, 30);
    t.fieldDefs().add(QStringLiteral("Grp"), ftString, 10);
    t.fieldDefs().add(QStringLiteral("Qty"), ftFloat);
    t.createDataSet();
    for (int i = 1; i <= rows; ++i)
        t.appendRecord({i, QStringLiteral("Товар %1").arg(i), QStringLiteral("Г%1").arg((i - 1) / 5 + 1), i * 1.5});
    // The display label lets an expression reach this field as "Количество", and an automatic
    // table shows it as the column heading.
    t.fieldByName(QStringLiteral("Qty"))->setDisplayLabel(QStringLiteral("Количество"));
    // The cursor is placed on the first record, the position the tests start from.
    t.first();
}

// Builds a text object 50 high at the top of its band, 600 wide unless a width is given.
TReportObject text(const QString& body, double x = 0, double width = 600)
{
    TReportObject o;
    o.rect = QRectF(x, 0, width, 50);
    o.text = body;
    return o;
}

// Collects only the Text draw items, in the order the page holds them; lines and pictures are
// skipped.
QStringList pageTexts(const TPreparedPage& page)
{
    QStringList out;
    for (const TDrawItem& item : page.items)
        if (item.kind == TReportObjectKind::Text)
            out << item.text;
    return out;
}

// Waits up to 30 seconds. A timeout or a nonzero exit gives an empty string, so the later contains
// checks fail instead of hanging.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ReportTemplate, RoundTripKeepsEveryBandAndObject)
{
    TReportTemplate t;
    t.page.width = 2970;
    t.page.height = 2100;
    t.page.leftMargin = 55;
    // The bands are added out of printing order on purpose, so the check below can see that
    // loading sorts them.
    for (TReportBandKind kind : {TReportBandKind::Summary, TReportBandKind::ReportTitle, TReportBandKind::MasterData,
                                 TReportBandKind::GroupHeader, TReportBandKind::GroupFooter,
                                 TReportBandKind::PageFooter, TReportBandKind::PageHeader})
        t.ensureBand(kind).height = 42.5;
    t.band(TReportBandKind::MasterData)->dataSet = QStringLiteral("Main.ds_1_Товары");
    t.band(TReportBandKind::GroupHeader)->condition = QStringLiteral("Main.ds_1_Товары.\"Группа\"");
    // The text mixes XML markup characters, both kinds of quote, brackets and a line break, so the
    // save must escape all of them for the equality check to pass.
    TReportObject label = text(QStringLiteral("Итого <&> \"[SUM(Qty)]\" 'x'\nвторая строка"), 12.5, 300);
    // Every flag of the font is set and the colour is not black, so each font attribute has to
    // survive the round trip.
    label.font = {QStringLiteral("Times New Roman"), 12.5, true, true, true, QColor(255, 0, 0)};
    label.alignment = Qt::AlignRight | Qt::AlignBottom;
    label.frame = label.wordWrap = true;
    TReportObject line;
    line.kind = TReportObjectKind::Line;
    line.rect = QRectF(0, 10, 1800, 0);
    line.lineWidth = 5;
    TReportObject picture;
    picture.kind = TReportObjectKind::Picture;
    picture.rect = QRectF(100, 0, 200, 100);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The picture's PNG bytes are written straight into the object's picture array through a
    // QBuffer.
    QBuffer png(&picture.picture);
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    t.band(TReportBandKind::Summary)->objects = {label, line, picture};

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("_Page1_Report1.frf"));
    t.saveToFile(file);
    // The template is loaded back from the same file and must compare equal to t field by field.
    const TReportTemplate back = TReportTemplate::loadFromFile(file);
    EXPECT_EQ(back, t);
    // Bands come back in their printing order whatever order they were added in.
    EXPECT_EQ(back.bands.front().kind, TReportBandKind::ReportTitle);
    EXPECT_EQ(back.bands.back().kind, TReportBandKind::Summary);
}

TEST(ReportTemplate, OnlyOurOwnXmlIsReadAsATemplate)
{
    const struct
    {
        QByteArray bytes;
        bool own;
    } cases[] = {
        {TReportTemplate().toXml(), true},
        {QByteArray("\x17" "FRF report\x00\x01\x02", 14), false},
        {QByteArray("<?xml version=\"1.0\"?><TfrxReport Version=\"4\"/>"), false},
        {QByteArray(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TReportTemplate::isOwnFormat(c.bytes), c.own) << c.bytes.toHex().toStdString();
        if (!c.own) {
            EXPECT_THROW(TReportTemplate::fromXml(c.bytes), EReportError);
        }
    }
}

// A number a template cannot hold (an alignment beyond its flags, a size
// beyond any page, no finite number) is an error naming the line and the
// number as written; the numbers a template really uses read as before.
TEST(ReportTemplate, OutOfRangeNumbersAreErrorsWithLineAndText)
{
    const auto xml = [](const char* page, const char* text) {
        return QByteArray("<?xml version=\"1.0\"?>\n<VeskReport version=\"1\">\n<Page ") + page
               + "/>\n<Band kind=\"MasterData\" height=\"60\">\n<Text " + text + ">a</Text>\n</Band>\n</VeskReport>\n";
    };
    const struct
    {
        const char* page;
        const char* text;
        // The message is empty in the cases that must read without error.
        const char* message;   // empty: read
    } cases[] = {
        {"", "align=\"1e70\"", "Строка 5: число вне допустимых пределов в атрибуте 'align': 1e70"},
        {"", "align=\"-1\"", "Строка 5: число вне допустимых пределов в атрибуте 'align': -1"},
        {"", "align=\"65536\"", "Строка 5: число вне допустимых пределов в атрибуте 'align': 65536"},
        {"", "size=\"1e400\"", "Строка 5: число вне допустимых пределов в атрибуте 'size': 1e400"},
        {"", "x=\"nan\"", "Строка 5: число вне допустимых пределов в атрибуте 'x': nan"},
        {"", "width=\"-inf\"", "Строка 5: число вне допустимых пределов в атрибуте 'width': -inf"},
        {"width=\"2e9\"", "", "Строка 3: число вне допустимых пределов в атрибуте 'width': 2e9"},
        {"width=\"2100\" height=\"2970.5\"", "align=\"132\" size=\"10.5\" x=\"-20\"", ""},
        {"", "align=\"left\"", ""},   // no number at all: the default, as ever
    };
    for (const auto& c : cases) {
        const QByteArray bytes = xml(c.page, c.text);
        // A case that reads must give exactly the one MasterData band.
        if (!*c.message) {
            const TReportTemplate t = TReportTemplate::fromXml(bytes);
            EXPECT_EQ(t.bands.size(), 1u) << c.text;
            continue;
        }
        try {
            TReportTemplate::fromXml(bytes);
            // Reaching this line means an out-of-range number was accepted.
            ADD_FAILURE() << "read: " << c.page << c.text;
        } catch (const EReportError& e) {
            // The message must name both the line and the attribute's text exactly as written, for
            // example 1e70 and not a converted number.
            EXPECT_EQ(e.message().toStdString(), c.message) << c.page << c.text;
        }
    }
}

// What a template holds beyond what it is read into is an error naming the
// line, never dropped: the next save would lose it.
TEST(ReportTemplate, WhatCannotBeKeptIsAnError)
{
    const QByteArray data = "<Band kind=\"MasterData\" height=\"60\"><Text>a</Text></Band>\n";
    const struct
    {
        QByteArray body;
        const char* message;
    } cases[] = {
        {"<VeskReport version=\"1\">\n" + data + data + "</VeskReport>", "Строка 3: вторая полоса вида 'MasterData'"},
        {"<VeskReport>\n<Band kind=\"Cross\"/></VeskReport>", "Строка 2: неизвестный вид полосы 'Cross'"},
        {"<VeskReport>\n<Band kind=\"Summary\"><Chart/></Band></VeskReport>", "Строка 2: неизвестный элемент 'Chart'"},
        {"<VeskReport>\n<Page/><Page/></VeskReport>", "Строка 2: второй элемент 'Page'"},
        {"<VeskReport>\n<Band kind=\"Summary\"><Text>a<b/></Text></Band></VeskReport>",
         "Строка 2: объект 'Text' содержит не только текст"},
        {"<VeskReport>\n<Band kind=\"Summary\">loose</Band></VeskReport>",
         "Строка 2: текст вне элементов шаблона: 'loose'"},
        {"<VeskReport version=\"99\">\n</VeskReport>", "Строка 1: версия шаблона 99 не поддерживается"},
    };
    for (const auto& c : cases) {
        try {
            TReportTemplate::fromXml(c.body);
            // Reading without an exception is a failure, because the content would be lost on the
            // next save.
            ADD_FAILURE() << "read: " << c.body.toStdString();
        } catch (const EReportError& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
}

// An object reads what its kind is written with: a colour as the opaque
// "#rrggbb" (one that does not read is black, as an absent one), and no
// attribute of another kind. So a template reads back after a save as it was read.
TEST(ReportTemplate, ObjectsReadAsTheyAreWritten)
{
    // Each colour string is read into the colour it should become. An alpha part is dropped, and a
    // string that does not read gives black, the same as an absent attribute.
    const struct
    {
        const char* color;
        QColor read;
    } cases[] = {
        {"#336699", QColor(0x33, 0x66, 0x99)},
        {"red", QColor(0xff, 0, 0)},
        {"#fff", QColor(0xff, 0xff, 0xff)},
        {"#80ff0000", QColor(0xff, 0, 0)},   // no transparency on a page
        {"#0 0000", QColor(Qt::black)},
        {"", QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        // Text is given lineWidth, and Line is given size, align and frame. These attributes
        // belong to the other kind, and the round trip below only holds if they are not read.
        const QByteArray bytes = QByteArray("<?xml version=\"1.0\"?>\n<VeskReport version=\"1\">\n"
                                            "<Band kind=\"MasterData\" height=\"60\">\n<Text lineWidth=\"4\" color=\"")
                                 + c.color + "\">a</Text>\n<Line size=\"12\" align=\"1\" frame=\"1\" color=\""
                                 + c.color + "\"/>\n</Band>\n</VeskReport>\n";
        const TReportTemplate t = TReportTemplate::fromXml(bytes);
        ASSERT_EQ(t.bands.size(), 1u) << c.color;
        ASSERT_EQ(t.bands[0].objects.size(), 2u) << c.color;
        for (const TReportObject& o : t.bands[0].objects)
            EXPECT_EQ(o.font.color, c.read) << c.color;
        // Writing the read template out and reading it again must give the same template.
        EXPECT_EQ(TReportTemplate::fromXml(t.toXml()), t) << c.color;
    }
}

// A scope with fixed answers. Qty is 2.5, and the quoted field name gives "текст". Aggregates
// return "function:argument", so tests see the argument text unevaluated. Functions are looked up
// among the report's functions with case ignored, so "echo" finds "ECHO".
class ExpressionScope : public TReportScope
{
public:
    TReport report;
    bool value(const QString& name, QVariant& out) override
    {
        if (name == QLatin1String("Qty")) {
            out = 2.5;
            return true;
        }
        if (name == QStringLiteral("Main.ds.\"Имя поля\"")) {
            out = QStringLiteral("текст");
            return true;
        }
        // Any other name is unknown, which makes "Nope" an error.
        return false;
    }
    QVariant aggregate(const QString& function, const QString& argument) override
    {
        return function + QLatin1Char(':') + argument;
    }
    const TReportFunction* function(const QString& name) override
    {
        for (const TReportFunction& f : report.functions())
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }
};

TEST(ReportExpression, EvaluatesTheLanguage)
{
    ExpressionScope scope;
    // ECHO receives its arguments as unevaluated text. It joins them with "|" and evaluates only
    // the second one: "Unknown.Name|1 + 1" plus "=2".
    scope.report.addFunction({QStringLiteral("ECHO"), QStringLiteral("Прочие"), QString(),
                              [](const QStringList& args, TReportEvaluator& ev) {
                                  return args.join(QLatin1Char('|')) + QLatin1Char('=') +
                                         TReportEvaluator::toText(ev.evaluate(args.value(1)));
                              }});
    TReportEvaluator ev(scope);
    const struct
    {
        const char* expression;
        const char* text;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 / 2", "3,5"},
        {"7 MOD 3 + 7 DIV 2", "4"},
        {"-Qty + 1", "-1,5"},
        {"'a''b' + 'c'", "a'bc"},
        {"'Итого: ' + Qty", "Итого: 2,5"},
        {"Qty > 2 AND NOT (Qty >= 3)", "1"},
        {"'abc' < 'abd'", "1"},
        {"1 <> 1 OR 2 <= 1", "0"},
        {"IF(Qty = 2.5, 'да', 'нет')", "да"},
        {"FormatFloat('0.00', Qty * 2)", "5,00"},
        {"Main.ds.\"Имя поля\"", "текст"},
        {"SUM(Qty * 2)", "SUM:Qty * 2"},
        {"echo(Unknown.Name, 1 + 1)", "Unknown.Name|1 + 1=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TReportEvaluator::toText(ev.evaluate(QString::fromUtf8(c.expression))), QString::fromUtf8(c.text))
            << c.expression;
    // Each bracketed part is evaluated in place. A "]" inside a string literal does not end the
    // expression, so '[x]' gives the literal [x] and 'a]' gives a].
    EXPECT_EQ(ev.expandText(QStringLiteral("[Qty] шт. по ['[x]'] = [IF(1, 'a]', 'b')]")),
              QStringLiteral("2,5 шт. по [x] = a]"));
    // Incomplete syntax, an unknown name, an unclosed string, division by zero, an unknown
    // function and IF with two arguments all throw EReportError.
    for (const char* bad : {"1 +", "(1", "Nope", "'open", "1 / 0", "UNKNOWNFN(1)", "IF(1, 2)"})
        EXPECT_THROW(ev.evaluate(QString::fromUtf8(bad)), EReportError) << bad;
}

struct GoodsReport
{
    // The table is declared before the report, so it is destroyed after the report, which holds a
    // pointer to it through the dictionary.
    TMemTable table;
    TReport report;
    explicit GoodsReport(int rows)
    {
        fillGoods(table, rows);
        // The data set is reachable by the name "Main.Goods" and by the alias "Товары".
        report.dictionary().addDataSet(QStringLiteral("Main.Goods"), &table, QStringLiteral("Товары"));
    }
};

TEST(ReportEngine, GroupsTotalsAndFieldNamesByAliasAndLabel)
{
    GoodsReport g(7);
    TReportTemplate& t = g.report.reportTemplate();
    t.ensureBand(TReportBandKind::GroupHeader).condition = QStringLiteral("Main.Goods.Grp");
    t.band(TReportBandKind::GroupHeader)->objects = {text(QStringLiteral("Группа [Grp]"))};
    t.ensureBand(TReportBandKind::MasterData).dataSet = QStringLiteral("Товары");
    t.band(TReportBandKind::MasterData)->objects = {
        // Fields are reached both by alias plus field name and by name plus display label. LINE#
        // counts records across the whole band, not per group.
        text(QStringLiteral("[LINE#]. [Товары.Name] [Main.Goods.\"Количество\"]"))};
    t.ensureBand(TReportBandKind::GroupFooter).objects = {text(QStringLiteral("[COUNT] на [SUM(Qty)]"))};
    t.ensureBand(TReportBandKind::Summary).objects = {text(QStringLiteral("Всего [COUNT] на [SUM(Qty)]"))};
    g.table.setRecNo(3);
    g.report.prepare();
    ASSERT_EQ(g.report.pageCount(), 1);
    // Group Г1 holds rows 1 to 5, with Qty 1.5 + 3 + 4.5 + 6 + 7.5 = 22.5. Group Г2 holds rows 6
    // and 7, with 9 + 10.5 = 19.5. The summary gives 7 records and 42. Whole numbers print without
    // decimals, as "3" and "6".
    EXPECT_EQ(pageTexts(g.report.pages()[0]),
              (QStringList{"Группа Г1", "1. Товар 1 1,5", "2. Товар 2 3", "3. Товар 3 4,5", "4. Товар 4 6",
                           "5. Товар 5 7,5", "5 на 22,5", "Группа Г2", "6. Товар 6 9", "7. Товар 7 10,5",
                           "2 на 19,5", "Всего 7 на 42"}));
    // Preparing walks the whole table, yet it must leave the cursor on record 3 where it was set.
    EXPECT_EQ(g.table.recNo(), 3) << "the cursor goes back where it was";
}

TEST(ReportEngine, ATotalOfAFieldShowsInTheFieldsDisplayFormat)
{
    GoodsReport g(7);
    g.table.fieldByName(QStringLiteral("Qty"))->setDisplayFormat(QStringLiteral(",#0.00"));
    TReportTemplate& t = g.report.reportTemplate();
    t.ensureBand(TReportBandKind::MasterData).dataSet = QStringLiteral("Товары");
    t.band(TReportBandKind::MasterData)->objects = {text(QStringLiteral("[Qty]"))};
    // Any other expression keeps the plain number form.
    t.ensureBand(TReportBandKind::Summary).objects = {text(QStringLiteral("[SUM(Qty)] [SUM(Qty) * 2] [COUNT]"))};
    g.report.prepare();
    ASSERT_EQ(g.report.pageCount(), 1);
    const QStringList texts = pageTexts(g.report.pages()[0]);
    // The format ",#0.00" turns the first Qty, 1.5, into "1,50".
    EXPECT_EQ(texts.first(), "1,50");
    // SUM of the field takes the field's format, giving 42 as "42,00". SUM(Qty) * 2 prints plainly
    // as 84, and COUNT prints as 7.
    EXPECT_EQ(texts.last(), "42,00 84 7");
}

// Every text of an automatic table shows whole in its cell, measured the way
// the page is painted: wide tables turn the page and wrap long texts.
TEST(ReportEngine, AnAutomaticTableShowsEveryTextWhole)
{
    const QStringList titles = {QStringLiteral("Преступление и наказание"), QStringLiteral("Война и мир"),
                                QStringLiteral("Мастер и Маргарита")};
    // The wide case adds two long text columns. Only then must the automatic table turn the page
    // to landscape, as checked below.
    for (const bool wide : {false, true}) {
        TMemTable books;
        books.fieldDefs().add(QStringLiteral("ID"), ftInteger);
        books.fieldDefs().add(QStringLiteral("TITLE"), ftString, 100);
        books.fieldDefs().add(QStringLiteral("AUTHOR"), ftString, 100);
        if (wide) {
            books.fieldDefs().add(QStringLiteral("PUBLISHER"), ftString, 100);
            books.fieldDefs().add(QStringLiteral("NOTE"), ftString, 200);
        }
        books.fieldDefs().add(QStringLiteral("PRICE"), ftFloat);
        books.createDataSet();
        for (int i = 0; i < titles.size(); ++i) {
            QVariantList row = {i + 1, titles[i], QStringLiteral("Фёдор Михайлович Достоевский")};
            if (wide)
                row << QStringLiteral("Издательство художественной литературы")
                    << QStringLiteral("Переплёт твёрдый, суперобложка, иллюстрации автора, закладка-ляссе");
            row << 1429.62;
            books.appendRecord(row);
        }
        books.fieldByName(QStringLiteral("TITLE"))->setDisplayLabel(QStringLiteral("Название"));
        books.first();
        TReport report;
        report.dictionary().addDataSet(QStringLiteral("Main.Books"), &books, QStringLiteral("Книги"));
        report.setTemplate(TReportTemplate::automaticTable(books, QStringLiteral("Main.Books"),
                                                           QStringLiteral("Книги библиотеки")));
        report.prepare();
        ASSERT_EQ(report.pageCount(), 1);
        const double scale = 0.5;
        // The image is square (1485 by 1485 at half scale), so the same device fits a portrait or
        // a landscape page when measuring fonts.
        QImage device(2970 * scale, 2970 * scale, QImage::Format_RGB32);
        QStringList shown;
        for (const TDrawItem& item : report.pages()[0].items) {
            if (item.kind != TReportObjectKind::Text || item.text.isEmpty())
                continue;
            shown << item.text;
            const QFontMetricsF metrics(reportFont(item.font, scale, &device), &device);
            const QRectF cell(item.rect.x() * scale, item.rect.y() * scale, item.rect.width() * scale,
                              item.rect.height() * scale);
            // The cell is narrowed by 10 units on each side, scaled with it, and each text is
            // measured against that inner width.
            const QRectF inner = cell.adjusted(10 * scale, 0, -10 * scale, 0);
            // A text marked wordWrap is measured wrapped; any other is measured on a single line.
            const int flags = int(item.alignment) | (item.wordWrap ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine));
            const QRectF needed = metrics.boundingRect(inner, flags, item.text);
            // Half a pixel of rounding is allowed in width and in height.
            EXPECT_LE(needed.width(), inner.width() + 0.5) << item.text.toStdString() << (wide ? " (wide)" : "");
            EXPECT_LE(needed.height(), cell.height() + 0.5) << item.text.toStdString() << (wide ? " (wide)" : "") << " wrap " << item.wordWrap;
        }
        for (const QString& title : titles)
            EXPECT_TRUE(shown.contains(title)) << title.toStdString();
        EXPECT_EQ(report.reportTemplate().page.landscape(), wide);
    }
}

TEST(ReportEngine, TwoPageTableToPdfReadsBackWithPageNumbers)
{
    GoodsReport g(60);
    g.report.setTemplate(TReportTemplate::automaticTable(g.table, QStringLiteral("Main.Goods"),
                                                         QStringLiteral("Остатки товаров")));
    g.report.prepare();
    // With 60 rows the automatic table runs onto exactly two pages.
    ASSERT_EQ(g.report.pageCount(), 2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Report.pdf"));
    findReportOutput(QStringLiteral("pdf"))->write(g.report.pages(), file);
    // The PDF is written before this check, so the writer is exercised even when the check below
    // is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // pdfinfo prints a "Pages:" line, which must report 2.
    const QString info = runTool(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    // Each page is extracted on its own ("-f" and "-l" give the first and last page), and the text
    // is written to standard output ("-").
    const QString first = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                QStringLiteral("-l"), QStringLiteral("1"), file,
                                                                QStringLiteral("-")});
    const QString second = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                                 QStringLiteral("-l"), QStringLiteral("2"), file,
                                                                 QStringLiteral("-")});
    EXPECT_TRUE(first.contains(QStringLiteral("Остатки товаров")));
    EXPECT_TRUE(first.contains(QStringLiteral("Количество")));
    EXPECT_TRUE(first.contains(QStringLiteral("Товар 1\n")));
    EXPECT_TRUE(first.contains(QStringLiteral("Страница 1 из 2")));
    // The report title is printed on the first page only, while the column headings and the page
    // number appear on each page.
    EXPECT_FALSE(second.contains(QStringLiteral("Остатки товаров"))) << "the title is on the first page only";
    EXPECT_TRUE(second.contains(QStringLiteral("Количество"))) << "the page header repeats";
    EXPECT_TRUE(second.contains(QStringLiteral("Товар 60")));
    EXPECT_TRUE(second.contains(QStringLiteral("Страница 2 из 2")));
}

TEST(ReportOutputs, HtmlCsvAndRtfKeepTextsSafeAndPlaced)
{
    TPreparedPage page;
    page.width = 2970;
    page.height = 2100;
    TDrawItem a;
    a.rect = QRectF(100, 100, 300, 50);
    a.text = QStringLiteral("<script>alert(\"x\")</script> & Ко; {\\}");
    TDrawItem b = a;
    b.rect.moveLeft(500);
    b.text = QStringLiteral("Сумма");
    TDrawItem c = a;
    c.rect.moveTop(200);
    c.text = QStringLiteral("итог");
    // The items are stored out of reading order: b lies to the right of a on the same row, and c
    // lies below them. The outputs must place them by position.
    page.items = {b, a, c};
    const std::vector<TPreparedPage> pages{page};

    const QString html = QString::fromUtf8(findReportOutput(QStringLiteral("htm"))->toBytes(pages));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Ко")));
    // Markup in a text is escaped for HTML, so no live script tag reaches the page.
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));

    const QByteArray csv = findReportOutput(QStringLiteral("csv"))->toBytes(pages);
    // The CSV output is compared byte for byte. a and b share a row and are joined by ";" in
    // left-to-right order, and c is on the next line. Each line ends in CRLF, and the quotes in
    // a's text are doubled inside the quoted field.
    EXPECT_EQ(csv, QByteArray("\"<script>alert(\"\"x\"\")</script> & \xCA\xEE; {\\}\";\xD1\xF3\xEC\xEC\xE0\r\n"
                              "\xE8\xF2\xEE\xE3\r\n"));

    const QByteArray rtf = findReportOutput(QStringLiteral("rtf"))->toBytes(pages);
    // A page wider than it is tall gives the landscape keyword, with paperw taken from the wider
    // side.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251\r\n"
                               "\\margl564\\margr564\\margt564\\margb564\\paperw16751\\paperh11844\\landscape\r\n"))
        << rtf.left(120).toStdString();
    EXPECT_TRUE(rtf.contains("\\{\\\\\\}")) << "braces and backslashes escaped";
    EXPECT_TRUE(rtf.contains("\\u1057?\\u1091?")) << "Cyrillic as Unicode escapes";
    // header takes a width and a height. A page narrower than it is tall gives the sizes the other
    // way round and no landscape keyword.
    EXPECT_EQ(TRtfReportOutput::header(2100, 2970), QStringLiteral("\\margl564\\margr564\\margt564\\margb564"
                                                                   "\\paperw11844\\paperh16751"));
}

TEST(ReportPrinting, RememberedPrinterOnlyWhileInstalled)
{
    const struct
    {
        QStringList installed;
        QString remembered, current, chosen;
    } cases[] = {
        {{"HP", "Canon"}, "Canon", "HP", "Canon"},
        {{"HP"}, "Gone", "HP", "HP"},
        {{"HP"}, "", "HP", "HP"},
        {{}, "Gone", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report_printing::choosePrinter(c.installed, c.remembered, c.current), c.chosen);
}

TEST(ReportPreview, ZoomModesFindAndScreenshot)
{
    GoodsReport g(60);
    g.report.setTemplate(TReportTemplate::automaticTable(g.table, QStringLiteral("Main.Goods"),
                                                         QStringLiteral("Остатки товаров")));
    g.report.prepare();
    TReportPreview preview;
    preview.resize(700, 500);
    preview.setReport(&g.report);
    preview.show();
    // A zoom of 0 or less is read as 100.
    preview.setZoom(0);
    EXPECT_EQ(preview.zoom(), 100) << "a zoom that is not above 0 is read as 100";
    preview.setZoom(75);
    EXPECT_EQ(preview.zoom(), 75);
    preview.setZoomMode(TPreviewZoomMode::PageWidth);
    const double width = preview.zoom();
    preview.setZoomMode(TPreviewZoomMode::WholePage);
    // The whole-page and two-pages modes must both zoom out further than fitting the page width.
    EXPECT_LT(preview.zoom(), width);
    preview.setZoomMode(TPreviewZoomMode::TwoPages);
    EXPECT_LT(preview.zoom(), width);
    preview.setZoom(50);
    // The search ignores case, since "товар 60" finds "Товар 60". Page numbers count from 0, so
    // the match on the second page is page 1, and the preview moves there.
    EXPECT_TRUE(preview.find(QStringLiteral("товар 60")));
    EXPECT_EQ(preview.foundPage(), 1);
    EXPECT_EQ(preview.currentPage(), 1);
    // No second match exists, so findNext returns false.
    EXPECT_FALSE(preview.findNext());
    preview.firstPage();
    EXPECT_EQ(preview.currentPage(), 0);
    preview.setZoomMode(TPreviewZoomMode::PageWidth);
    EXPECT_TRUE(vesk::test::saveScreenshot(&preview, QStringLiteral("report_preview")));
}

TEST(ReportDesigner, EditsACopyAndBuildsTheAutomaticTable)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    GoodsReport g(3);
    // A function with no body is enough here: only its name, category and description are shown by
    // the designer.
    g.report.addFunction({QStringLiteral("ECHO"), QStringLiteral("Прочие"), QStringLiteral("Повтор"), {}});
    EXPECT_EQ(TReportExpressionDialog::dataSetNames(g.report), QStringList{"Main.Goods"});
    // Each field name is written as the alias followed by the field name in double quotes.
    EXPECT_EQ(TReportExpressionDialog::fieldNames(g.report, QStringLiteral("Товары")),
              (QStringList{"Товары.\"ID\"", "Товары.\"Name\"", "Товары.\"Grp\"", "Товары.\"Qty\""}));

    TReportDesigner designer(g.report);
    designer.addBand(TReportBandKind::Summary);
    designer.addObject(TReportObjectKind::Text);
    designer.addObject(TReportObjectKind::Line);
    // The designer works on a copy, so the report's own template stays empty until the edit is
    // accepted.
    EXPECT_TRUE(g.report.reportTemplate().isEmpty()) << "the report's own template stays until OK";
    // Objects added with no data band present go into a MasterData band, which is created to hold
    // them.
    ASSERT_NE(designer.reportTemplate().band(TReportBandKind::MasterData), nullptr);
    EXPECT_EQ(designer.reportTemplate().band(TReportBandKind::MasterData)->objects.size(), 2u);
    // A name not found in the dictionary builds nothing and returns false.
    EXPECT_FALSE(designer.makeAutomaticTable(QStringLiteral("Нет такого")));
    ASSERT_TRUE(designer.makeAutomaticTable(QStringLiteral("Main.Goods")));
    EXPECT_EQ(designer.reportTemplate(),
              TReportTemplate::automaticTable(g.table, QStringLiteral("Main.Goods"), QStringLiteral("Товары")));
    designer.resize(760, 520);
    designer.show();
    designer.tree()->setCurrentItem(designer.tree()->topLevelItem(0)->child(2)->child(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vesk::test::saveScreenshot(&designer, QStringLiteral("report_designer")));
    // The scripted UI answers Cancel to the question about unsaved changes, so the designer stays
    // open after reject.
    ui.answer(mrCancel);
    designer.reject();
    EXPECT_TRUE(designer.isVisible()) << "closing with changes asks first";
}

// The automatic report lists each data set it can build once, under its caption.
TEST(ReportDesigner, AutomaticReportListsEachDataSetOnce)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TMemTable books, loans, closed;
    fillGoods(books, 2);
    fillGoods(loans, 3);
    closed.fieldDefs().add(QStringLiteral("ID"), ftInteger);
    TReport report;
    // The dictionary holds four entries. A table whose data set was never created comes first
    // under "Книги", and loans is listed twice under "Выдачи".
    report.dictionary().addDataSet(QStringLiteral("ReportDataSet"), &closed, QStringLiteral("Книги"));
    report.dictionary().addDataSet(QStringLiteral("Main.Books"), &books, QStringLiteral("Книги"));
    report.dictionary().addDataSet(QStringLiteral("Main.Loans"), &loans, QStringLiteral("Выдачи"));
    report.dictionary().addDataSet(QStringLiteral("ReportDataSet2"), &loans, QStringLiteral("Выдачи"));
    TReportDesigner designer(report);
    QMenu* menu = nullptr;
    for (QToolButton* button : designer.findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("Автоматический отчёт"))
            menu = button->menu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    // Each caption appears once in the menu, in the order it was first added.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Книги"), QStringLiteral("Выдачи")}));
    menu->actions().at(0)->trigger();
    // "Книги" builds from Main.Books, the entry holding rows, not from the earlier entry that has
    // none.
    EXPECT_EQ(designer.reportTemplate(),
              TReportTemplate::automaticTable(books, QStringLiteral("Main.Books"), QStringLiteral("Книги")));
    menu->actions().at(1)->trigger();
    // "Выдачи" builds from Main.Loans, the first entry registered with that caption.
    EXPECT_EQ(designer.reportTemplate(),
              TReportTemplate::automaticTable(loans, QStringLiteral("Main.Loans"), QStringLiteral("Выдачи")));
}

} // namespace

/*
 * Tests the database report visualizer over an in-memory "Goods" table that it reaches through a
 * meta source captioned "Товары". ReportFixture fills the rows, relabels Sum, binds the meta
 * source and forms the buttons. Its summary helper installs a template holding one object in the
 * summary band, prepares it, and returns the texts drawn on the first page, which is how
 * expressions are checked. The tests cover preparing without a source, report and user functions,
 * dataset aliases, user settings and scale, the no-printer error, template loading and saving, and
 * exports.
 */
#include "foundation/ini_file.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "platform/report/ui/report_preview.h"
#include "platform/report/ui/report_printer.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "visualizers/db_report.h"
#include "foundation/ui/desktop_open.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

struct ReportFixture
{
    // Row i gets ID i, Name "Товар i" and Sum i·100.25. Row 5, for example, gets 501.25, which a
    // SETPOSITION case below expects written with a comma.
    explicit ReportFixture(int rows = 5)
    {
        table.setObjectName(QStringLiteral("Goods"));
        table.fieldDefs().add("ID", ftInteger);
        table.fieldDefs().add("Name", ftString, 30);
        table.fieldDefs().add("Sum", ftFloat);
        table.createDataSet();
        for (int i = 1; i <= rows; ++i)
            table.appendRecord({i, QStringLiteral("Товар %1").arg(i), i * 100.25});
        table.fieldByName(QStringLiteral("Sum"))->setDisplayLabel(QStringLiteral("Сумма"));
        table.first();
        meta.SetCaption(QStringLiteral("Товары"));
        meta.setDataSet(&table);
        report.resize(600, 400);
        report.SetMetaSource(&meta);
        report.formButtons();
    }
    // Each call replaces the whole template, so earlier cases leave no objects behind. An empty
    // result means prepare produced no pages, which the callers read as a failed preparation.
    QStringList summary(const QString& text)
    {
        TReportTemplate t;
        TReportObject o;
        o.rect = QRectF(0, 0, 1500, 50);
        o.text = text;
        t.ensureBand(TReportBandKind::Summary).objects = {o};
        report.report().setTemplate(t);
        report.prepare();
        QStringList out;
        if (report.report().pages().empty())
            return out;   // the preparation failed
        for (const TDrawItem& item : report.report().pages().front().items)
            out << item.text;
        return out;
    }
    ScriptedUiService ui;
    // The scope is declared after ui and before the report, so it is built before the report and
    // destroyed after it.
    UiServiceScope scope{ui};
    TMemTable table;
    TQnMetaSource meta;
    TQnDBReport report;
};

// A report with no meta source reports that through the UI service and stays inactive. A bound
// report with no template prepares into one page with no items.
TEST(DBReport, PrepareWithoutSourceOrTemplate)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TQnDBReport bare;
    bare.prepare();
    EXPECT_EQ(ui.messages(), QStringList{"Не указан источник."});
    EXPECT_FALSE(bare.Active());

    ReportFixture f;
    f.report.prepare();
    EXPECT_TRUE(f.report.Active());
    ASSERT_EQ(f.report.report().pageCount(), 1) << "no template: one empty page";
    EXPECT_TRUE(f.report.report().pages().front().items.empty());
}

// Every case is evaluated on the first record. Sum · 2 is 200.5 there. SETPOSITION finds its
// dataset by the caption or by a name written in another case, and evaluates its position
// argument: 1 + 4 gives record 5. A quoted field name is found by its display label.
TEST(DBReport, FunctionsOfTheReport)
{
    ReportFixture f;
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[RUBLESINWORD(121.31)]", "сто двадцать один рубль тридцать одна копейка"},
        {"[UPRUBLESINWORD(ReportDataSet.Sum * 2)]", "Двести рублей пятьдесят копеек"},
        {"[BANKRUBLE(1234.05)]", "Одна тысяча двести тридцать четыре рубля 05 копеек"},
        {"[DOLLARINWORD(1.01)]|[DIGITINWORD(5000)]|", "один доллар один цент|пять тысяч |"},
        {"[WEIGHTINWORD(12.5)]|[TONINWORD(3)]|", "Двенадцать  кг. 500 гр.|Три  т. |"},
        {"[SETPOSITION(Товары, 3)][ReportDataSet.Name]", "Товар 3"},
        {"[SETPOSITION(reportdataset, 1 + 4)][ReportDataSet.\"Сумма\"]", "501,25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.summary(QString::fromUtf8(c.text)), QStringList{QString::fromUtf8(c.expected)}) << c.text;
    // An unknown function makes prepare fail. The message is shown and the report stays inactive.
    f.summary(QStringLiteral("[NOSUCH(1)]"));
    EXPECT_FALSE(f.report.Active()) << "an error while preparing is shown and leaves the report inactive";
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Неизвестная функция: NOSUCH"));
    // The user hook returns its name and arguments joined. The expected "NOSUCH(a,'b')" shows that
    // the arguments arrive as written, unevaluated and trimmed, with their quotes kept.
    f.report.SetOnUserFunction([](const QString& name, const QStringList& args, TReportEvaluator&, QVariant& out) {
        out = name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
        return true;
    });
    EXPECT_EQ(f.summary(QStringLiteral("[NOSUCH(a, 'b')]")), QStringList{"NOSUCH(a,'b')"});
}

// The dictionary starts empty. Adding the open table creates one alias for its path and one per
// field, using the display label where one was set. A dataset with an owner is prefixed by the
// owner's name, and one without an owner by "Main". Datasets that were never created go into the
// disabled list in the order they were added.
TEST(DBReport, AliasesOfOpenAndClosedDataSets)
{
    ReportFixture f;
    EXPECT_TRUE(f.report.IsDictionaryEmpty());
    f.report.AddDataSetAliases(&f.table, QStringLiteral("Товары"));
    EXPECT_EQ(f.report.report().dictionary().fieldAliases(),
              (QList<QPair<QString, QString>>{{"Main.Goods", "Товары"},
                                              {"Main.Goods.ID", "ID"},
                                              {"Main.Goods.Name", "Name"},
                                              {"Main.Goods.Sum", "Сумма"}}));
    // The alias path and the full dataset path both resolve, on the first record.
    EXPECT_EQ(f.summary(QStringLiteral("[Товары.Сумма] [Main.Goods.Name]")), QStringList{"100,25 Товар 1"});

    QObject owner;
    owner.setObjectName(QStringLiteral("Module"));
    TMemTable closed(&owner);
    closed.setObjectName(QStringLiteral("Orders"));
    TMemTable ownerless;
    ownerless.setObjectName(QStringLiteral("Lines"));
    f.report.AddDataSetAliases(&closed, QStringLiteral("Заказы"));
    f.report.AddDataSetAliases(&ownerless, QStringLiteral("Строки"));
    EXPECT_EQ(f.report.report().dictionary().disabledDataSets(), (QStringList{"Module.Orders", "Main.Lines"}));
    f.report.ClearDataSetAliases();
    EXPECT_TRUE(f.report.IsDictionaryEmpty());
}

// Zoom is set to 33 before each read, so every case shows what the read itself sets. A zoom of 0,
// a negative zoom and a missing key all give 100, while 150 is kept. The printer name comes from
// the same section, and copies stays at 1.
TEST(DBReport, UserSettingsAndScale)
{
    ReportFixture f;
    QTemporaryDir dir;
    TQnIniFile ini(dir.filePath(QStringLiteral("pages.ini")));
    const struct
    {
        const char* zoom;
        double expected;
    } cases[] = {{"0", 100}, {"-20", 100}, {"150", 150}, {nullptr, 100}};
    for (const auto& c : cases) {
        ini.EraseSection(QStringLiteral("R"));
        ini.WriteString(QStringLiteral("R"), QStringLiteral("PRINTERNAME"), QStringLiteral("HP"));
        if (c.zoom)
            ini.WriteString(QStringLiteral("R"), QStringLiteral("ZOOM"), QString::fromLatin1(c.zoom));
        f.report.preview()->setZoom(33);
        f.report.ReadUserSettings(&ini, QStringLiteral("R"));
        EXPECT_EQ(f.report.preview()->zoom(), c.expected) << (c.zoom ? c.zoom : "absent");
    }
    EXPECT_EQ(f.report.printerName(), QStringLiteral("HP"));
    EXPECT_EQ(f.report.copies(), 1);
    // A percent scale is written as ZOOM alone. A named fitted scale switches the preview to
    // two-page mode.
    f.report.ApplyScale(QStringLiteral("75 %"));
    f.report.WriteUserSettings(&ini, QStringLiteral("S"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("ZOOM"), 0), 75);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("ZOOM_MODE")));
    f.report.ApplyScale(QStringLiteral("Две страницы"));
    EXPECT_EQ(f.report.preview()->zoomMode(), TPreviewZoomMode::TwoPages);
    // The write that follows still records the two-page mode, so reading from a null ini leaves
    // the current scale as it was.
    f.report.ReadUserSettings(nullptr, QStringLiteral("S"));
    // A fitted scale is kept by its name; its percent is no setting.
    ini.EraseSection(QStringLiteral("S"));
    f.report.WriteUserSettings(&ini, QStringLiteral("S"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("ZOOM"), 0), 100);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("ZOOM_MODE"), QString()), QStringLiteral("Две страницы"));
    f.report.ApplyScale(QStringLiteral("50 %"));
    // Reading after a switch to 50 % restores the saved named mode. The shown index is that name's
    // position in the semicolon-separated ScaleItems list.
    f.report.ReadUserSettings(&ini, QStringLiteral("S"));
    EXPECT_EQ(f.report.preview()->zoomMode(), TPreviewZoomMode::TwoPages);
    EXPECT_EQ(f.report.shownScaleIndex(), int(TQnDBReport::ScaleItems().split(';').indexOf("Две страницы")));
}

// Runs only on a machine with no printers. There, RunPrint after prepare must throw EQnError with
// the no-printers message.
TEST(DBReport, NoPrinterMessage)
{
    if (!report_printing::installedPrinters().isEmpty())
        GTEST_SKIP() << "this machine has printers";
    ReportFixture f;
    f.report.prepare();
    try {
        f.report.RunPrint();
        FAIL() << "printing without printers must fail";
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("В системе нет установленных принтеров."));
    }
}

// A missing file reports its path and keeps the previous template. An own template round-trips
// equal. A hand-written own file is saved back byte for byte until it is edited. A foreign file is
// reported once over two loads, prepared as the automatic table, and saved back as its own bytes.
// A damaged own file throws while loading, and saving afterwards writes its original bytes.
TEST(DBReport, TemplatesOfOursAndOfOtherPrograms)
{
    ReportFixture f;
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("_none.frf"));
    f.report.LoadTemplate(missing);
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Файл не существует: ") + missing);

    TReportTemplate own = TReportTemplate::automaticTable(f.table, QStringLiteral("ReportDataSet"), QStringLiteral("T"));
    const QString ownFile = dir.filePath(QStringLiteral("_own.frf"));
    own.saveToFile(ownFile);
    f.report.LoadTemplate(ownFile);
    EXPECT_EQ(f.report.report().reportTemplate(), own);
    f.report.LoadTemplate(missing);
    EXPECT_EQ(f.report.report().reportTemplate(), own) << "a missing file keeps the previous template";

    // One of ours written by hand goes back byte for byte while unchanged;
    // once edited it is written anew.
    const QByteArray byHand = "<?xml version='1.0'?>\n<!-- kept -->\n<VeskReport  version='1'>\n"
                              "<Band kind='MasterData' height='60' dataSet='ReportDataSet'>"
                              "<Text x='0' width='500'>[ReportDataSet.\"Name\"]</Text></Band>\n</VeskReport>";
    const QString byHandFile = dir.filePath(QStringLiteral("_by_hand.frf"));
    vesk::test::writeBytes(byHandFile, byHand);
    f.report.LoadTemplate(byHandFile);
    ASSERT_EQ(f.report.report().reportTemplate().bands.size(), 1u);
    const QString resaved = dir.filePath(QStringLiteral("_resaved.frf"));
    f.report.SaveTemplate(resaved);
    EXPECT_EQ(vesk::test::readBytes(resaved), byHand);
    TReportTemplate edited = f.report.report().reportTemplate();
    edited.bands.front().height = 80;
    f.report.report().setTemplate(edited);
    f.report.SaveTemplate(resaved);
    EXPECT_EQ(TReportTemplate::fromXml(vesk::test::readBytes(resaved)), edited);

    // The explicit length of 22 covers every byte, including the embedded zero. Without it, the
    // QByteArray constructor would stop at that zero.
    const QByteArray foreign("FRF\x02\x00\xFF binary template", 22);
    const QString foreignFile = dir.filePath(QStringLiteral("_Page1_Report.frf"));
    vesk::test::writeBytes(foreignFile, foreign);
    f.ui.clear();
    f.report.LoadTemplate(foreignFile);
    f.report.LoadTemplate(foreignFile);
    EXPECT_EQ(f.ui.messages().size(), 1) << "told once";
    EXPECT_TRUE(f.report.hasForeignTemplate());
    f.report.prepare();
    ASSERT_TRUE(f.report.Active());
    bool hasRow = false;
    for (const TDrawItem& item : f.report.report().pages().front().items)
        hasRow |= item.text == QStringLiteral("Товар 5");
    EXPECT_TRUE(hasRow) << "shown as the automatic table";
    const QString saved = dir.filePath(QStringLiteral("_copy.frf"));
    f.report.SaveTemplate(saved);
    EXPECT_EQ(vesk::test::readBytes(saved), foreign);

    // One of ours that does not read: an error, and its bytes go back as they came.
    QByteArray damaged = own.toXml();
    // Adding 7 skips the text `align="` to reach the value. If the attribute is missing, indexOf
    // returns -1 and the sum is 6, which the ASSERT_GT check rejects.
    const qsizetype align = damaged.indexOf("align=\"") + 7;
    ASSERT_GT(align, 7);
    // The replaced span runs from the value's start to its closing quote, so only the value
    // changes.
    damaged.replace(align, damaged.indexOf('"', align) - align, "1e70");
    const QString damagedFile = dir.filePath(QStringLiteral("_damaged.frf"));
    vesk::test::writeBytes(damagedFile, damaged);
    try {
        f.report.LoadTemplate(damagedFile);
        ADD_FAILURE() << "a damaged template loaded";
    } catch (const EReportTemplateCorrupt& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("атрибуте 'align': 1e70"))) << e.message().toStdString();
    }
    f.report.SaveTemplate(saved);
    EXPECT_EQ(vesk::test::readBytes(saved), damaged);
}

// The automatic table gets a page wider than it is tall before prepare. Each ExportTo file must
// start with the bytes listed for its extension, and the RTF header carries that page's size and
// the landscape flag.
TEST(DBReport, ExportsWriteWhatTheirNamesSay)
{
    ReportFixture f;
    TReportTemplate t = TReportTemplate::automaticTable(f.table, QStringLiteral("ReportDataSet"), QStringLiteral("Т"));
    t.page.width = 2970;
    t.page.height = 2100;
    f.report.report().setTemplate(t);
    f.report.prepare();
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QByteArray start;
    } cases[] = {
        {"r.xlsx", "PK\x03\x04"},
        {"r.csv", "\xD2\r\n"},
        {"r.pdf", "%PDF"},
        {"r.htm", "<!DOCTYPE html>"},
        {"r.rtf", "{\\rtf1\\ansi\\ansicpg1251\r\n\\margl564\\margr564\\margt564\\margb564\\paperw16751\\paperh11844"
                  "\\landscape\r\n"},
    };
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        f.report.ExportTo(file);
        EXPECT_TRUE(vesk::test::readBytes(file).startsWith(c.start)) << c.name;
    }
    QString opened;
    f.report.setOpenFileHook([&](const QString& file) { opened = file; });
    // RunExportWord takes its file name from the scripted answer and passes the written file to
    // the open hook.
    f.ui.answerText(dir.filePath(QStringLiteral("word.rtf")));
    f.report.RunExportWord();
    EXPECT_EQ(opened, dir.filePath(QStringLiteral("word.rtf")));
    EXPECT_TRUE(QFile::exists(opened));

    // Handed to the desktop, an export that no program takes is reported.
    f.report.setOpenFileHook(nullptr);
    // With no hook set and a desktop opener that refuses every file, RunExportPDF still writes the
    // file and then reports that no program opened it. The stub is cleared right after the call so
    // it affects only this export.
    SetDesktopOpener([](const QUrl&) { return false; });
    f.ui.answerText(dir.filePath(QStringLiteral("page.pdf")));
    f.report.RunExportPDF();
    SetDesktopOpener(nullptr);
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Не удалось открыть файл %1: не найдена программа для его просмотра")
                                      .arg(dir.filePath(QStringLiteral("page.pdf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("page.pdf"))));
}

} // namespace

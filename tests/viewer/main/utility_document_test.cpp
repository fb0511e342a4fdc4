// The utility company's document of tests/fixtures/utility, written by hand
// from the file format, in the program's main window: a year of payments as a
// line of the months, the cube of months and services, and the invoice of one
// flat whose total is printed in words. "Копировать" puts the chart as drawn on
// the clipboard; "Печать" goes through the print dialog to a landscape page
// (a PDF file here). The chart's picture file, its RTF document, the outside
// program of a clicked month and the cube chart's trend line have no command
// of a document's chart; they are driven here through the chart itself.
#include "container_command.h"
#include "main_window_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/text/format.h"
#include "support/handwritten_document.h"
#include "support/sqlite_file.h"
#include "viewer/doc_chart.h"
#include "visualizers/cube_chart.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_cube_chart.h"
#include "visualizers/db_report.h"
#include "visualizers/rtf_export.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class UtilityDocument : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("utility"));
        ui.clear();
    }

    QString db() const { return tmp.filePath("utility.sqlite"); }

    template <class T> T* visualizerOf(const char* source) const
    {
        for (T* v : window->findChildren<T*>())
            if (v->MetaSource() && v->MetaSource()->Caption() == QString::fromUtf8(source))
                return v;
        return nullptr;
    }

    // The line of the money paid month by month, shown.
    TQnExtDBChart* monthChart()
    {
        showPage(QStringLiteral("Платежи"));
        return visualizerOf<TQnExtDBChart>("Оплата по месяцам");
    }

    // The money paid in each month, January first, as the database holds it.
    std::vector<double> paidByMonth() const
    {
        std::vector<double> out;
        for (const QString& v : vesk::test::sqliteTexts(
                 db(), QStringLiteral("SELECT SUM(PAID) FROM CHARGES GROUP BY MONTH_NO ORDER BY MONTH_NO")))
            out.push_back(v.toDouble());
        return out;
    }
};

// How many pixels of the image have that colour.
int pixelsOf(const QImage& image, QColor color)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += QColor(rgb.pixel(x, y)) == color;
    return n;
}

TEST_F(UtilityDocument, TheInvoiceTotalIsPrintedInWordsInRoublesAndKopecks)
{
    showPage(QStringLiteral("Счёт"));
    TQnDBReport* report = visualizerOf<TQnDBReport>("Счёт");
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->Active()) << qPrintable(ui.messages().join('\n'));
    ASSERT_EQ(report->report().pages().size(), 1u);
    QStringList texts;
    for (const TDrawItem& item : report->report().pages()[0].items)
        texts << item.text;
    // The six lines add up to 5 981,21 with a rounding error below a kopeck:
    // the words and the bank form's kopecks name 21 of them, in the form of one.
    EXPECT_TRUE(texts.contains(FormatFloat(QStringLiteral(",#0.00"), 5981.21))) << qPrintable(texts.join('\n'));
    for (const char* line : {"Плательщик: Соколова Ирина Павловна", "Отопление",
                             "К оплате: Пять тысяч девятьсот восемьдесят один рубль двадцать одна копейка",
                             "Прописью: пять тысяч девятьсот восемьдесят один рубль двадцать одна копейка",
                             "Для банка: Пять тысяч девятьсот восемьдесят один рубль 21 копейка",
                             // a number in words: each word followed by a blank
                             "Всего наименований: шесть "})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(line))) << line << "\n" << qPrintable(texts.join('\n'));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(UtilityDocument, CopyPutsTheChartAsDrawnOnTheClipboard)
{
    TQnExtDBChart* chart = monthChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->seriesList().size(), 1u);
    QApplication::clipboard()->clear();
    vesk::test::runCommand(chart, "COPY");
    const QImage copied = QApplication::clipboard()->image();
    const QImage drawn = chart->chartImage();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), drawn.size());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), drawn);
    // The line of the months in its colour, not an empty picture.
    EXPECT_GT(pixelsOf(copied, QColor(Qt::blue)), 200);
    EXPECT_FALSE(window->Modified());
}

TEST_F(UtilityDocument, PrintSendsTheChartThroughThePrintDialogToALandscapePage)
{
    TQnExtDBChart* chart = monthChart();
    ASSERT_NE(chart, nullptr);
    const QString pdf = tmp.filePath("chart.pdf");
    bool dialogSeen = false;
    // The user chooses printing into a file in the dialog, names it and prints.
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            if (!qobject_cast<QPrintDialog*>(dialog))
                return;
            dialogSeen = true;
            if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
                printers->setCurrentIndex(printers->count() - 1);
            if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
                file->setText(pdf);
            dialog->accept();
        },
        QDialog::Rejected);
    vesk::test::runCommand(chart, "PRINT");
    ASSERT_TRUE(dialogSeen);
    const QByteArray bytes = vesk::test::readBytes(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF")) << qPrintable(pdf);
    EXPECT_EQ(bytes.count("/Type /Page\n"), 1);
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]")).match(QString::fromLatin1(bytes));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble()) << "a landscape page";
    EXPECT_FALSE(window->Modified());
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (apt-get install poppler-utils): the page's texts are not read";
    QProcess p;
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The chart's own texts, the axis title and the months, are on the page.
    for (const char* word : {"Месяц", "Январь", "Ноябрь", "30 000"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << "\n" << qPrintable(text);
}

TEST_F(UtilityDocument, TheChartsPictureFileAndRtfDocumentHoldTheChartAsDrawn)
{
    TQnExtDBChart* chart = monthChart();
    ASSERT_NE(chart, nullptr);
    const QImage drawn = chart->chartImage();

    // A picture file: a bitmap keeps every pixel, a name without extension gets JPEG.
    ui.answerText(tmp.filePath("year.bmp"));
    chart->RunSaveToBitmapFile();
    EXPECT_EQ(QImage(tmp.filePath("year.bmp")).convertToFormat(QImage::Format_RGB32), drawn);
    ui.answerText(tmp.filePath("year"));
    chart->RunSaveToBitmapFile();
    EXPECT_EQ(QImage(tmp.filePath("year.jpg"), "JPG").size(), drawn.size());
    ASSERT_EQ(ui.shown().size(), 2);
    EXPECT_EQ(ui.shown()[0].text, QStringLiteral("График"));

    // The RTF document: a landscape page, the picture centred, opened after it is written.
    QStringList opened;
    TQnRTFExport::SetDocumentOpener([&](const QString& path) { opened << path; });
    ui.answerText(tmp.filePath("year"));
    chart->RunRTFExport();
    TQnRTFExport::SetDocumentOpener(nullptr);
    ASSERT_EQ(opened, QStringList{tmp.filePath("year.rtf")});
    const QString rtf = QString::fromLatin1(vesk::test::readBytes(opened.front()));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\paperw16838\\paperh11906"))) << qPrintable(rtf.left(300));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\lndscpsxn")));
    // The picture's device-independent bitmap, read back, is the chart.
    const qsizetype pict = rtf.indexOf(QStringLiteral("{\\pict"));
    ASSERT_GT(pict, 0);
    EXPECT_TRUE(rtf.left(pict).trimmed().endsWith(QStringLiteral("\\qc")));
    QStringList lines = rtf.mid(pict).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 3);
    QByteArray dib;
    for (int i = 2; i < lines.size() && !lines[i].startsWith(QStringLiteral("030000000000}")); ++i)
        dib += QByteArray::fromHex(lines[i].toLatin1());
    ASSERT_GT(dib.size(), 40);
    QByteArray bmp("BM");
    const quint32 size = quint32(dib.size() + 14), offset = 14 + quint32(uchar(dib[0]));
    for (quint32 v : {size, 0u, offset})
        for (int b = 0; b < 4; ++b)
            bmp += char((v >> (8 * b)) & 0xFF);
    bmp += dib;
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(bmp, "BMP"));
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), drawn);
}

TEST_F(UtilityDocument, AClickedMonthOpensItsStatementInTheDocumentsProgram)
{
    TQnExtDBChart* chart = monthChart();
    ASSERT_NE(chart, nullptr);
    QStringList started;
    chart->setProgramStarter([&](const QString& program, const QStringList& arguments) {
        started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return true;
    });
    chart->RunOpenFile();
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Не выбран фрагмент графика.")});
    // March: the label field is a text, so the point is found by the month's name.
    chart->SelectPoint(0, 2);
    chart->RunOpenFile();
    EXPECT_EQ(started, QStringList{QStringLiteral("/usr/bin/evince /srv/utility/statements/2024-03.pdf")});
    // The chart's source is whole again.
    EXPECT_EQ(chart->MetaSource()->dataSet()->recordCount(), 12);
}

TEST_F(UtilityDocument, TheCubeChartsTrendOfTheMonthsIsTheirPairsAverage)
{
    showPage(QStringLiteral("Куб"));
    auto* cube = visualizerOf<TQnDBCube>("Куб платежей");
    ASSERT_NE(cube, nullptr);
    const std::vector<double> paid = paidByMonth();
    ASSERT_EQ(paid.size(), 12u);
    std::vector<QPointF> trend;
    QStringList shown;
    cube->setChartWindow([&](QWidget* w) {
        auto* holder = w->findChild<TQnDBCubeChart*>();
        ASSERT_NE(holder, nullptr);
        TCubeChart* chart = holder->chart();
        for (const TCubeChartPlan::Series& s : chart->plan().series)
            shown << s.title;
        // The Haar filter over one level: each two months their average.
        chart->setTrendOrder(1);
        chart->setTrendLevel(1);
        chart->setShowTrend(true);
        ASSERT_NE(chart->trendSeries(), nullptr);
        EXPECT_EQ(chart->trendSeries()->name(), QStringLiteral("Тренд"));
        for (const QPointF& p : chart->trendSeries()->points())
            trend.push_back(p);
        chart->setShowTrend(false);
        EXPECT_EQ(chart->trendSeries(), nullptr);
    });
    vesk::test::runCommand(cube, "CUBE_CHART");
    cube->setChartWindow(nullptr);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Месяц")});
    ASSERT_EQ(trend.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        const double pair = (paid[i & ~size_t(1)] + paid[i | 1]) / 2;
        EXPECT_NEAR(trend[i].y(), pair, 0.005) << "month " << i + 1;
        EXPECT_EQ(trend[i].x(), double(i));
    }
}

} // namespace

// "Оси" and "Подписи вертикально" change how the line of the months looks,
// never its scale: switched off and on again, the value axis keeps its range
// and steps. With "Подписи вертикально" on, the month names under the points
// stand upright; off, they lie level.
TEST_F(UtilityDocument, TheAxisSwitchesTurnTheMonthNamesAndKeepTheScale)
{
    TQnExtDBChart* chart = monthChart();
    ASSERT_NE(chart, nullptr);
    auto* values = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(values, nullptr);
    const auto scale = [values] {
        return QStringLiteral("%1..%2 / %3").arg(values->min()).arg(values->max()).arg(values->tickCount()).toStdString();
    };
    // The month names drawn under the plot: upright or level, as drawn.
    const auto names = [chart] {
        QStringList shown;
        const QRectF plot = chart->chart()->mapRectToScene(chart->chart()->plotArea());
        for (QGraphicsItem* item : chart->chart()->scene()->items())
            if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item);
                text && text->isVisible() && text->sceneBoundingRect().top() >= plot.bottom()) {
                const QRectF box = text->sceneBoundingRect();
                shown << text->text() + (box.height() > box.width() ? QStringLiteral(" upright") : QStringLiteral(" level"));
            }
        shown.sort();
        return shown;
    };
    const std::string before = scale();
    const bool upright = chart->labelsVertical();
    for (const char* command : {"CHART_AXIS", "CHART_AXIS", "CHART_ANGEL", "CHART_ANGEL", "CHART_ANGEL"}) {
        SCOPED_TRACE(command);
        vesk::test::runCommand(chart, command);
        EXPECT_EQ(scale(), before);
    }
    ASSERT_NE(chart->labelsVertical(), upright);
    for (bool on : {chart->labelsVertical(), !chart->labelsVertical()}) {
        if (chart->labelsVertical() != on)
            vesk::test::runCommand(chart, "CHART_ANGEL");
        // The names stand under the plot once the chart has laid itself out
        // again (a slow build takes longer).
        const QString way = on ? QStringLiteral(" upright") : QStringLiteral(" level");
        (void)QTest::qWaitFor([&] {
            const QStringList now = names();
            return !now.isEmpty() && std::all_of(now.begin(), now.end(), [&](const QString& n) { return n.endsWith(way); });
        }, 5000);
        const QStringList shown = names();
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& name : shown)
            EXPECT_TRUE(name.endsWith(way)) << qPrintable(name);
    }
}

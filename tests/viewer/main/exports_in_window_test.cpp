// The demo's exports as a user meets them in the main window: the grid's
// workbook shows money as the grid does and is a file like the user's other
// new files; the cube's and the report's HTML exports propose a file named
// for what they show, under a Russian filter name.
#include "main_window_fixture.h"

#include "foundation/bill.h"
#include "foundation/ui/modal_driver.h"
#include "platform/zip/zip_archive.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"
#include "viewer/doc_report.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <sys/stat.h>
#include <algorithm>
#include <functional>

namespace {

class ExportsInWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openDemo());
        ui.clear();
    }

    template <class T>
    T* containerCalled(const QString& caption)
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* c = qobject_cast<T*>(window->ContainerList().Items(i)); c && c->componentCaption() == caption)
                return c;
        return nullptr;
    }

    static QAction* command(TQnContainer* container, const char* picture)
    {
        for (int i = 0; i < container->bill().count(); ++i)
            if (container->bill().getItem(i)->pictureName == QLatin1String(picture))
                return container->bill().getItem(i)->action;
        return nullptr;
    }

    // The last file chooser the program showed.
    ScriptedUiService::Shown lastChooser() const
    {
        for (qsizetype i = ui.shown().size() - 1; i >= 0; --i)
            if (ui.shown()[i].kind == ScriptedUiService::Kind::SaveFile)
                return ui.shown()[i];
        return {};
    }
};

// The number format of the cell at ref ("F3") of the workbook's first sheet.
QString cellFormat(const QString& file, const QString& ref)
{
    const QString styles = QString::fromUtf8(zipfile::readEntry(file, QStringLiteral("xl/styles.xml")));
    const QString sheet = QString::fromUtf8(zipfile::readEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QRegularExpression cell(QStringLiteral("<c r=\"%1\"( s=\"(\\d+)\")?").arg(ref));
    const auto match = cell.match(sheet);
    if (!match.hasMatch())
        return QStringLiteral("(no cell)");
    const int style = match.captured(2).toInt();
    QList<int> xfs;
    static const QRegularExpression xf(QStringLiteral("<xf numFmtId=\"(\\d+)\""));
    for (auto m = xf.globalMatch(styles, styles.indexOf(QStringLiteral("<cellXfs"))); m.hasNext();)
        xfs << m.next().captured(1).toInt();
    const int id = xfs.value(style);
    // The sheet's own formats are named by number only.
    const QMap<int, QString> builtIn{{0, "General"}, {2, "0.00"}, {4, "#,##0.00"}};
    if (builtIn.contains(id))
        return builtIn.value(id);
    const QRegularExpression numFmt(QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"([^\"]*)\"").arg(id));
    return numFmt.match(styles).captured(1).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

} // namespace

// «Экспорт» of the sales grid to a workbook under the user's umask 027: the
// money column's cells hold the numbers in the grid's format (540 shown
// "540,00"), and the file is readable by the user's group, not by others.
TEST_F(ExportsInWindow, TheGridsWorkbookShowsMoneyAsTheGridAndFollowsTheUmask)
{
    auto* sales = containerCalled<TQnExtDBGrid>(QStringLiteral("Продажи"));
    ASSERT_NE(sales, nullptr);
    const QString file = tmp.filePath(QStringLiteral("Продажи.xlsx"));
    vesk::test::onNextModal([&](QDialog* dialog) {
        auto* kind = dialog->findChild<QComboBox*>();
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        ASSERT_TRUE(kind && edits.size() == 2);
        kind->setCurrentIndex(kind->findData(QStringLiteral("xlsx")));
        edits[0]->setText(file);
        edits[1]->setText(QString());
    }, QDialog::Accepted);
    QAction* exportCommand = command(sales, "GRID_EXPORT");
    ASSERT_NE(exportCommand, nullptr);
    const mode_t saved = ::umask(027);
    exportCommand->trigger();
    ::umask(saved);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));

    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0640)) << std::oct << (st.st_mode & 0777);

    // The captions, then the first sale (540,00 in the grid) in row 2; the
    // amount is the last visible column.
    const QByteArray sheet = zipfile::readEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QRegularExpression amount(QStringLiteral("<c r=\"([A-Z])2\"[^>]*><v>540</v>"));
    const auto found = amount.match(QString::fromUtf8(sheet));
    ASSERT_TRUE(found.hasMatch()) << sheet.left(1500).constData();
    EXPECT_EQ(cellFormat(file, found.captured(1) + QLatin1Char('2')), QStringLiteral("#,##0.00"));
    // The sale's number keeps the general form, as the grid shows it.
    EXPECT_EQ(cellFormat(file, QStringLiteral("A2")), QStringLiteral("General"));
}

// «Экспорт в HTML» of the cube and of the report propose the file named for
// the visualizer, in a chooser whose filter is named in Russian.
TEST_F(ExportsInWindow, HtmlExportsProposeTheVisualizersCaption)
{
    struct Case
    {
        const char* caption;
        std::function<void()> run;
    };
    auto* cube = containerCalled<TQnExtDBCube>(QStringLiteral("Куб продаж"));
    auto* report = containerCalled<TQnExtDBReport>(QStringLiteral("Продажи по городам"));
    ASSERT_TRUE(cube && report);
    const Case cases[] = {
        {"Куб продаж", [&] { cube->RunExportHTML(); }},
        {"Продажи по городам", [&] { report->RunExportHTML(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ui.clear();
        ui.answerCancel();
        c.run();
        const ScriptedUiService::Shown chooser = lastChooser();
        ASSERT_EQ(chooser.kind, ScriptedUiService::Kind::SaveFile);
        EXPECT_EQ(QFileInfo(chooser.text).fileName(), QString::fromUtf8(c.caption) + QStringLiteral(".htm"));
        const QStringList filters = qtNameFilters(chooser.filter);
        ASSERT_FALSE(filters.isEmpty());
        EXPECT_EQ(filters.first(), QStringLiteral("Страница HTML (*.htm)"));
    }
}

// The HTML pages of the grid, the cube and the report are titled for what
// they show; the cube's page writes its figures as the cube shows them.
TEST_F(ExportsInWindow, HtmlExportsAreTitledForTheVisualizer)
{
    auto* sales = containerCalled<TQnExtDBGrid>(QStringLiteral("Продажи"));
    auto* cube = containerCalled<TQnExtDBCube>(QStringLiteral("Куб продаж"));
    auto* report = containerCalled<TQnExtDBReport>(QStringLiteral("Продажи по городам"));
    ASSERT_TRUE(sales && cube && report);
    report->setOpenFileHook([](const QString&) {});
    struct Case
    {
        const char* caption;
        std::function<void(const QString&)> run;
    };
    const Case cases[] = {
        {"Продажи", [&](const QString& file) {
             vesk::test::onNextModal([&](QDialog* dialog) {
                 auto* kind = dialog->findChild<QComboBox*>();
                 const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
                 ASSERT_TRUE(kind && edits.size() == 2);
                 const int html = kind->findData(QStringLiteral("html"));
                 ASSERT_GE(html, 0);
                 kind->setCurrentIndex(html);
                 edits[0]->setText(file);
                 edits[1]->setText(QString());
             }, QDialog::Accepted);
             command(sales, "GRID_EXPORT")->trigger();
         }},
        {"Куб продаж", [&](const QString& file) {
             ui.answerText(file);
             ui.answer(mrCancel);
             cube->RunExportHTML();
         }},
        {"Продажи по городам", [&](const QString& file) {
             ui.answerText(file);
             report->RunExportHTML();
         }},
    };
    QString cubePage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ui.clear();
        const QString file = tmp.filePath(QString::fromUtf8(c.caption) + QStringLiteral(".htm"));
        c.run(file);
        QFile page(file);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << ui.messages().join(QLatin1Char('\n')).toStdString();
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>%1</title>").arg(QString::fromUtf8(c.caption))))
            << qPrintable(html.left(300));
        if (c.caption == std::string("Куб продаж"))
            cubePage = html;
    }

    // Every figure the cube shows, in the page as it shows it (an empty cell
    // of the cube is a zero of the page).
    QStringList shown;
    TCubePivotModel* model = cube->CubeGrid()->pivotModel();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int col = 0; col < model->columnCount(); ++col)
            if (const QString text = model->data(model->index(row, col)).toString(); !text.isEmpty())
                shown << text;
    ASSERT_FALSE(shown.isEmpty());
    QStringList written;
    static const QRegularExpression figure(QStringLiteral("<td [^>]*class=\"[cr]\">([^<]*)</td>"));
    for (const auto& m : figure.globalMatch(cubePage))
        if (m.captured(1) != QLatin1String("0"))
            written << m.captured(1);
    shown.sort();
    written.sort();
    EXPECT_EQ(written.join(QStringLiteral(" | ")).toStdString(), shown.join(QStringLiteral(" | ")).toStdString());
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString& t) { return t.contains(QChar(0xA0)) || t.contains(QLatin1Char(' ')); }))
        << "the demo's cube shows thousands apart";
}

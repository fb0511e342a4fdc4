// The school-marks document of tests/fixtures/school, written by hand from the
// file format, in the program's main window: the journal's colour rules edited
// in «Цвета», exported to a scheme file, all deleted and imported back; the
// cube of average marks found by a class and exported to MS Excel and MS Word;
// the report card exported to PDF, HTML, MS Excel and MS Word, printed and its
// data shown. Each file written holds the figures the window shows, which are
// the database's.
#include "container_command.h"
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/colour_codes.h"
#include "foundation/ui/modal_driver.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/report/ui/report_printer.h"
#include "platform/text/cp1251.h"
#include "support/handwritten_document.h"
#include "support/unrtf.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_report.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/grid_color_form.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace colour_codes;

// Tests for the school-marks document, opened from its handwritten files in the main window. Each
// fixture opens the document, activates its form and fails if opening left any message. The
// subclasses then get one visualizer each: the «Оценки» grid for colour rules, the only container
// of page 1 as the cube, and the only container of page 2 as the report. Expected figures come
// from `stored`, which queries school.sqlite directly. Exported files are parsed back (HTML rows,
// cp1251 text, RTF, PDF text) and compared with those figures. Most tests end by checking that
// exporting, finding or showing data left the document unmodified.
class School : public vesk::test::MainWindowTest
{
protected:
    // Opening comes before activating the form. The empty-message check then catches any warning
    // raised while the document loaded.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("school"));
        ASSERT_NO_FATAL_FAILURE(activateForm());
        ASSERT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    }

    // The only visualizer of page i, shown as the user's click on its tab shows it.
    template <class T> T* visualizerOfPage(int i)
    {
        TQnLayoutPageControl* pages = window->PageControl();
        pages->setCurrentIndex(i);
        // The wait lets the page build its containers, as a real tab click would, before the
        // manager is asked for them.
        QTest::qWait(50);
        TQnLayoutManager* manager = pages->ManagerOf(pages->widget(i));
        // Returns null when the page has no manager or has other than exactly one container. It
        // also returns null when that container is not a T, because qobject_cast fails.
        if (!manager || manager->Containers()->Count() != 1)
            return nullptr;
        return qobject_cast<T*>(manager->Containers()->Items(0));
    }

    // Lines the database gives for a query, each its values joined by " | ",
    // numbers of a column in `decimals` with two decimals and a point.
    QStringList stored(const QString& sql, const QSet<int>& decimals = {})
    {
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "school_check");
            db.setDatabaseName(tmp.filePath("school.sqlite"));
            // EXPECT rather than ASSERT because the function returns a value. A failed open gives
            // an empty list, so the caller's comparison fails too.
            EXPECT_TRUE(db.open());
            QSqlQuery q(sql, db);
            EXPECT_TRUE(q.isActive()) << qPrintable(sql);
            while (q.next()) {
                QStringList cells;
                for (int c = 0; c < q.record().count(); ++c)
                    cells << (decimals.contains(c) ? QString::number(q.value(c).toDouble(), 'f', 2)
                                                   : q.value(c).toString());
                rows << cells.join(QStringLiteral(" | "));
            }
        }
        QSqlDatabase::removeDatabase("school_check");
        return rows;
    }

    static QString readText(const QString& path)
    {
        QFile file(path);
        // An unreadable file yields an empty string, so the parsing and comparisons that follow
        // fail instead of stopping the test.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The rows of an HTML table file, each its cells' texts joined by " | ",
    // numbers with a decimal point.
    static QStringList tableRows(const QString& html)
    {
        QStringList rows;
        // The lazy match together with DotMatchesEverything keeps each row separate, even when its
        // cells span several lines.
        static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"),
                                             QRegularExpression::DotMatchesEverythingOption);
        // Only a whole cell of the form digits, comma, two digits is rewritten: "4,67" becomes
        // "4.67", while "4,5" or "Итого" stay as they are.
        static const QRegularExpression comma(QStringLiteral("^(\\d+),(\\d\\d)$"));
        for (const auto& r : row.globalMatch(html)) {
            QStringList cells;
            for (const auto& c : cell.globalMatch(r.captured(1)))
                cells << c.captured(1).trimmed().replace(comma, QStringLiteral("\\1.\\2"));
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }
};

// ---- «Цвета»: the journal's colour rules

class SchoolJournal : public School
{
protected:
    void SetUp() override
    {
        School::SetUp();
        journal = vesk::test::gridOfSource(window, "Оценки");
        ASSERT_TRUE(journal && journal->dataSet() && journal->dataSet()->active());
        // The document is expected to hold three rules before anything is edited. The later checks
        // on rule 1 rely on that count.
        ASSERT_EQ(journal->GridColor().Count(), 3);
        ui.clear();
    }

    int columnOf(const char* fieldName) const
    {
        DataSetModel* model = journal->DBGrid()->dataModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->fieldAt(c)->fieldName() == QLatin1String(fieldName))
                return c;
        // Returns -1 when the grid has no column for the field.
        return -1;
    }

    // Per shown row: the mark and the background of its cell.
    QStringList markBackgrounds()
    {
        DataSetModel* model = journal->DBGrid()->dataModel();
        const int mark = columnOf("MARK");
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            const TQnDBGrid::CellPaint paint = journal->cellColours(row, mark, false);
            out << model->data(model->index(row, mark)).toString() + QLatin1Char(':')
                       + (paint.background == 0xC0FFC0 ? "green" : paint.background == 0xE0E0FF ? "pink" : "plain");
        }
        return out;
    }

    // The same, as the rules of the document say: below 3 pink, `green` green.
    QStringList expectedBackgrounds(int green)
    {
        QStringList out;
        for (const QString& mark : stored("SELECT MARK FROM MARKS ORDER BY MARK_ID"))
            out << mark + QLatin1Char(':')
                       + (mark.toInt() < 3 ? "pink" : mark.toInt() == green ? "green" : "plain");
        return out;
    }

    TQnDBGrid* journal = nullptr;
};

TEST_F(SchoolJournal, RulesEditedExportedDeletedAndImportedColourTheMarksAndStayInTheDocument)
{
    // Before any edit, only the fives are green and the document is unmodified.
    EXPECT_EQ(markBackgrounds(), expectedBackgrounds(5));
    EXPECT_FALSE(window->Modified());
    const QString scheme = tmp.filePath("marks.color");
    QStringList shownRules, afterDelete, afterImport;
    QString valueWithoutRule;
    bool conditionEnabledWithoutRule = true;
    // The lambda runs inside the colours dialog once it opens, and the dialog is then accepted.
    // The results are kept in the captured lists and checked after the dialog closes.
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            auto* colours = qobject_cast<TfrmGridColor*>(dialog);
            ASSERT_NE(colours, nullptr);
            const auto rules = [&] {
                QStringList out;
                for (int i = 0; i < colours->ruleList()->count(); ++i)
                    out << colours->ruleList()->item(i)->text();
                return out.join(", ");
            };
            shownRules << rules();
            // The path is queued before the trigger, so the export's save dialog takes it as the
            // chosen file.
            ui.answerText(scheme);
            colours->action(QStringLiteral("Экспорт цветов"))->trigger();
            // This answers the «Удалить все?» confirmation. It is the only message the test
            // expects at the end.
            ui.answer(mrOk);
            colours->action(QStringLiteral("Удалить все"))->trigger();
            afterDelete << rules();
            // Read right after deleting everything: with no rule left, the editor should show an
            // empty value and have its condition group disabled.
            valueWithoutRule = colours->valueEdit()->text();
            conditionEnabledWithoutRule = colours->conditionGroup()->isEnabled();
            ui.answerText(scheme);
            colours->action(QStringLiteral("Импорт цветов"))->trigger();
            afterImport << rules();
            // The excellent mark's rule now greens a good one.
            colours->ruleList()->setCurrentRow(1);
            EXPECT_EQ(colours->valueEdit()->text().toStdString(), "5");
            colours->valueEdit()->setFocus();
            colours->valueEdit()->selectAll();
            QTest::keyClicks(colours->valueEdit(), QStringLiteral("4"));
            EXPECT_EQ(colours->samplePanel()->text().toStdString(), "4");
        },
        QDialog::Accepted);
    journal->DBGrid()->setFocus();
    // Ctrl+O on the focused grid is what opens the colours dialog that the modal handler above
    // waits for.
    QTest::keyClick(journal->DBGrid(), Qt::Key_O, Qt::ControlModifier);
    QTest::qWait(20);

    // Each list holds one joined entry, so joining with "" gives that entry unchanged.
    EXPECT_EQ(shownRules.join("").toStdString(), "Оценка, Оценка, Вид работы");
    EXPECT_EQ(afterDelete.join("").toStdString(), "");
    EXPECT_EQ(valueWithoutRule.toStdString(), "") << "the editor shows a rule that is gone";
    EXPECT_FALSE(conditionEnabledWithoutRule) << "the editor takes typing for no rule";
    EXPECT_EQ(afterImport.join("").toStdString(), "Оценка, Оценка, Вид работы");
    EXPECT_EQ(ui.messages().join('\n').toStdString(), "Удалить все?");

    // The scheme file: the document's three rules and column options.
    QFile file(scheme);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    // The file was written before the edit, so it still holds rule 1's value 5. It also holds the
    // column options along with the three rules.
    for (const char* line :
         {"[DEFAULT_COLOR_SECTION]", "GRID_COLOR_FIELD_Lines=3", "GRID_COLOR_FIELD_Line_0=MARK", "GRID_COLOR_FIELD_Line_2=KIND",
          "GRID_COLOR_VALUE_Line_0=3", "GRID_COLOR_VALUE_Line_1=5", "GRID_COLOR_TYPE_Line_0=2", "GRID_COLOR_TYPE_Line_2=8",
          "GRID_COLOR_BACKGOUND_COLOR_Line_1=12648384", "GRID_COLOR_FONT_COLOR_Line_0=255",
          "GRID_COLOR_WHOLE_ROW_Line_0=-1", "GRID_COLOR_WHOLE_ROW_Line_1=0", "GRID_COLOR_FIXEDCOLS=1",
          "GRID_COLOR_FOCUSCOULMN=5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << qPrintable(text);

    // The journal greens the fours, the document is marked and keeps the rule.
    ASSERT_EQ(journal->GridColor().Count(), 3);
    // After the dialog is accepted, the grid's rule 1 carries the typed 4, and the fours rather
    // than the fives are green.
    EXPECT_EQ(journal->GridColor().GetRule(1)->Value.toStdString(), "4");
    EXPECT_EQ(markBackgrounds(), expectedBackgrounds(4));
    EXPECT_TRUE(window->Modified());
    ui.clear();
    // The save must raise no message. Closing every window and reopening from disk then shows that
    // the edited rule was stored in the file.
    form->command("actSave")->trigger();
    ASSERT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    form->mdiArea()->closeAllSubWindows();
    // Processing events lets the closed subwindows finish closing before the document is opened
    // again.
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("school.vesk")));
    journal = vesk::test::gridOfSource(window, "Оценки");
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(journal->GridColor().Count(), 3);
    EXPECT_EQ(journal->GridColor().GetRule(1)->Value.toStdString(), "4");
    EXPECT_EQ(markBackgrounds(), expectedBackgrounds(4));
}

// ---- the cube of average marks

class SchoolCube : public School
{
protected:
    void SetUp() override
    {
        School::SetUp();
        // The cube is the only container on page 1.
        cube = visualizerOfPage<TQnExtDBCube>(1);
        ASSERT_NE(cube, nullptr);
        ui.clear();
    }
    void run(const char* pictureName) { vesk::test::runCommand(cube, pictureName); }

    // The class of the pivot view's current row.
    QString currentClass()
    {
        // Maps the pivot grid's current row to the class at that index in the sorted class list.
        // An out-of-range row gives an empty string.
        return stored("SELECT DISTINCT CLASS FROM PUPILS ORDER BY CLASS").value(cube->CubeGrid()->CurrentRow());
    }

    TQnExtDBCube* cube = nullptr;
};

TEST_F(SchoolCube, FindGoesToTheClassAndFindAgainPastItSaysNotFound)
{
    ASSERT_EQ(currentClass().toStdString(), "5А");
    QString field;
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            auto* box = dialog->findChild<QComboBox*>();
            ASSERT_NE(box, nullptr);
            field = box->currentText();
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // The search text "6" is typed in the find dialog. The field offered in its combo box
            // is recorded for the check below.
            edit->setText(QStringLiteral("6"));
        },
        mrOk);
    run("GRID_FIND");
    EXPECT_EQ(field.toStdString(), "Класс");
    EXPECT_EQ(currentClass().toStdString(), "6А");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    // Finding again from 6А finds no later match. The row stays where it is and the message names
    // the field.
    run("GRID_FIND_AGAIN");
    EXPECT_EQ(currentClass().toStdString(), "6А");
    EXPECT_EQ(ui.messages().join('\n').toStdString(), "Не найдено: Класс");
}

TEST_F(SchoolCube, TheExcelAndWordExportsHoldTheAverageMarksOfEachClassAndSubject)
{
    // Per class down and per subject across: the average mark and the number of marks.
    const QString from = QStringLiteral(" FROM MARKS m JOIN PUPILS p ON p.PUPIL_ID = m.PUPIL_ID"
                                        " JOIN SUBJECTS s ON s.SUBJECT_ID = m.SUBJECT_ID ");
    const QStringList subjects = stored("SELECT NAME FROM SUBJECTS ORDER BY NAME");
    // The page's first row is titled for the cube, as the page itself is.
    QStringList expected{"Средний балл по классам и предметам", "&nbsp; | " + subjects.join(" | ") + " | Итого"};
    QStringList facts;
    // The loop runs once per subject plus once for the total column. With three subjects, that
    // gives four "Средний балл | Оценок" pairs.
    for (int i = 0; i <= subjects.size(); ++i)
        facts << QStringLiteral("Средний балл | Оценок");
    expected << facts.join(" | ");
    // Builds one row: the head, then each subject's average (column 0, two decimals) and count in
    // name order, then the same figures with no subject grouping. `where` limits the rows to one
    // class, or is empty for the overall row.
    const auto line = [&](const QString& head, const QString& where) {
        QStringList cells{head};
        // A count is whole.
        for (const QString& row : stored("SELECT AVG(m.MARK), COUNT(*)" + from + where + " GROUP BY s.NAME ORDER BY s.NAME",
                                         {0}))
            cells << row;
        cells << stored("SELECT AVG(m.MARK), COUNT(*)" + from + where, {0});
        return cells.join(" | ");
    };
    for (const QString& cls : stored("SELECT DISTINCT CLASS FROM PUPILS ORDER BY CLASS"))
        expected << line(cls, QStringLiteral("WHERE p.CLASS = '%1'").arg(cls));
    // The «Итого» row has no WHERE, so it holds the averages and counts over all marks.
    expected << line(QStringLiteral("Итого"), QString());

    struct Export { const char* picture; const char* file; const char* filter; };
    for (const Export& e : {Export{"MSEXCEL", "averages.xls", "Книга Excel (*.xls)|*.xls|Все файлы (*)|*"},
                            Export{"MSWORD", "averages.doc", "Документ Word (*.doc)|*.doc|Все файлы (*)|*"}}) {
        SCOPED_TRACE(e.picture);
        ui.clear();
        const QString path = tmp.filePath(QString::fromLatin1(e.file));
        ui.answerText(path);
        // Declines the «Открыть файл?» question asked after the file is written, so nothing is
        // opened.
        ui.answer(mrCancel);
        run(e.picture);
        // Exactly two prompts are expected: the save dialog with the export's filter, then the
        // question.
        ASSERT_EQ(ui.shown().size(), 2);
        EXPECT_EQ(ui.shown().at(0).kind, ScriptedUiService::Kind::SaveFile);
        EXPECT_EQ(ui.shown().at(0).filter.toStdString(), e.filter);
        EXPECT_EQ(ui.shown().at(1).text.toStdString(), "Открыть файл?");
        // Both the .xls and the .doc files are read as HTML tables. The rows must match the
        // database's, in order.
        EXPECT_EQ(tableRows(readText(path)).join('\n').toStdString(), expected.join('\n').toStdString());
    }
    // An export is no change of the document.
    EXPECT_FALSE(window->Modified());
}

// ---- the report card

class SchoolReport : public School
{
protected:
    void SetUp() override
    {
        School::SetUp();
        report = visualizerOfPage<TQnExtDBReport>(2);
        ASSERT_NE(report, nullptr);
        // The hook records each file the report would open, so the exports can be checked without
        // opening anything.
        report->setOpenFileHook([this](const QString& file) { opened << file; });
        ui.clear();
    }
    void run(const char* pictureName) { vesk::test::runCommand(report, pictureName); }

    // The report card as the database gives it: a line per pupil and subject.
    QStringList cardLines()
    {
        // SQLite's ROUND gives the average to two places. Rows are ordered by class, surname and
        // subject id, the order the report card is expected to print.
        return stored("SELECT p.SURNAME || ' ' || p.FIRST_NAME, p.CLASS, s.NAME, ROUND(AVG(m.MARK), 2), COUNT(*)"
                      " FROM MARKS m JOIN PUPILS p ON p.PUPIL_ID = m.PUPIL_ID JOIN SUBJECTS s ON s.SUBJECT_ID = m.SUBJECT_ID"
                      " GROUP BY p.PUPIL_ID, s.SUBJECT_ID ORDER BY p.CLASS, p.SURNAME, s.SUBJECT_ID");
    }
    // A line's figures as the report writes them: "4.67" as "4,67", "4.0" as "4".
    static QStringList shownAs(QStringList lines)
    {
        for (QString& l : lines)
            l.replace(QRegularExpression(QStringLiteral("\\.0(?= \\|)")), QString())
                .replace(QRegularExpression(QStringLiteral("(\\d)\\.(\\d)")), QStringLiteral("\\1,\\2"));
        return lines;
    }
    // The words of a text one after another, each line's cells joined by " | "
    // wherever the exported text puts two or more blanks or a tab between them.
    static QString flat(QString text)
    {
        // "Иванов   5А" or "Иванов\t5А" becomes "Иванов | 5А". Blanks around line breaks are
        // dropped, so each line starts with its first word.
        return text.replace(QRegularExpression(QStringLiteral("[ \\t\\x{A0}]{2,}|\\t")), QStringLiteral(" | "))
            .replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QStringLiteral("\n"));
    }

    QString exportTo(const char* picture, const char* file)
    {
        const QString path = tmp.filePath(QString::fromLatin1(file));
        // Each export must raise no message and must hand exactly its own path to the open hook.
        // Both records are cleared for the next export.
        ui.answerText(path);
        run(picture);
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
        EXPECT_EQ(opened.join(", ").toStdString(), path.toStdString());
        opened.clear();
        ui.clear();
        return path;
    }

    TQnExtDBReport* report = nullptr;
    QStringList opened;
};

TEST_F(SchoolReport, EveryExportHoldsEachPupilsLinesAndTheTotalOfMarks)
{
    const QStringList lines = shownAs(cardLines());
    // The handwritten data is expected to give 36 lines, one per pupil and subject.
    ASSERT_EQ(lines.size(), 36);
    const QString total = stored("SELECT COUNT(*) FROM MARKS").value(0);

    // HTML: one absolutely placed box per text.
    {
        const QString html = readText(exportTo("MSEXPLORER", "card.htm"));
        QStringList texts;
        // Each box's text is captured only when the div holds no nested tags.
        static const QRegularExpression box(QStringLiteral(">([^<>]+)</div>"));
        for (const auto& m : box.globalMatch(html))
            texts << m.captured(1);
        const QString all = texts.join(" | ");
        for (const QString& l : lines)
            EXPECT_TRUE(all.contains(l)) << qPrintable(l);
        // The total of marks must come last in the HTML's text order.
        EXPECT_TRUE(all.endsWith("Всего оценок | " + total)) << qPrintable(all.right(200));
    }
    // MS Excel: the spreadsheet's lines, as a workbook would read them.
    for (const char* file : {"card.xls", "card.csv"}) {
        SCOPED_TRACE(file);
        // Text in the system's code page, which a spreadsheet program reads.
        QFile exported(exportTo("MSEXCEL", file));
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        // The exported text is in cp1251 and is decoded as such. Quotes are dropped so that quoted
        // cells match the ';'-joined lines.
        QString csv = fromCp1251(exported.readAll());
        csv.remove('"');
        for (const QString& l : lines)
            EXPECT_TRUE(csv.contains(QString(l).replace(" | ", ";"))) << qPrintable(l) << "\n" << qPrintable(csv.left(400));
        EXPECT_TRUE(csv.contains(total)) << qPrintable(csv.right(200));
    }
    // MS Word: the RTF read back by a real reader.
    {
        const QString path = exportTo("MSWORD", "card.rtf");
        QString skip;
        const QString text = vesk::test::unrtfText(path, &skip);
        // The text checks run only when the helper left `skip` empty. Otherwise the RTF file is
        // only required to have been written.
        if (skip.isEmpty()) {
            for (const QString& l : lines)
                for (const QString& cell : l.split(" | "))
                    EXPECT_TRUE(text.contains(cell)) << qPrintable(cell);
            EXPECT_TRUE(text.contains("Всего оценок")) << qPrintable(text.right(200));
        }
    }
    // PDF: its text, where pdftotext is installed.
    {
        const QString path = exportTo("PDF", "card.pdf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Every PDF starts with these five bytes, whether or not pdftotext is available.
        EXPECT_TRUE(file.read(5) == "%PDF-");
        const QString reader = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!reader.isEmpty()) {
            QProcess p;
            // With -layout, pdftotext keeps the columns apart by spaces, and `flat` turns those
            // spaces into " | ". The "-" argument sends the text to standard output.
            p.start(reader, {QStringLiteral("-layout"), path, QStringLiteral("-")});
            // A run longer than 20 seconds fails the test rather than hanging it.
            ASSERT_TRUE(p.waitForFinished(20000));
            const QString text = flat(QString::fromUtf8(p.readAllStandardOutput()));
            for (const QString& l : lines)
                EXPECT_TRUE(text.contains(l)) << qPrintable(l) << "\n" << qPrintable(text.left(600));
            EXPECT_TRUE(text.contains("Всего оценок | " + total)) << qPrintable(text.right(200));
        }
    }
    EXPECT_FALSE(window->Modified());
}

TEST_F(SchoolReport, PrintingWithoutPrintersSaysSoAndShowDataShowsTheSourcesRowsInColumnsWideEnough)
{
    // Printing is checked only on a system without printers, where it must say so rather than
    // print.
    if (report_printing::installedPrinters().isEmpty()) {
        run("PRINT");
        EXPECT_EQ(ui.messages().join('\n').toStdString(), "В системе нет установленных принтеров.");
        ui.clear();
    }

    // «Показать данные»: the source's rows in its data window.
    const QStringList lines = cardLines();
    QStringList shown;
    QStringList cut;
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            auto* view = dialog->findChild<QTableView*>();
            ASSERT_NE(view, nullptr);
            QApplication::processEvents();
            QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QString text = model->data(model->index(r, c)).toString();
                    cells << text;
                    // A cell whose text is wider than its column is collected as cut. The check at
                    // the end requires none.
                    if (view->fontMetrics().horizontalAdvance(text) > view->columnWidth(c))
                        cut << text;
                }
                shown << cells.join(" | ");
            }
        },
        QDialog::Accepted);
    run("REPORT_DATA");
    // Row count and the name, class and subject of the first and last rows are compared. The
    // averages are not, because the data window may format them differently.
    ASSERT_EQ(shown.size(), lines.size());
    EXPECT_EQ(shown.first().section(" | ", 0, 2).toStdString(), lines.first().section(" | ", 0, 2).toStdString());
    EXPECT_EQ(shown.last().section(" | ", 0, 2).toStdString(), lines.last().section(" | ", 0, 2).toStdString());
    EXPECT_TRUE(cut.isEmpty()) << "cut in the data window: " << qPrintable(cut.join(", "));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_FALSE(window->Modified());
}

} // namespace

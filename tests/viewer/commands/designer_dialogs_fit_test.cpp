// What a designer reads: the designer's dialogs, as the program shows them,
// cut no title, column header, box text, group title or label; the
// environment editor's type column and its list show each type whole; the
// source editor's tables grid shows all its columns.
#include "viewer/commands/cut_texts.h"

#include "data/environment.h"
#include "data/ui/cds_database_editor.h"
#include "data/ui/environment_editor.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "meta/ui/meta_source_editor.h"
#include "platform/ui/qt/qt_ui_service.h"
#include "platform/ui/qt/window_title_fit.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/document_test.h"
#include "viewer/designer_page_commands.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

using cut_texts::cutTexts;

// A window frame draws the title in bold beside its icon and close button:
// at the least 100 pixels go to them.
QString cutTitle(QWidget* window)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 100;
    if (window->width() >= needed)
        return {};
    return QStringLiteral("%1: title shows in %2 px of %3 px")
        .arg(cut_texts::windowName(window))
        .arg(window->width())
        .arg(needed);
}

// The cut texts and title of a dialog as it shows.
QStringList problemsOf(QWidget* dialog)
{
    QApplication::processEvents();
    QStringList out = cutTexts(dialog);
    if (const QString title = cutTitle(dialog); !title.isEmpty())
        out << title;
    return out;
}

class DesignerDialogsFit : public vesk::test::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        installWindowTitleFit();   // as the program's application object does
    }
};

TEST_F(DesignerDialogsFit, TitlesAndTextsOfTheDesignersDialogsShowWhole)
{
    QStringList problems;
    {
        TfrmCDSDatabaseEditor editor;
        editor.show();
        problems << problemsOf(&editor);
    }
    {
        // The page editor as "rename a page" opens it.
        TVeskViewForm form;
        QWidget* page = form.PageControl()->AddPage(QStringLiteral("Главная"));
        vesk::test::onNextModal([&](QDialog* d) { problems << problemsOf(d); }, QDialog::Rejected);
        DesignerEditPage(form, page);
    }
    {
        // The program's own input box, as "add a script" asks for its name.
        QtUiService qt;
        QString name = QStringLiteral("Скрипт_1");
        vesk::test::onNextModal([&](QDialog* d) { problems << problemsOf(d); }, QDialog::Rejected);
        qt.inputQuery(QStringLiteral("Добавление скрипта"), QStringLiteral("Имя скрипта"), name);
    }
    {
        TQnEnvironment environment;
        TfrmQnEnvironmentEdit editor;
        editor.setEnvironment(&environment);
        editor.show();
        problems << problemsOf(&editor);
    }
    {
        TQnMetaSource source;
        source.SetCaption(QStringLiteral("Книги"));
        TTfrmMetaSourceColumn editor(&source);
        editor.show();
        problems << problemsOf(&editor);
    }
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));
}

TEST_F(DesignerDialogsFit, TheVariableTypeColumnAndItsListShowEachTypeWhole)
{
    TQnEnvironment environment;
    environment.Variables().AddVariable(QStringLiteral("CITY"), QString(), false, QString(), QString(),
                                        QStringLiteral("Москва"), QString());
    TfrmQnEnvironmentEdit editor;
    editor.setEnvironment(&environment);
    editor.show();
    QApplication::processEvents();
    TQnCoolDBGrid* grid = editor.variableGrid();
    int type = -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Тип"))
            type = c;
    ASSERT_GE(type, 0);
    const QFontMetrics metrics(grid->font());
    const QModelIndex cell = grid->model()->index(0, type);
    grid->setCurrentIndex(cell);   // the grid opens the cell's editor
    QApplication::processEvents();
    auto* combo = grid->viewport()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), TQnEnvironment::VariableTypes().size());
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = combo->view();
    for (const QString& name : TQnEnvironment::VariableTypes()) {
        // The cell shows the type whole beside the box's arrow...
        EXPECT_GE(grid->columnWidth(type), metrics.horizontalAdvance(name) + 20) << qPrintable(name);
        // ...and the open list each item whole.
        const QModelIndex item = list->model()->index(combo->findText(name), 0);
        EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(item).width()) << qPrintable(name);
        EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    }
    combo->hidePopup();
}

TEST_F(DesignerDialogsFit, TheSourceEditorsTablesGridShowsAllItsColumns)
{
    TQnMetaSource source;
    source.SetCaption(QStringLiteral("Книги"));
    TTfrmMetaSourceColumn editor(&source);
    editor.show();
    editor.pages()->setCurrentIndex(1);
    QApplication::processEvents();
    for (QTableWidget* grid : {editor.tablesGrid(), editor.fieldsGrid()}) {
        editor.pages()->setCurrentWidget(grid->parentWidget()->parentWidget());
        QApplication::processEvents();
        int columns = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            columns += grid->columnWidth(c);
        EXPECT_GE(grid->viewport()->width(), columns) << qPrintable(grid->horizontalHeaderItem(0)->text());
    }
}

} // namespace

// A money column of a source designed in this run of the program (the
// designer tree's "add source", then a grid added on the page): it opens as
// wide as the field's display width and shows its whole numbers. And the
// designer's data preview is titled by what it shows.
#include "designer_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "support/test_support.h"
#include "meta/ui/meta_source_editor.h"
#include "meta/ui/meta_source_windows.h"
#include "viewer/container_editor.h"
#include "viewer/doc_grid.h"
#include "viewer/designer_page_commands.h"
#include "viewer/layout_page_control.h"
#include "visualizers/db_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTextEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QAction>

namespace {

using Tree = TQnDesignerTree;

class DesignedMoneyColumn : public vesk::test::DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pays_fixture"));
        db.setDatabaseName(tmp.filePath(QStringLiteral("shop.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE PAYS (ID INTEGER PRIMARY KEY, PAY REAL)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO PAYS VALUES (1, 284.68), (2, 83.53), (3, 1234567.89)")));
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("pays_fixture"));
    }
};

TEST_F(DesignedMoneyColumn, OpensAtTheFieldsDisplayWidthAndShowsWholeNumbers)
{
    TVeskViewForm& w = open();
    w.resize(1000, 700);
    w.show();
    vesk::test::HookReset reset{[] { TQnMetaSource::SetEditorHook(nullptr); }};
    // The source editor as a designer uses it: a query, its fields listed
    // from the database, captions and the money switch typed in, no width.
    TQnMetaSource::SetEditorHook([](TQnMetaSource& copy) {
        TTfrmMetaSourceColumn editor(&copy);
        editor.nameEdit()->setText(QStringLiteral("Платежи"));
        editor.technologyButton(int(dtADO))->setChecked(true);
        editor.kindButton(int(dtQuery))->setChecked(true);
        editor.aliasCombo()->setEditText(QStringLiteral("SHOP"));
        editor.sqlEdit()->setPlainText(QStringLiteral("SELECT ID, PAY, PAY * 2 AS TWICE FROM PAYS ORDER BY ID"));
        editor.command(QStringLiteral("Показать поля таблицы"))->trigger();
        QTableWidget* fields = editor.fieldsGrid();
        const QStringList captions{QStringLiteral("Номер"), QStringLiteral("Платёж"), QStringLiteral("Вдвое")};
        for (int r = 0; r < fields->rowCount() && r < captions.size(); ++r) {
            fields->setItem(r, 1, new QTableWidgetItem(captions[r]));
            fields->setCurrentCell(r, 4);
            if (r > 0)
                editor.AddSwitch(QStringLiteral("CURRENCY"));
        }
        editor.SaveForm();
        return true;
    });
    select(root(Tree::rtSources));
    trigger("actAddInnerNode");
    TQnMetaSource* pays = w.MetaSourceList().FindByCaption(QStringLiteral("Платежи"));
    ASSERT_NE(pays, nullptr);
    // Open already, as when another visualizer shows it.
    pays->Prepare();
    pays->dataSet()->open();

    vesk::test::onNextModal(
        [](QDialog* d) {
            auto* editor = qobject_cast<TfrmContainerEditor*>(d);
            ASSERT_NE(editor, nullptr);
            editor->cbxMetaSource->setCurrentIndex(editor->cbxMetaSource->findText(QStringLiteral("Платежи")));
        },
        QDialog::Accepted);
    auto* fresh = qobject_cast<TQnExtDBGrid*>(DesignerAddVisualizer(w));
    ASSERT_NE(fresh, nullptr);
    // Saved while still in designer mode, closed and opened again.
    w.SaveFile();
    form.reset();
    form = std::make_unique<TVeskViewForm>();
    form->OpenFile(docPath);
    form->resize(1000, 700);
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    TQnExtDBGrid* added = nullptr;
    for (int i = 0; i < form->ContainerList().Count(); ++i)
        if (auto* g = qobject_cast<TQnExtDBGrid*>(form->ContainerList().Items(i)))
            if (g->metaSource() && g->metaSource()->Caption() == QStringLiteral("Платежи"))
                added = g;
    ASSERT_NE(added, nullptr);
    form->PageControl()->setCurrentIndex(form->PageControl()->indexOf(added->parentWidget()));
    QApplication::processEvents();

    TQnDBWeelGrid* view = added->DBGrid();
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("284,68"));
    EXPECT_EQ(model->index(2, 1).data().toString(), QStringLiteral("1\u00A0234\u00A0567,89"));
    const QFontMetrics cells(view->font());
    const QFontMetrics titles(view->horizontalHeader()->font());
    auto expectWhole = [&](const char* when) {
        for (const char* title : {"Номер", "Платёж", "Вдвое"}) {
            int column = -1;
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title))
                    column = c;
            ASSERT_GE(column, 0) << when << ": " << title;
            // No width of its own: 30 characters, the title and every value whole.
            const int width = view->columnWidth(column);
            EXPECT_GE(width, 30 * cells.averageCharWidth()) << when << ": " << title;
            EXPECT_GE(width, titles.horizontalAdvance(QString::fromUtf8(title))) << when << ": " << title;
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex index = model->index(r, column);
                EXPECT_EQ(view->shownCellText(index, width), index.data().toString()) << when << ": " << title;
            }
        }
    };
    expectWhole("opened");

    // Columns kept while the money field had no column of its own (its
    // settings away for a while) give it no sliver when they come back.
    TDataSet* ds = added->dataSet();
    TField* pay = ds->fieldByName(QStringLiteral("PAY"));
    pay->setVisible(false);
    QApplication::processEvents();
    ds->disableControls();
    pay->setVisible(true);   // shown again while the grid is not told yet
    added->StoreColumns();
    ds->enableControls();
    EXPECT_TRUE(added->columnLayout().join('/').contains(QStringLiteral("PAY|Платёж|10|1|Да")))
        << qPrintable(added->columnLayout().join('/'));
    added->RestoreColumns();
    QApplication::processEvents();
    expectWhole("restored");
}

TEST_F(DesignedMoneyColumn, TheDataPreviewIsTitledByWhatItShows)
{
    open();
    InstallMetaSourceWindows();
    vesk::test::HookReset reset{[] { TQnMetaSource::SetWindowHook(nullptr); }};
    struct Case
    {
        TQnDesignerNode* node;
        const char* title;
    };
    const Case cases[] = {{child(root(Tree::rtSources), "Товары"), "Товары"},
                          {child(child(root(Tree::rtDatabases), "Склад"), "REST"), "REST"}};
    for (const Case& c : cases) {
        select(c.node);
        QString title;
        vesk::test::onNextModal([&](QDialog* d) { title = d->windowTitle(); }, QDialog::Accepted);
        trigger("actPreviewNode");
        EXPECT_EQ(title, QString::fromUtf8(c.title));
    }
}

} // namespace

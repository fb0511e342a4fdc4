// Links made, changed and deleted in designer mode, in the program's main
// window: the bakehouse document of tests/fixtures/bakehouse (products, their
// batches as a table source, their recipe as a query whose text takes the
// current product through the macro link PROD) and the demo, whose customers
// stand on a page after the sales. Each grid's rows are compared with what
// the database holds for the master's current record.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "meta/coordinator.h"
#include "meta/meta_source.h"
#include "meta/ui/link_editors.h"
#include "meta/ui/meta_source_editor.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/field.h"
#include "support/sqlite_file.h"
#include "viewer/container_editor.h"
#include "viewer/designer_tree.h"
#include "viewer/layout_page_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

using vesk::test::onNextModal;
using Tree = TQnDesignerTree;

// What a link editor is given: the master, the dependent, and for a macro link its name.
struct LinkInput
{
    const char* master;
    const char* masterField;
    const char* dependent;
    const char* field = "";
    const char* macro = "";
    const char* sign = "=";
};

class DesignerLinks : public vesk::test::MainWindowTest
{
protected:
    void openBakery() { ASSERT_NO_FATAL_FAILURE(openHandwritten("bakehouse")); }

    void setDesignerMode(bool on)
    {
        if (window->EditMode() != on)
            window->actEditMode()->trigger();
        QApplication::processEvents();
        ASSERT_EQ(window->EditMode(), on);
    }

    Tree& tree() { return *window->DesignerTree(); }
    TQnDesignerNode* linkNode(const char* name)
    {
        return tree().FindChildByText(tree().Root(Tree::rtLinks), QString::fromUtf8(name));
    }

    void runOnNode(TQnDesignerNode* node, const char* action)
    {
        ASSERT_NE(node, nullptr) << action;
        tree().SelectNode(node);
        window->FindAction(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
    }

    static void fill(TfrmFilterEditor* e, const LinkInput& in)
    {
        e->macroBox()->setChecked(*in.macro != 0);
        if (*in.macro)
            e->macroNameEdit()->setText(QString::fromUtf8(in.macro));
        e->sourceCombo()->setCurrentText(QString::fromUtf8(in.dependent));
        e->masterSourceCombo()->setCurrentText(QString::fromUtf8(in.master));
        e->masterFieldCombo()->setCurrentText(QString::fromUtf8(in.masterField));
        if (*in.field)
            e->fieldCombo()->setCurrentText(QString::fromUtf8(in.field));
        e->signCombo()->setCurrentText(QString::fromUtf8(in.sign));
        e->activeBox()->setChecked(true);
    }

    // "Связи" -> add, through the link editor.
    void addLink(const LinkInput& in)
    {
        vesk::test::onNextModalOf<TfrmFilterEditor>([in](TfrmFilterEditor* e) { fill(e, in); }, QDialog::Accepted);
        runOnNode(tree().Root(Tree::rtLinks), "actAddInnerNode");
    }

    void editLink(const char* name, const LinkInput& in)
    {
        vesk::test::onNextModalOf<TfrmFilterEditor>([in](TfrmFilterEditor* e) { fill(e, in); }, QDialog::Accepted);
        runOnNode(linkNode(name), "actEditNode");
    }

    void deleteLink(const char* name)
    {
        ui.answer(mrYes);
        runOnNode(linkNode(name), "actDeleteNode");
    }

    // The texts of a grid's column (by its title), every row as the grid shows it.
    static QStringList shownColumn(TQnDBGrid* grid, const char* title)
    {
        if (!grid || !grid->dataSet())
            return {QStringLiteral("<no data>")};
        DataSetModel* model = grid->DBGrid()->dataModel();
        while (model->canFetchMore({}))
            model->fetchMore({});
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->headerData(column, Qt::Horizontal).toString() != QString::fromUtf8(title))
                continue;
            QStringList texts;
            for (int row = 0; row < model->rowCount(); ++row)
                texts << model->data(model->index(row, column)).toString();
            return texts;
        }
        return {QStringLiteral("<no column %1>").arg(QString::fromUtf8(title))};
    }

    QStringList stored(const char* database, const QString& sql) const
    {
        return vesk::test::sqliteTexts(tmp.filePath(QString::fromUtf8(database)), sql);
    }
    QStringList batchesOf(const QString& condition) const
    {
        return stored("bakehouse.sqlite", QStringLiteral("select ID from BATCHES where %1 order by ID").arg(condition));
    }
    QStringList recipeOf(const QString& product) const
    {
        return stored("bakehouse.sqlite",
                      QStringLiteral("select ID from RECIPES where PRODUCT_ID = %1 order by ID").arg(product));
    }

    // The product the products' grid stands on, moved to the row number given (from 1).
    QString standOnProduct(int recNo)
    {
        TQnExtDBGrid* products = vesk::test::gridOfSource(window, "Продукты");
        products->dataSet()->setRecNo(recNo);
        QApplication::processEvents();
        return products->dataSet()->fieldByName(QStringLiteral("ID"))->asString();
    }

    static std::string str(const QStringList& texts) { return texts.join(QLatin1Char(' ')).toStdString(); }
    bool said(const char* part) const
    {
        for (const QString& text : ui.messages())
            if (text.contains(QString::fromUtf8(part)))
                return true;
        return false;
    }
};

} // namespace

// The batches (a table source) follow a product through a link made, changed
// and deleted in designer mode, each at once.
TEST_F(DesignerLinks, AFilterLinkActsAtOnceAsItIsAddedChangedAndDeleted)
{
    openBakery();
    ASSERT_NO_FATAL_FAILURE(setDesignerMode(true));
    TQnExtDBGrid* batches = vesk::test::gridOfSource(window, "Партии");
    ASSERT_NE(batches, nullptr);
    const QStringList all = batchesOf(QStringLiteral("1 = 1"));
    ASSERT_EQ(all.size(), 25);
    EXPECT_EQ(str(shownColumn(batches, "Партия")), str(all));

    const QString first = standOnProduct(1);
    ASSERT_NO_FATAL_FAILURE(addLink({"Продукты", "ID", "Партии", "PRODUCT_ID"}));
    ASSERT_NE(linkNode("Связь_1"), nullptr);
    EXPECT_EQ(str(shownColumn(batches, "Партия")), str(batchesOf("PRODUCT_ID = " + first)));

    // The link now follows the product the designer moves to.
    const QString third = standOnProduct(3);
    EXPECT_EQ(str(shownColumn(batches, "Партия")), str(batchesOf("PRODUCT_ID = " + third)));

    ASSERT_NO_FATAL_FAILURE(editLink("Связь_1", {"Продукты", "ID", "Партии", "PRODUCT_ID", "", ">="}));
    EXPECT_EQ(str(shownColumn(batches, "Партия")), str(batchesOf("PRODUCT_ID >= " + third)));

    ASSERT_NO_FATAL_FAILURE(deleteLink("Связь_1"));
    EXPECT_EQ(linkNode("Связь_1"), nullptr);
    EXPECT_EQ(str(shownColumn(batches, "Партия")), str(all));

    // Leaving designer mode shows what designer mode showed.
    ASSERT_NO_FATAL_FAILURE(setDesignerMode(false));
    EXPECT_EQ(str(shownColumn(batches, "Партия")), str(all));
    EXPECT_TRUE(window->Modified());
}

// The recipe's text names the product as [PROD]: without its macro link the
// query is refused; a new macro link gives it the current product at once.
TEST_F(DesignerLinks, ANewMacroLinkGivesItsQueryTheCurrentValueAtOnce)
{
    openBakery();
    ASSERT_NO_FATAL_FAILURE(setDesignerMode(true));
    TQnExtDBGrid* recipe = vesk::test::gridOfSource(window, "Рецептура");
    ASSERT_NE(recipe, nullptr);
    EXPECT_EQ(str(shownColumn(recipe, "Строка")), str(recipeOf(standOnProduct(1))));

    ui.clear();
    ASSERT_NO_FATAL_FAILURE(deleteLink("PROD"));
    EXPECT_TRUE(said("no such column: PROD")) << str(ui.messages());
    const QString third = standOnProduct(3);

    ui.clear();
    ASSERT_NO_FATAL_FAILURE(addLink({"Продукты", "ID", "Рецептура", "", "PROD"}));
    EXPECT_FALSE(said("PROD")) << str(ui.messages());
    EXPECT_EQ(str(shownColumn(recipe, "Строка")), str(recipeOf(third)));
    // The recipe follows the next product the designer moves to.
    const QString fifth = standOnProduct(5);
    EXPECT_EQ(str(shownColumn(recipe, "Строка")), str(recipeOf(fifth)));

    ASSERT_NO_FATAL_FAILURE(setDesignerMode(false));
    EXPECT_EQ(str(shownColumn(recipe, "Строка")), str(recipeOf(fifth)));
    EXPECT_TRUE(ui.messages().isEmpty()) << str(ui.messages());
}

// A source made by «Добавление по образцу» of the batches, shown by a new
// grid and linked to the products: the same rows in designer mode and after.
TEST_F(DesignerLinks, ASourceMadeBySampleFollowsItsNewLinkInDesignerMode)
{
    openBakery();
    ASSERT_NO_FATAL_FAILURE(setDesignerMode(true));
    onNextModal(
        [](QDialog* d) {
            auto* editor = qobject_cast<TTfrmMetaSourceColumn*>(d);
            ASSERT_NE(editor, nullptr);
            editor->nameEdit()->setText(QStringLiteral("Партии по образцу"));
        },
        QDialog::Accepted);
    ASSERT_NO_FATAL_FAILURE(runOnNode(tree().FindChildByText(tree().Root(Tree::rtSources), QStringLiteral("Партии")),
                                      "actAddMaketNode"));
    ASSERT_NE(window->MetaSourceList().FindByCaption(QStringLiteral("Партии по образцу")), nullptr);

    onNextModal(
        [](QDialog* d) {
            auto* editor = qobject_cast<TfrmContainerEditor*>(d);
            ASSERT_NE(editor, nullptr);
            editor->SetKind(0);
            editor->SetCaption(QStringLiteral("Партии по образцу"));
            editor->cbxMetaSource->setCurrentIndex(editor->cbxMetaSource->findText(QStringLiteral("Партии по образцу")));
        },
        QDialog::Accepted);
    QWidget* page = window->PageControl()->currentWidget();
    ASSERT_NO_FATAL_FAILURE(runOnNode(tree().FindNode(tree().Root(Tree::rtPages), page), "actAddInnerNode"));
    TQnExtDBGrid* copy = vesk::test::gridOfSource(window, "Партии по образцу");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(shownColumn(copy, "Партия").size(), 25);

    const QString second = standOnProduct(2);
    ASSERT_NO_FATAL_FAILURE(addLink({"Продукты", "ID", "Партии по образцу", "PRODUCT_ID"}));
    const QStringList expected = batchesOf("PRODUCT_ID = " + second);
    ASSERT_EQ(expected.size(), 7);
    EXPECT_EQ(str(shownColumn(copy, "Партия")), str(expected));

    ASSERT_NO_FATAL_FAILURE(setDesignerMode(false));
    EXPECT_EQ(str(shownColumn(copy, "Партия")), str(expected));
}

// The demo's customers stand on its third page, the sales on its first: a
// link made between them in designer mode gives the sales the customer the
// customers' grid stands on once designer mode ends, and after the document
// is saved and opened again, without the third page being shown.
TEST_F(DesignerLinks, AMasterOnAPageNotShownIsReadWithItsDependent)
{
    ASSERT_NO_FATAL_FAILURE(openDemo(Hooks::Program));
    ASSERT_EQ(window->PageControl()->currentIndex(), 0);
    ASSERT_NO_FATAL_FAILURE(setDesignerMode(true));
    ASSERT_NO_FATAL_FAILURE(addLink({"Покупатели", "ID", "Продажи", "CUSTOMER_ID"}));
    ASSERT_NO_FATAL_FAILURE(setDesignerMode(false));
    ASSERT_EQ(window->PageControl()->currentIndex(), 0);

    const auto salesOf = [this](const QString& customer) {
        return stored("demo.sqlite", QStringLiteral("select ID from SALES where CUSTOMER_ID = %1 "
                                                    "order by SALE_DATE, ID").arg(customer));
    };
    const auto expectSalesOfCurrentCustomer = [&](const char* when) {
        TQnExtDBGrid* customers = vesk::test::gridOfSource(window, "Покупатели");
        TQnExtDBGrid* sales = vesk::test::gridOfSource(window, "Продажи");
        ASSERT_TRUE(customers && customers->dataSet() && sales) << when;
        const QString customer = customers->dataSet()->fieldByName(QStringLiteral("ID"))->asString();
        const QStringList expected = salesOf(customer);
        ASSERT_FALSE(expected.isEmpty()) << when;
        EXPECT_EQ(str(shownColumn(sales, "Номер")), str(expected)) << when;
    };
    expectSalesOfCurrentCustomer("designer mode ended");

    window->SaveFile();
    form.reset();
    createForm(Hooks::Program);
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk")));
    ASSERT_EQ(window->PageControl()->currentIndex(), 0);
    expectSalesOfCurrentCustomer("opened again");
}

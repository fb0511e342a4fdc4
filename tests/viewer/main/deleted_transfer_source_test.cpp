// The demo's source «Продажи по городам», read by the report of its third
// page and by the transfer of the group «Итоги», deleted in designer mode in
// the program's main window: the question, the designer tree, the transfer
// editor, «Заливка → Итоги» and the next open each name the transfer and the
// source it misses.
#include "main_window_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "meta/charge_list.h"
#include "meta/meta_source_list.h"
#include "meta/ui/transfer_editor.h"
#include "viewer/designer_tree.h"
#include "viewer/main_form.h"

#include <QComboBox>
#include <QMenu>

namespace {

using Tree = TQnDesignerTree;

const QString kSource = QStringLiteral("Продажи по городам");

class DeletedTransferSource : public vesk::test::MainWindowTest
{
protected:
    Tree& tree() { return *window->DesignerTree(); }
    TQnDesignerNode* chargeNode()
    {
        TQnDesignerNode* group = tree().FindChildByText(tree().Root(Tree::rtCharges), QStringLiteral("Итоги"));
        return group ? tree().FindChildByText(group, kSource) : nullptr;
    }
    void runOnNode(TQnDesignerNode* node, const char* action)
    {
        ASSERT_NE(node, nullptr) << action;
        tree().SelectNode(node);
        window->FindAction(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
    }
    void setDesignerMode(bool on)
    {
        window->actEditMode()->trigger();
        QApplication::processEvents();
        ASSERT_EQ(window->EditMode(), on);
    }
    static std::string str(const QStringList& texts) { return texts.join(QStringLiteral(" | ")).toStdString(); }
};

} // namespace

TEST_F(DeletedTransferSource, EveryPlaceNamesTheTransferAndTheSourceItMisses)
{
    ASSERT_NO_FATAL_FAILURE(openDemo(Hooks::Program));
    ASSERT_NO_FATAL_FAILURE(setDesignerMode(true));

    ui.clear();
    ui.answer(mrOk);
    ASSERT_NO_FATAL_FAILURE(
        runOnNode(tree().FindChildByText(tree().Root(Tree::rtSources), kSource), "actDeleteNode"));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().text,
              QStringLiteral("Вы действительно хотите удалить Продажи по городам\n\nИсточник используют:\n"
                             "визуализатор \"Продажи по городам\"\nпередача \"Продажи по городам\""));
    ASSERT_EQ(window->MetaSourceList().FindByCaption(kSource), nullptr);
    const QString missing = QStringLiteral("Не найден источник \"Продажи по городам\"");
    ASSERT_NE(chargeNode(), nullptr);
    EXPECT_EQ(chargeNode()->toolTip(0), missing);
    EXPECT_TRUE(chargeNode()->Grey());

    // The transfer editor names the source where it stood.
    QString shown = QStringLiteral("<no editor>");
    vesk::test::onNextModalOf<TQnDBChargeEditorForm>(
        [&shown](TQnDBChargeEditorForm* e) {
            shown = e->sourceCombo()->currentIndex() >= 0 ? e->sourceCombo()->currentText()
                                                          : e->sourceCombo()->placeholderText();
        },
        QDialog::Rejected);
    ASSERT_NO_FATAL_FAILURE(runOnNode(chargeNode(), "actEditNode"));
    EXPECT_EQ(shown, missing);

    ASSERT_NO_FATAL_FAILURE(setDesignerMode(false));
    ui.clear();
    QAction* totals = nullptr;
    for (QAction* item : form->chargeMenu()->actions())
        if (item->text().remove(QLatin1Char('&')) == QStringLiteral("Итоги"))
            totals = item;
    ASSERT_NE(totals, nullptr);
    totals->trigger();
    EXPECT_EQ(str(ui.messages()), str({QStringLiteral("Источник не инициализирован: не найден источник "
                                                      "\"Продажи по городам\" передачи \"Продажи по городам\"")}));

    // Saved and opened again, the transfer still names its source, and the open says which.
    window->SaveFile();
    form.reset();
    ui.clear();
    createForm(Hooks::Program);
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk")));
    EXPECT_TRUE(ui.messages().contains(
        QStringLiteral("Передача \"Продажи по городам\": не найден источник \"Продажи по городам\"")))
        << str(ui.messages());
    TQnDBCharge* charge = window->ChargeList().FindByCaption(kSource);
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->MetaSource(), nullptr);
    EXPECT_EQ(charge->SourceName(), kSource);
}

// What the designer is refused in the clinic, in the program's main window:
// a script name it cannot take is asked again as typed, and a query whose
// fields cannot be read says why.
#include "main_window_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "meta/meta_script.h"
#include "meta/ui/meta_source_editor.h"
#include "viewer/designer_tree.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using Tree = TQnDesignerTree;

class DesignerRefusals : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("clinic"));
        ASSERT_NO_FATAL_FAILURE(designerMode());
        ui.clear();
    }
};

// A Cyrillic name is refused and asked again as typed; the name corrected
// in it is the script's.
TEST_F(DesignerRefusals, ARefusedScriptNameIsAskedAgainAsTyped)
{
    const int before = window->MetaScript().GetScriptCount();
    ui.answerText(QStringLiteral("Расчёт цены"));
    ui.answerText(QStringLiteral("Raschet_ceny"));
    runOnNode(window->DesignerTree()->Root(Tree::rtPascalScripts), "actAddInnerNode");
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Имя должно содержать только латинские символы.")});
    EXPECT_EQ(inputProposals(), (QStringList{QStringLiteral("Script_%1").arg(before), QStringLiteral("Расчёт цены")}));
    EXPECT_NE(window->MetaScript().FindScript(QStringLiteral("Raschet_ceny")), nullptr);
    EXPECT_EQ(window->MetaScript().GetScriptCount(), before + 1);

    ui.clear();
    ui.answerText(QStringLiteral("Счёт"));
    ui.answerCancel();
    runOnNode(window->DesignerTree()->Root(Tree::rtPascalScripts), "actAddInnerNode");
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Имя должно содержать только латинские символы.")});
    EXPECT_EQ(inputProposals().value(1), QStringLiteral("Счёт"));
    EXPECT_EQ(window->MetaScript().GetScriptCount(), before + 1);
}

// A query over a macro that no link fills in yet: «Показать поля таблицы»
// says why it lists nothing.
TEST_F(DesignerRefusals, FieldsOfAQueryWhoseMacroHasNoLinkSayWhy)
{
    QStringList said;
    int fieldRows = -1;
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* editor = qobject_cast<TTfrmMetaSourceColumn*>(d);
            ASSERT_NE(editor, nullptr);
            editor->nameEdit()->setText(QStringLiteral("Рецептура"));
            editor->technologyButton(1)->setChecked(true);
            editor->kindButton(1)->setChecked(true);
            editor->aliasCombo()->setEditText(QStringLiteral("CLINIC"));
            editor->sqlEdit()->setPlainText(QStringLiteral("select * from VISITS where VISIT_ID = [PROD]"));
            editor->command(QStringLiteral("Показать поля таблицы"))->trigger();
            said = ui.messages();
            fieldRows = editor->fieldsGrid()->rowCount();
            vesk::test::saveScreenshot(editor, QStringLiteral("fields_of_macro_query"));
        },
        QDialog::Rejected);
    runOnNode(window->DesignerTree()->Root(Tree::rtSources), "actAddInnerNode");
    ASSERT_EQ(said.size(), 1) << qPrintable(said.join('\n'));
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Поля не получены: "))) << qPrintable(said.first());
    EXPECT_TRUE(said.first().contains(QStringLiteral("no such column: PROD"))) << qPrintable(said.first());
    EXPECT_TRUE(said.first().contains(QStringLiteral("[PROD]"))) << qPrintable(said.first());
    EXPECT_LE(fieldRows, 1);   // the new source's blank row, no field of VISITS
}

} // namespace

/*
 * Tests the connection editor and the connection list form against a list that SetUp fills with
 * two descriptors. Every test runs under a scripted UI service installed by the fixture, which
 * records each message and returns queued answers, so confirmations and prompts never wait for a
 * user. Modal dialogs are driven through onNextModal, which hands the next dialog to a callback
 * and finishes it with the given result. SetUp saves the installed editors, makes empty database
 * files in a temporary directory and registers a uniquely named alias. TearDown restores the
 * editors and removes the alias from the global registry.
 */
#include <gtest/gtest.h>
#include <QFile>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include "data/connection_list.h"
#include "data/ui/connection_editor.h"
#include "data/ui/connections_form.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/container.h"
#include "foundation/ui/ini_file_manager.h"
#include "foundation/ui/modal_driver.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/alias_registry.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// "Shop" (BDE over a registered alias, its own login) and "Archive" (ADO,
// the list's login); the list's user is "boss".
class ConnectionFormsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editors are saved before anything else so TearDown can put them back after tests
        // that call InstallConnectionForms.
        saved = TQnConnectionList::Editors();
        // The connections open their database files; they never make them.
        for (const char* name : {"shop.db", "archive.db"})
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        // The counter is shared by all fixture instances, so each test gets a fresh name such as
        // VESK_FORMS_1, then VESK_FORMS_2, in a registry that outlives the test.
        alias = QStringLiteral("VESK_FORMS_%1").arg(++counter);
        // The alias points at the SQLite file shop.db, so the BDE connection "Shop" can open it.
        TAliasRegistry::global().setParams(alias, {"TYPE=SQLITE", "DATABASE NAME=" + dir.filePath("shop.db")});
        list.setLogin("boss");
        list.setPassword("secret");
        // The kind is left at its default, which the grid shows as BDE.
        auto shop = std::make_unique<TQnConnectionDescriptor>(list.BDESession());
        shop->setAlias(alias);
        shop->setLogin("clerk");
        shop->setActive(true);
        list.RegisterConnection(std::move(shop));
        auto archive = std::make_unique<TQnConnectionDescriptor>(list.BDESession());
        archive->setAlias("Archive");
        archive->setKind(kConnectionADO);
        // Authorization type 1 makes the grid show the list's login "boss" in place of the
        // descriptor's own.
        archive->setAuthorizationType(1);
        archive->setParameters("Provider=SQLite;Data Source=" + dir.filePath("archive.db"));
        list.RegisterConnection(std::move(archive));
    }
    void TearDown() override
    {
        TQnConnectionList::SetEditors(saved);
        TAliasRegistry::global().remove(alias);
    }
    // The grid's rows as "active|alias|kind|login|authorization".
    static QStringList rows(TfrmConnections& form)
    {
        // The record number is kept and restored, so walking the table does not move the row that
        // commands such as toggleActive act on.
        QStringList out;
        TMemTable* t = form.table();
        const int recNo = t->recNo();
        for (t->first(); !t->eof(); t->next()) {
            QStringList cells;
            for (TField* f : t->fields())
                cells << f->displayText();
            out << cells.join('|');
        }
        t->setRecNo(recNo);
        return out;
    }

    static inline int counter = 0;
    TQnConnectionEditors saved;
    QTemporaryDir dir;
    QString alias;
    ScriptedUiService ui;
    // Declared after ui, the scope is built after it and torn down before it, keeping the scripted
    // service installed for the whole test.
    UiServiceScope scope{ui};
    TQnConnectionList list;
};

TEST_F(ConnectionFormsTest, OkChecksTheAlias)
{
    struct Case
    {
        QString loaded;
        QString typed;
        QString refusal;   // empty: the form closes
    };
    // Aliases are compared without regard to letter case, but the descriptor's own alias is never
    // counted as taken; an empty loaded alias makes every registered one a conflict.
    const Case cases[] = {
        {"Archive", "Archive", ""},
        {"Archive", "ARCHIVE", ""},   // its own alias in other letters
        {"Archive", "Fresh", ""},
        {"Archive", alias.toLower(), "Алиас с именем " + alias.toLower() + " уже существует"},
        {"", "", "Поле алиас не заполнено"},
        {"", "archive", "Алиас с именем archive уже существует"},
        {"", "Fresh", ""},
    };
    for (const Case& c : cases) {
        // Clearing makes lastMessage empty whenever the form closes without a refusal, so an empty
        // expected refusal compares equal.
        ui.clear();
        TfrmConnectionEditor form(&list);
        TQnConnectionDescriptor descriptor;
        descriptor.setKind(kConnectionADO);
        descriptor.setAlias(c.loaded);
        form.LoadDescriptor(descriptor, c.loaded);
        form.aliasBox()->setEditText(c.typed);
        // Typed text reaches the working descriptor at once, before any check runs.
        EXPECT_EQ(form.workingDescriptor().alias(), c.typed);
        EXPECT_EQ(form.checkClose(), c.refusal.isEmpty()) << c.typed.toStdString();
        EXPECT_EQ(ui.lastMessage(), c.refusal) << c.typed.toStdString();
    }
}

TEST_F(ConnectionFormsTest, KindsAndAuthorizationSwitchTheControls)
{
    TfrmConnectionEditor form(&list);
    // For BDE the alias is picked from a fixed list, so the combo is not editable and the
    // parameters field is disabled.
    form.LoadDescriptor(*list.FindConnection(alias), alias);
    EXPECT_EQ(form.windowTitle(), "Подключение");
    EXPECT_EQ(form.kindBox()->currentText(), "BDE");
    EXPECT_FALSE(form.aliasBox()->isEditable());
    EXPECT_EQ(form.aliasBox()->currentText(), alias);
    EXPECT_FALSE(form.parametersEdit()->isEnabled());
    EXPECT_TRUE(form.loginEdit()->isEnabled());
    EXPECT_EQ(form.loginEdit()->text(), "clerk");
    EXPECT_EQ(form.passwordEdit()->echoMode(), QLineEdit::Password);

    form.chooseAuthorization(1);
    EXPECT_FALSE(form.loginEdit()->isEnabled());
    EXPECT_EQ(form.authBox()->currentIndex(), 1);
    // With authorization 1 the login field shows the list's login, while the working descriptor
    // keeps its own "clerk".
    EXPECT_EQ(form.loginEdit()->text(), "boss");
    EXPECT_EQ(form.workingDescriptor().authorizationType(), 1);
    EXPECT_EQ(form.workingDescriptor().login(), "clerk");

    form.parametersEdit()->setText("Provider=SQLite");
    // Switching to ADO empties the alias choices but keeps the typed alias and the parameters;
    // switching back to BDE clears the parameters.
    form.chooseKind(1);
    EXPECT_EQ(form.kindBox()->currentText(), "ADO");
    EXPECT_TRUE(form.aliasBox()->isEditable());
    EXPECT_EQ(form.aliasBox()->count(), 0);
    EXPECT_EQ(form.aliasBox()->currentText(), alias);
    EXPECT_TRUE(form.parametersEdit()->isEnabled());
    EXPECT_EQ(form.workingDescriptor().kind(), kConnectionADO);
    EXPECT_EQ(form.workingDescriptor().parameters(), "Provider=SQLite");

    form.chooseKind(0);
    EXPECT_FALSE(form.aliasBox()->isEditable());
    EXPECT_EQ(form.aliasBox()->currentText(), alias);
    EXPECT_EQ(form.workingDescriptor().parameters(), "");
    EXPECT_EQ(list.FindConnection(alias)->authorizationType(), 0);   // the list's own stays as it was
    vesk::test::saveScreenshot(&form, "connection_editor");
}

TEST_F(ConnectionFormsTest, TestButtonOpensTheWorkingSettings)
{
    TfrmConnectionEditor form(&list);
    // The editor tests its working settings rather than the list's stored descriptor: archive.db
    // exists, so the first click succeeds and the changed provider fails.
    form.LoadDescriptor(*list.FindConnection("Archive"), "Archive");
    form.testButton()->click();
    EXPECT_EQ(ui.lastMessage(), "Подключение успешно");
    form.parametersEdit()->setText("Provider=Nothing");
    form.testButton()->click();
    // The failure says why.
    EXPECT_TRUE(ui.lastMessage().startsWith("Подключение неудачно:\n")) << qPrintable(ui.lastMessage());
    // Testing must not leave the list's own descriptor connected.
    EXPECT_FALSE(list.FindConnection("Archive")->connected());
}

TEST_F(ConnectionFormsTest, GridRowsAndCommands)
{
    TfrmConnections form;
    EXPECT_EQ(form.windowTitle(), "Подключения");
    // LoadList before setList must throw; ADD_FAILURE is reached only if it does not.
    try {
        form.LoadList();
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Список подключений не инициализирован");
    }
    form.setList(&list);
    form.LoadList();
    // Authorization type 1 shows the list's login.
    EXPECT_EQ(rows(form), QStringList({"Да|" + alias + "|BDE|clerk|Под общим именем",
                                       "Нет|Archive|ADO|boss|Под именем пользователя"}));
    QStringList captions;
    for (QAction* a : form.container()->actionList())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions.size(), 15);
    EXPECT_TRUE(captions.contains("BDE Admin"));
    EXPECT_TRUE(captions.contains("Проверить подключение"));

    // Record numbers start at 1, so 2 selects the Archive row.
    form.table()->setRecNo(2);
    form.toggleActive();
    EXPECT_TRUE(list.FindConnection("Archive")->active());
    EXPECT_EQ(rows(form).at(1).left(3), "Да|");

    struct Tool
    {
        void (TfrmConnections::*command)();
        const char* message;
    };
    // Member function pointers let one loop run each external tool and check its message.
    for (const Tool& tool : {Tool{&TfrmConnections::runDatabaseExplorer, "DB Explorer не установлен"},
                             Tool{&TfrmConnections::runOdbcAdmin, "ODBC администратор не установлен"}}) {
        (form.*tool.command)();
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(tool.message));
    }
    // The form is shown and events are processed so the screenshot captures a laid-out window.
    form.show();
    QApplication::processEvents();
    vesk::test::saveScreenshot(&form, "connections");
    form.hide();

    // The answer is queued before the delete, so the confirmation gets Yes and the current Archive
    // row is removed.
    ui.answer(mrYes);
    form.deleteConnection();
    EXPECT_EQ(list.FindConnection("Archive"), nullptr);
    EXPECT_EQ(rows(form).size(), 1);
}

TEST_F(ConnectionFormsTest, CancelInTheListFormDropsAddedEditedAndDeletedConnections)
{
    InstallConnectionForms();
    // The same edits run under both results: a new ADO connection "Fresh" is added through a
    // nested editor closed with OK, then the first row (the fixture alias) is deleted, leaving
    // Archive and Fresh.
    auto addFresh = [this](QDialog* d) {
        auto* form = qobject_cast<TfrmConnections*>(d);
        ASSERT_TRUE(form);
        // The nested handler is armed before addConnection, which opens the editor modally.
        vesk::test::onNextModal(
            [](QDialog* e) {
                auto* editor = qobject_cast<TfrmConnectionEditor*>(e);
                ASSERT_TRUE(editor);
                editor->chooseKind(1);
                editor->aliasBox()->setEditText("Fresh");
            },
            mrOk);
        form->addConnection();
        ui.answer(mrYes);
        form->table()->setRecNo(1);
        form->deleteConnection();
        EXPECT_EQ(rows(*form).size(), 2);
        EXPECT_TRUE(rows(*form).at(1).contains("|Fresh|ADO|"));
    };
    // Cancelling the list form discards all three changes, so EditList returns false and the list
    // keeps both original connections.
    vesk::test::onNextModal(addFresh, mrCancel);
    EXPECT_FALSE(list.EditList());
    EXPECT_EQ(list.GetConnectionCount(), 2);
    EXPECT_NE(list.FindConnection(alias), nullptr);
    EXPECT_EQ(list.FindConnection("Fresh"), nullptr);

    // With OK the changes are applied: the fixture alias is gone and Fresh is stored with the ADO
    // kind.
    vesk::test::onNextModal(addFresh, mrOk);
    EXPECT_TRUE(list.EditList());
    EXPECT_EQ(list.GetConnectionCount(), 2);
    EXPECT_EQ(list.FindConnection(alias), nullptr);
    ASSERT_NE(list.FindConnection("Fresh"), nullptr);
    EXPECT_EQ(list.FindConnection("Fresh")->kind(), kConnectionADO);
}

TEST_F(ConnectionFormsTest, AliasAdminEditsTheAliasFile)
{
    InstallIniFileEditor();
    TAliasRegistry& registry = TAliasRegistry::global();
    // Saving first puts the fixture alias into the alias file the manager reads.
    registry.save();
    TfrmConnections form;
    form.setList(&list);
    form.LoadList();
    vesk::test::onNextModal(
        [this](QDialog* d) {
            auto* manager = qobject_cast<TfrmQnIniFileManager*>(d);
            ASSERT_TRUE(manager);
            QStringList sections;
            TMemTable* t = manager->grid()->dataSet();
            for (t->first(); !t->eof(); t->next())
                sections << t->fields().front()->asString();
            EXPECT_TRUE(sections.contains(alias)) << sections.join(',').toStdString();
            vesk::test::saveScreenshot(manager, "alias_admin");
            // indexOf returns a size type, hence the cast to the int row index selectSection
            // takes.
            manager->selectSection(int(sections.indexOf(alias)));
            // The queued text answers the name prompt of addSectionBySample, which copies the
            // selected section's parameters.
            ui.answerText(alias + "_COPY");
            manager->addSectionBySample();
        },
        mrOk);
    form.runAliasAdmin();
    EXPECT_TRUE(registry.exists(alias + "_COPY"));
    EXPECT_EQ(registry.params(alias + "_COPY"), registry.params(alias));
    // The copy is removed and the registry saved again, so later tests do not find it in the
    // shared file.
    registry.remove(alias + "_COPY");
    registry.save();
}

} // namespace

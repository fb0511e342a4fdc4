/*
 * Tests for the provider connection editor and for the editors a connection list opens, driven
 * through the widgets themselves. RegistryScope fills the process-wide provider registry for one
 * test and empties it on exit, and items() reads a combo box's entries. onNextModal passes the
 * next modal dialog to a lambda together with the result it should end with. ScriptedUiService
 * under UiServiceScope records shown messages and supplies answers. The tests cover loading and
 * building the "ProgID=...; ServerName=...; Remote=..." string, searching providers by the list's
 * criteria when the combo drops down, and writing edits back to the list or string only on OK.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "data/connection_list.h"
#include "data/ui/connection_editors.h"
#include "data/ui/connection_string_dialog.h"
#include "data/ui/provider_connection_editor.h"
#include "data/ui/provider_criteria_editor.h"
#include "foundation/system_utils.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/text_editor.h"
#include "platform/provider/provider_registry.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// Holds three ids: two contain "Provider" and one contains "Thing", so the default criterion and
// the "thing" criterion each match a different, known set.
struct RegistryScope
{
    RegistryScope()
    {
        for (const char* id : {"Vesk.Provider.Stock", "Vesk.Provider.Sales", "Other.Thing"})
            TProviderRegistry::instance().registerProvider(QString::fromLatin1(id), {});
    }
    // clear() empties the whole registry, not only these ids, so later tests start with no
    // providers.
    ~RegistryScope() { TProviderRegistry::instance().clear(); }
};

// Entries come back in the box's own order, so comparisons check order as well as contents.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST(ProviderConnectionEditor, LoadsAndBuildsTheParameterString)
{
    TQnConnectionList list;
    TfrmProviderConnectionEditor form(&list);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Подключение к провайдеру"));
    EXPECT_EQ(form.progIdBox()->maxVisibleItems(), 30);
    // A new form has Remote unticked, and the computer field stays disabled until Remote is
    // ticked.
    EXPECT_FALSE(form.computerEdit()->isEnabled());

    // All three pairs are applied: ProgID goes to the combo text, ServerName to the computer
    // field, and Remote=True ticks the box, which in turn enables the field.
    form.LoadParams(QStringLiteral("ProgID=Vesk.P; ServerName=host1; Remote=True"));
    EXPECT_EQ(form.progIdBox()->currentText(), QStringLiteral("Vesk.P"));
    EXPECT_EQ(form.computerEdit()->text(), QStringLiteral("host1"));
    EXPECT_TRUE(form.remoteBox()->isChecked());
    EXPECT_TRUE(form.computerEdit()->isEnabled());
    // The enabled background is read first, so the check below shows that disabling the field also
    // changes its colour.
    const QColor enabledBase = form.computerEdit()->palette().color(QPalette::Base);
    form.remoteBox()->setChecked(false);
    EXPECT_FALSE(form.computerEdit()->isEnabled());
    EXPECT_NE(form.computerEdit()->palette().color(QPalette::Base), enabledBase);
    // The server name is still written while its field is disabled; only Remote follows the box,
    // written as "False".
    EXPECT_EQ(form.BuildParams(), QStringLiteral("ProgID=Vesk.P; ServerName=host1; Remote=False"));

    // Lower-case "true" leaves the box unticked; four items leave every control alone.
    TfrmProviderConnectionEditor other(&list);
    // Only the exact text "True" ticks the box.
    other.LoadParams(QStringLiteral("ProgID=Vesk.P; ServerName=; Remote=true"));
    EXPECT_FALSE(other.remoteBox()->isChecked());
    TfrmProviderConnectionEditor empty(&list);
    // Here the ProgID holds a blank; the combo stays empty and Remote=True is ignored along with
    // it.
    empty.LoadParams(QStringLiteral("ProgID=My Provider; ServerName=; Remote=True"));
    EXPECT_EQ(empty.progIdBox()->currentText(), QString());
    EXPECT_FALSE(empty.remoteBox()->isChecked());
}

TEST(ProviderConnectionEditor, DroppingDownSearchesTheProviders)
{
    // The registry is filled before the form is built and stays filled for the whole test.
    RegistryScope registry;
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnConnectionList list;
    TfrmProviderConnectionEditor form(&list);
    // The form is shown so the popup view can really become visible, which is checked further
    // down.
    form.show();
    form.progIdBox()->setEditText(QStringLiteral("typed"));
    // Showing the popup starts a search with the list's default criterion; hiding it at once
    // leaves the found entries in the box.
    form.progIdBox()->showPopup();
    form.progIdBox()->hidePopup();
    // Only the two ids matching the default criterion appear, sorted, so Sales comes before Stock.
    EXPECT_EQ(items(form.progIdBox()), (QStringList{QStringLiteral("Vesk.Provider.Sales"), QStringLiteral("Vesk.Provider.Stock")}));
    // Refilling the items keeps the text typed into the edit part.
    EXPECT_EQ(form.progIdBox()->currentText(), QStringLiteral("typed"));

    // Other criteria from the list.
    list.setFindRegValue(QStringLiteral("thing"));
    // SearchProviders returns true when it searched; "thing" finding "Other.Thing" shows the match
    // ignores case.
    ASSERT_TRUE(form.SearchProviders());
    EXPECT_EQ(items(form.progIdBox()), QStringList{QStringLiteral("Other.Thing")});

    // A remote search cannot be made from here: reported, the list stays empty.
    form.remoteBox()->setChecked(true);
    // With Remote ticked and a host other than this computer, the search is refused before the
    // popup opens.
    form.computerEdit()->setText(QStringLiteral("far-away-host"));
    form.progIdBox()->showPopup();
    EXPECT_FALSE(form.progIdBox()->view()->isVisible());
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("far-away-host")));
    // The old items are cleared even though no search ran, while the typed text survives.
    EXPECT_EQ(form.progIdBox()->count(), 0);
    EXPECT_EQ(form.progIdBox()->currentText(), QStringLiteral("typed"));
    // This computer's own name searches here.
    form.computerEdit()->setText(GetComputerNameText());
    // A computer name equal to this machine's own counts as local, so the search runs again; with
    // "thing" still set it finds one provider.
    EXPECT_TRUE(form.SearchProviders());
    EXPECT_EQ(form.progIdBox()->count(), 1);
}

TEST(ProviderConnectionEditor, CriteriaGoBackToTheListOnOk)
{
    TQnConnectionList list;
    TfrmProviderConnectionEditor form(&list);
    // The criteria dialog opens on key ProgID and value provider; the edits made here are dropped
    // because the dialog ends with Cancel.
    vesk::test::onNextModal([](QDialog* dialog) {
        auto* criteria = qobject_cast<TfrmProviderRetrievalCriteriaEditor*>(dialog);
        ASSERT_NE(criteria, nullptr);
        EXPECT_EQ(criteria->windowTitle(), QStringLiteral("Критерий поиска библиотек провайдеров"));
        EXPECT_EQ(criteria->keyEdit()->text(), QStringLiteral("ProgID"));
        EXPECT_EQ(criteria->valueEdit()->text(), QStringLiteral("provider"));
        criteria->nameEdit()->setText(QStringLiteral("Name"));
        criteria->valueEdit()->setText(QStringLiteral("vesk"));
    }, mrCancel);
    // EditCriteria shows the criteria dialog modally over the list's current criteria.
    form.EditCriteria();
    // After Cancel the list's value is still its default.
    EXPECT_EQ(list.FindRegValue(), QStringLiteral("provider"));

    vesk::test::onNextModal([](QDialog* dialog) {
        auto* criteria = qobject_cast<TfrmProviderRetrievalCriteriaEditor*>(dialog);
        ASSERT_NE(criteria, nullptr);
        criteria->nameEdit()->setText(QStringLiteral("Name"));
        criteria->valueEdit()->setText(QStringLiteral("vesk"));
    }, mrOk);
    // On OK both the name and the value are copied into the list.
    form.EditCriteria();
    EXPECT_EQ(list.FindRegName(), QStringLiteral("Name"));
    EXPECT_EQ(list.FindRegValue(), QStringLiteral("vesk"));

    // The whole editor: OK writes the built string.
    QString params = QStringLiteral("ProgID=Vesk.P; ServerName=; Remote=False");
    // Execute builds its own editor and loads params into it; when that editor ends with OK it
    // replaces params with the built string and returns true.
    vesk::test::onNextModal([](QDialog* dialog) {
        auto* editor = qobject_cast<TfrmProviderConnectionEditor*>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->progIdBox()->setEditText(QStringLiteral("Vesk.Q"));
    }, mrOk);
    EXPECT_TRUE(TfrmProviderConnectionEditor::Execute(params, &list));
    // Only the ProgID changed; the empty server name and Remote=False come back as they were
    // loaded.
    EXPECT_EQ(params, QStringLiteral("ProgID=Vesk.Q; ServerName=; Remote=False"));
}

TEST(ConnectionEditors, ScriptsAreEditedInTheTextEditor)
{
    // Installs the dialogs that EditScriptBegin and EditConnectionParams open; SetEditors({}) at
    // the end removes them so other tests see none.
    InstallConnectionEditors();
    TQnConnectionList list;
    auto d = std::make_unique<TQnConnectionDescriptor>();
    d->setAlias(QStringLiteral("A"));
    d->setKind(kConnectionADO);
    d->setBeginScript(QStringLiteral("old"));
    list.RegisterConnection(std::move(d));
    // Selecting the alias makes it the current connection that both edits act on.
    list.SelectConnection(QStringLiteral("A"));
    vesk::test::onNextModal([](QDialog* dialog) {
        auto* editor = qobject_cast<TfrmTextEditor*>(dialog);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Введите текст"));
        // The text editor opens holding the current begin script.
        EXPECT_EQ(editor->memo()->toPlainText(), QStringLiteral("old"));
        editor->memo()->setPlainText(QStringLiteral("INSERT INTO log VALUES (1)"));
    }, mrOk);
    // EditScriptBegin returns true on OK and stores the memo text as the new begin script.
    EXPECT_TRUE(list.EditScriptBegin());
    EXPECT_EQ(list.CurrentConnection()->beginScript(), QStringLiteral("INSERT INTO log VALUES (1)"));

    // A connection string is built in the connection-string dialog.
    vesk::test::onNextModal([](QDialog* dialog) {
        auto* editor = qobject_cast<TfrmConnectionString*>(dialog);
        ASSERT_NE(editor, nullptr);
        // Index 0 together with a file name builds the SQLite string checked below.
        editor->kindCombo()->setCurrentIndex(0);
        editor->fileEdit()->setText(QStringLiteral("x.db"));
    }, mrOk);
    EXPECT_TRUE(list.EditConnectionParams());
    EXPECT_EQ(list.CurrentConnection()->parameters(), QStringLiteral("Provider=SQLite;Data Source=x.db"));
    TQnConnectionList::SetEditors({});
}

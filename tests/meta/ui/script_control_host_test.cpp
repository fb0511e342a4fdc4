/*
 * Tests the script control host, which finds a control by form name and control name among open
 * windows, and the script functions SetControlColor and SetControlVisibility that act on such
 * controls. Forms builds a shown main window holding two edits with the same name at different
 * depths, so the test can check which one a lookup returns. The second test installs the host and
 * runs script text through TQnMetaScript. It reads the messages the scripted UI service collected,
 * then resets the host.
 */
#include <gtest/gtest.h>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>
#include "foundation/colour_codes.h"
#include "meta/host_script_functions.h"
#include "meta/meta_script.h"
#include "meta/ui/script_control_host.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// A main window "frmMain": a panel "pnlTop" holding an edit "edName", and a
// second edit "edName" deeper in another panel that the first one hides.
struct Forms
{
    QMainWindow main;
    QFrame* top;
    QLineEdit* name;
    QLineEdit* deeper;
    // The deeper edit is created before the panel's own edit, so the lookup case below checks that
    // nearness wins rather than creation order.
    Forms()
    {
        main.setObjectName("frmMain");
        auto* central = new QWidget(&main);
        central->setObjectName("central");
        auto* layout = new QVBoxLayout(central);
        top = new QFrame(central);
        top->setObjectName("pnlTop");
        auto* inner = new QFrame(top);
        inner->setObjectName("pnlInner");
        deeper = new QLineEdit(inner);
        deeper->setObjectName("edName");
        name = new QLineEdit(top);
        name->setObjectName("edName");
        layout->addWidget(top);
        main.setCentralWidget(central);
        // The window is shown because the lookup searches only open windows.
        main.show();
    }
};

TEST(ScriptControls, FindsControlsOfOpenWindowsByName)
{
    Forms f;
    // Names match regardless of case. An empty error text means the control was found; otherwise
    // the error names the missing form or control.
    const struct
    {
        const char* form;
        const char* control;
        QWidget* expected;
        const char* error;
    } cases[] = {
        {"frmMain", "pnlTop", f.top, ""},
        {"FRMMAIN", "edname", f.name, ""},   // a child of a panel wins over a grandchild
        {"frmX", "pnlTop", nullptr, "Не найдена форма frmX"},
        {"frmMain", "nope", nullptr, "Не найден элемент управления nope на форме frmMain"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(TQnScriptControls::FindFormControl(c.form, c.control, error), c.expected) << c.control;
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
    // Once hidden, the main window is no longer searched, so even valid names find nothing.
    f.main.hide();
    QString error;
    EXPECT_EQ(TQnScriptControls::FindFormControl("frmMain", "pnlTop", error), nullptr);   // closed
}

TEST(ScriptControls, ScriptsColourAndHideControls)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    Forms f;
    InstallScriptControlHost();
    TQnMetaScript scripts;
    // Reuses one script named S by replacing its text, and returns only this run's messages, since
    // ui is cleared first.
    auto run = [&](const QString& text) {
        ui.clear();
        if (TScript* s = scripts.FindScript("S"))
            s->Text = text;
        else
            scripts.AddScript("S")->Text = text;
        scripts.RunScript("S");
        return ui.messages();
    };
    // SetControlColor finds pnlTop from its name alone. Visibility 0 hides only the edName that is
    // a direct child of pnlTop.
    EXPECT_TRUE(run("SetControlColor('pnlTop', clRed); SetControlVisibility('frmMain', 'edName', 0);").isEmpty());
    EXPECT_EQ(f.top->palette().color(QPalette::Window), QColor(Qt::red));
    // The Window colour is painted only when the panel fills its background, so both must be set.
    EXPECT_TRUE(f.top->autoFillBackground());
    EXPECT_TRUE(f.name->isHidden());
    EXPECT_FALSE(f.deeper->isHidden());
    run("SetControlVisibility('frmMain', 'edName', 1);");
    EXPECT_FALSE(f.name->isHidden());
    // A control or form not found ends the run with one message that says so.
    const QStringList colour = run("SetControlColor('nope', clRed);");
    ASSERT_EQ(colour.size(), 1);
    EXPECT_TRUE(colour.first().contains("Не найден элемент управления nope")) << qPrintable(colour.first());
    const QStringList visibility = run("SetControlVisibility('frmX', 'pnlTop', 0);");
    ASSERT_EQ(visibility.size(), 1);
    EXPECT_TRUE(visibility.first().contains("Не найдена форма frmX")) << qPrintable(visibility.first());
    // Installs an empty host before f is destroyed, so no later script reaches these windows.
    SetScriptControlHost({});
}

} // namespace

#pragma once
// A test of the program's main window: a private per-user folder, a plain
// command line, the program's pictures beside the test program and a
// user-interface service that records what the program says; the main form
// and the document window it opened.
#include "foundation/command_line.h"
#include "foundation/log_manager.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/handwritten_document.h"
#include "support/test_support.h"
#include "viewer/designer_tree.h"
#include "viewer/layout_page_control.h"
#include "viewer/main_form.h"
#include "viewer/program_hooks.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

class MainWindowTest : public ::testing::Test
{
protected:
    // service: the recording service the test needs, when not the plain one.
    explicit MainWindowTest(std::unique_ptr<ScriptedUiService> service = std::make_unique<ScriptedUiService>())
        : ownedUi(std::move(service))
    {
    }

    void SetUp() override
    {
        qApp->setQuitOnLastWindowClosed(false);
        TQnVeskFile::setAppDataFolder(tmp.filePath("appdata"));
        TQnCommandLine::setProcessCommandLine("veskviewer");
        placeBesideProgram(QStringLiteral(VESK_BITMAP_BIN));
    }
    void TearDown() override
    {
        form.reset();
        TQnCommandLine::resetProcessCommandLine();
        TQnVeskFile::setAppDataFolder(QString());
    }

    enum class Hooks { None, Program };
    // A new main form over the test's "program" folder, not shown yet; with
    // Hooks::Program the record and filter windows come as the program
    // installs them.
    void createForm(Hooks hooks)
    {
        form = std::make_unique<TfrmMain>();
        form->setProgramDir(tmp.filePath("program"));
        if (hooks == Hooks::Program)
            InstallProgramHooks([this]() -> QWidget* { return form.get(); });
    }

    enum class Shown { Maximized, AsOpened };
    // The form shown with the document open: window.
    void openDocument(const QString& path, Shown shown = Shown::Maximized)
    {
        form->show();
        window = form->OpenFile(path);
        ASSERT_NE(window, nullptr) << qPrintable(path);
        if (shown == Shown::Maximized)
            form->mdiArea()->subWindowList().at(0)->showMaximized();
    }

    // The page of that caption shown, as its tab shows it, once the work its
    // showing posts is done.
    void showPage(const QString& caption)
    {
        TQnLayoutPageControl* pages = window->PageControl();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == caption)
                pages->setCurrentIndex(i);
        QTest::qWait(50);
        EXPECT_EQ(pages->tabText(pages->currentIndex()).toStdString(), caption.toStdString());
    }
    void showPage(const char* caption) { showPage(QString::fromUtf8(caption)); }

    // Designer mode switched on in the document window, as its button does.
    void designerMode()
    {
        window->FindAction(QStringLiteral("actEditMode"))->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(window->EditMode());
    }
    // The designer tree's node selected and the window's action run on it.
    void runOnNode(TQnDesignerNode* node, const char* action)
    {
        ASSERT_NE(node, nullptr);
        window->DesignerTree()->SelectNode(node);
        window->FindAction(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
    }
    // The texts the input boxes shown opened with, in order.
    QStringList inputProposals() const
    {
        QStringList texts;
        for (const auto& shown : ui.shown())
            if (shown.kind == ScriptedUiService::Kind::Input)
                texts << shown.proposal;
        return texts;
    }

    // A copy of the built demo in the test's folder, opened in a new form.
    void openDemo(Hooks hooks = Hooks::None)
    {
        ASSERT_TRUE(copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        createForm(hooks);
        ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk")));
    }

    // The hand-written document of tests/fixtures/<fixture> with its database
    // in the test's folder, opened in a new form of the program.
    void openHandwritten(const char* fixture)
    {
        const QString name = QString::fromUtf8(fixture);
        ASSERT_NO_FATAL_FAILURE(makeHandwrittenFixture(name, QDir(tmp.path())));
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath(name + QStringLiteral(".vesk"))));
    }

    // The form made the active window, as the user's click makes it.
    void activateForm()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // The document opened in a new form with the program's record windows,
    // the form active as the user's click makes it.
    void openActive(const QString& path)
    {
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(path));
        ASSERT_NO_FATAL_FAILURE(activateForm());
    }

    // The day's log of the main form as written so far.
    QString loggedText() const
    {
        form->logManager()->Flush();
        return fromCp1251(readBytes(form->logManager()->fileName()));
    }

    QTemporaryDir tmp;

private:
    std::unique_ptr<ScriptedUiService> ownedUi;

protected:
    ScriptedUiService& ui = *ownedUi;
    UiServiceScope scope{ui};
    std::unique_ptr<TfrmMain> form;
    TVeskViewForm* window = nullptr;
};

} // namespace vesk::test

/*
 * Checks that a key combination pressed in an editor runs the command of the innermost
 * TQnContainer scope that holds it, and falls back to the window's own actions when no scope has
 * it or the scope's command is disabled. KeyWindow builds the window, an outer and an inner
 * container, and one editor at each level, and records every command run in ran. Each test focuses
 * an editor, presses a key with QTest and compares ran. A dialog parented to a container is also
 * checked to lie outside that container's scope.
 */
#include "foundation/ui/container.h"
#include "foundation/ui/shortcut_scope.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with its own Ctrl+S and Ctrl+O; a container inside with Ctrl+S, and
// in it a second container with Ctrl+S and Ctrl+E; an editor in each.
struct KeyWindow
{
    QWidget window;
    // Labels of the commands that ran, in order; cleared before each press so that one press must
    // add exactly one entry.
    QStringList ran;
    QLineEdit* outside;
    QLineEdit* inOuter;
    QLineEdit* inInner;
    TQnContainer* outer;
    TQnContainer* inner;

    KeyWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        for (const char* key : {"Ctrl+S", "Ctrl+O"}) {
            auto* action = new QAction(&window);
            action->setShortcut(QKeySequence(QString::fromLatin1(key)));
            // The lambdas capture this, so a KeyWindow must stay where it was built; the tests
            // keep it on the stack and never copy it.
            QObject::connect(action, &QAction::triggered, [this, key] { ran << QStringLiteral("окно ") + key; });
            window.addAction(action);
        }
        outside = new QLineEdit(&window);
        layout->addWidget(outside);
        outer = new TQnContainer(&window);
        layout->addWidget(outer);
        outer->addButton(QStringLiteral(" Ctrl+S | Внешняя | NONE | |"), [this](QObject*) { ran << "внешняя"; });
        outer->buildButtons();
        // Children made after the container are in its scope too.
        inOuter = new QLineEdit(outer);
        outer->clientLayout()->addWidget(inOuter);
        inner = new TQnContainer(outer);
        outer->clientLayout()->addWidget(inner);
        inner->addButton(QStringLiteral(" Ctrl+S | Внутренняя | NONE | |"), [this](QObject*) { ran << "внутренняя S"; });
        inner->addButton(QStringLiteral(" Ctrl+E | Экспорт | NONE | |"), [this](QObject*) { ran << "внутренняя E"; });
        inner->buildButtons();
        inInner = new QLineEdit(inner);
        inner->clientLayout()->addWidget(inInner);
        window.show();
        window.activateWindow();
    }
};

TEST(ShortcutScope, AKeyRunsTheCommandOfTheInnermostScopeThatHasIt)
{
    KeyWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    const struct
    {
        // A pointer to a KeyWindow member lets the table name which editor takes focus; w.*c.focus
        // picks that editor from this window.
        QLineEdit* KeyWindow::*focus;
        Qt::Key key;
        const char* ran;
    } cases[] = {
        {&KeyWindow::outside, Qt::Key_S, "окно Ctrl+S"},
        {&KeyWindow::inOuter, Qt::Key_S, "внешняя"},
        {&KeyWindow::inInner, Qt::Key_S, "внутренняя S"},
        {&KeyWindow::inInner, Qt::Key_E, "внутренняя E"},
        {&KeyWindow::inInner, Qt::Key_O, "окно Ctrl+O"},   // no scope has it
    };
    for (const auto& c : cases) {
        w.ran.clear();
        QLineEdit* focus = w.*c.focus;
        focus->setFocus();
        QTest::keyClick(focus, c.key, Qt::ControlModifier);
        // Exactly one entry: a key handled by an inner scope must not also run the outer
        // container's or the window's action for the same key.
        EXPECT_EQ(w.ran, QStringList{QString::fromUtf8(c.ran)}) << c.ran;
        EXPECT_TRUE(focus->text().isEmpty()) << "the editor never saw the key";
    }
    // actionFor looks only at its own scope: inner has Ctrl+E, while outer answers nullptr even
    // though its child inner holds it.
    EXPECT_EQ(TQnShortcutScope::of(w.inner)->actionFor(QKeyCombination(Qt::CTRL, Qt::Key_E))->text(), "Экспорт");
    EXPECT_EQ(TQnShortcutScope::of(w.outer)->actionFor(QKeyCombination(Qt::CTRL, Qt::Key_E)), nullptr);
}

TEST(ShortcutScope, ADisabledCommandLeavesItsKeyToTheWindowAndADialogOfTheContainerIsOutsideTheScope)
{
    KeyWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    // With the outer command disabled, Ctrl+S from inOuter reaches the window's action instead of
    // running nothing.
    TQnShortcutScope::of(w.outer)->actionFor(QKeyCombination(Qt::CTRL, Qt::Key_S))->setEnabled(false);
    w.inOuter->setFocus();
    QTest::keyClick(w.inOuter, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w.ran, QStringList{"окно Ctrl+S"});
    w.ran.clear();

    // The dialog is a child of outer but a separate window; Ctrl+E in its editor must not run
    // inner's Ctrl+E command, and the window has no Ctrl+E, so ran stays empty.
    QDialog dialog(w.outer);
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    w.ran.clear();
    QTest::keyClick(edit, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(w.ran.isEmpty()) << qPrintable(w.ran.join(','));
}

} // namespace

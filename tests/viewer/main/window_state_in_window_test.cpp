// A document's window comes back as it was saved: minimised in the work area
// (listed in «Окна», restored and closed there as any other), maximised, or
// as a plain window.
#include "main_window_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "support/shop_document.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vesk::test::MainWindowTest;

class WindowStateInWindow : public MainWindowTest
{
protected:
    QMdiSubWindow* frame() const
    {
        for (QMdiSubWindow* sub : form->mdiArea()->subWindowList())
            if (sub->widget() == window)
                return sub;
        return nullptr;
    }

    // The items of «Окна» that name documents, as the menu shows them.
    QStringList listedWindows() const
    {
        emit form->windowsMenu()->aboutToShow();
        QStringList items;
        for (QAction* a : form->windowsMenu()->actions())
            if (a->text().startsWith(QLatin1Char('&')))
                items << a->text();
        return items;
    }

    // The WINDOW_STATE line of the archive's settings.ini.
    QByteArray savedState(const QString& path) const
    {
        const QByteArray settings = vesk::test::zipEntries(path).value(QStringLiteral("settings.ini"));
        const qsizetype at = settings.indexOf("WINDOW_STATE=");
        return at < 0 ? QByteArray() : settings.mid(at, settings.indexOf('\r', at) - at);
    }
};

// «Свернуть все окна», the program closed with «Да» to the save: the
// document opens again minimised in the work area, as the only document the
// main window has; «Окна» lists it, «Сохранить как...» acts on it, a second
// open of it brings it up instead of opening it twice, and restored and
// closed it says so in the log. Maximised it comes back maximised, and a
// plain window as a plain window.
TEST_F(WindowStateInWindow, ADocumentComesBackInTheStateItWasSavedIn)
{
    ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
    const QString path = tmp.filePath("demo.vesk");
    const struct
    {
        const char* how;
        Qt::WindowState state;
        const char* stored;
    } cases[] = {
        {"minimised", Qt::WindowMinimized, "WINDOW_STATE=1"},
        {"maximised", Qt::WindowMaximized, "WINDOW_STATE=2"},
        {"plain", Qt::WindowNoState, "WINDOW_STATE=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(path, Shown::AsOpened));
        // As the user leaves it: through «Окна» for the minimised one.
        if (c.state == Qt::WindowMinimized)
            form->command(QStringLiteral("actMinimizeAllWindows"))->trigger();
        else if (c.state == Qt::WindowMaximized)
            frame()->showMaximized();
        else
            frame()->showNormal();
        QTest::qWait(20);
        if (!window->Modified())
            window->SetModified();
        ui.clear();
        ui.answer(mrYes);
        ASSERT_TRUE(form->close());
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(savedState(path).toStdString(), c.stored);
        form.reset();
        window = nullptr;

        createForm(Hooks::Program);
        form->show();
        window = form->OpenFile(path);
        ASSERT_NE(window, nullptr);
        QTest::qWait(20);
        ASSERT_EQ(form->documents(), QList<TVeskViewForm*>{window});
        ASSERT_NE(frame(), nullptr);
        EXPECT_EQ(frame()->isMinimized(), c.state == Qt::WindowMinimized);
        EXPECT_EQ(frame()->isMaximized(), c.state == Qt::WindowMaximized);
        EXPECT_TRUE(frame()->isVisible());
        EXPECT_EQ(window->isVisible(), c.state != Qt::WindowMinimized);
        EXPECT_EQ(form->activeDocument(), window);
        EXPECT_EQ(listedWindows(), QStringList{QStringLiteral("&1 ") + path});
        EXPECT_TRUE(form->command(QStringLiteral("actSaveAs"))->isEnabled());
        EXPECT_FALSE(window->Modified());
        if (c.state == Qt::WindowMinimized)
            vesk::test::saveScreenshot(form.get(), QStringLiteral("window_state_minimised_reopened"));
        EXPECT_THROW(form->OpenFile(path), EQnError);
        EXPECT_EQ(form->documents().size(), 1);

        // Restored, it shows its pages; closed, it goes as any document does.
        frame()->showNormal();
        QTest::qWait(20);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->PageControl()->isVisible());
        ui.clear();
        if (window->Modified())
            ui.answer(mrNo);
        const qsizetype closed = loggedText().count(QStringLiteral("Закрытие файла"));
        ASSERT_TRUE(frame()->close());
        QTest::qWait(20);
        EXPECT_TRUE(form->documents().isEmpty());
        EXPECT_EQ(loggedText().count(QStringLiteral("Закрытие файла")), closed + 1) << qPrintable(loggedText());
        form.reset();
        window = nullptr;
    }
}

} // namespace

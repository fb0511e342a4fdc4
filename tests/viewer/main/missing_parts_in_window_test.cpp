// A link whose sources the document does not hold is told as the document
// opens, once: in one message and in the log, each source it misses with
// the link's name; designer mode and other pages say nothing more of it.
#include "main_window_fixture.h"

#include "support/demo_without_source.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using MissingPartsInWindow = vesk::test::MainWindowTest;

TEST_F(MissingPartsInWindow, ALinkWithoutItsSourcesIsToldOnceAsTheDocumentOpens)
{
    using vesk::test::TLostLink;
    for (const TLostLink how : {TLostLink::Utf8, TLostLink::UnknownMaster}) {
        SCOPED_TRACE(int(how));
        const QDir folder(tmp.filePath(QStringLiteral("case%1").arg(int(how))));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), folder.path()));
        const QString path = folder.filePath(QStringLiteral("demo.vesk"));
        ASSERT_NO_FATAL_FAILURE(vesk::test::loseDemoLink(path, how));

        ui.clear();
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(path));
        const QStringList lines = vesk::test::lostLinkLines(how);
        ASSERT_EQ(ui.shown().size(), 1) << qPrintable(ui.messages().join('\n'));
        EXPECT_EQ(ui.shown().first().type, TMsgDlgType::mtWarning);
        EXPECT_EQ(ui.messages().join('\n').toStdString(), lines.join('\n').toStdString());
        for (const QString& line : lines)
            EXPECT_EQ(loggedText().count(line), 1) << qPrintable(line + QStringLiteral("\nlog:\n") + loggedText());

        // Said once: designer mode on and off and the other pages add nothing.
        ui.clear();
        QAction* designer = form->command(QStringLiteral("actEditMode"));
        designer->trigger();
        ASSERT_TRUE(window->EditMode());
        designer->trigger();
        ASSERT_FALSE(window->EditMode());
        for (int page = 1; page < window->PageControl()->count(); ++page) {
            window->PageControl()->setCurrentIndex(page);
            QTest::qWait(20);
        }
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
        for (const QString& line : lines)
            EXPECT_EQ(loggedText().count(line), 1) << qPrintable(line);
        form.reset();
        window = nullptr;
    }
}

} // namespace

// A protected document in the program's main window: what the user may and
// may not do under each access mode, as the window shows it.
#include "main_window_fixture.h"

#include "viewer/md5.h"
#include "support/shop_document.h"
#include "viewer/doc_grid.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AccessModeInWindow : public vesk::test::MainWindowTest
{
protected:
    // The shop document saved under mode, guarded by the password "тайна".
    void openProtected(int mode)
    {
        docPath = tmp.filePath("shop.vesk");
        vesk::test::makeShopDocument(docPath);
        {
            TVeskViewForm w;
            w.OpenFile(docPath);
            w.VeskFile().setAccessMode(mode);
            w.VeskFile().setAccessPassword(MD5String(QStringLiteral("тайна")));
            w.SaveFile();
        }
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        ASSERT_EQ(window->VeskFile().accessMode(), mode);
        ui.clear();
    }

    // A column of the first grid dragged to the front, as the user does.
    void moveAColumn()
    {
        auto* grid = qobject_cast<TQnDBGrid*>(window->ContainerList().Items(0));
        ASSERT_NE(grid, nullptr);
        grid->DBGrid()->horizontalHeader()->moveSection(1, 0);
        QTest::qWait(20);
    }

    QString docPath;
};

// "Метаданные": the designer's commands are refused in the window (the menu
// item and the button are off, and triggering them leaves designer mode off)
// until "Режим доступа" is given the access password; what the user does
// with the view still marks the document.
TEST_F(AccessModeInWindow, UnderMetadataTheDesignerIsRefusedTillThePasswordIsGiven)
{
    ASSERT_NO_FATAL_FAILURE(openProtected(1));
    QAction* designer = form->command(QStringLiteral("miEditMode"));
    ASSERT_NE(designer, nullptr);
    EXPECT_FALSE(designer->isEnabled());
    designer->trigger();
    EXPECT_FALSE(window->EditMode());

    // A wrong password, then Cancel: the mode stays, so does the refusal.
    ui.answerText(QStringLiteral("тайн"));
    ui.answerCancel();
    form->command(QStringLiteral("miChangeSecurityMode"))->trigger();
    EXPECT_TRUE(ui.messages().contains(QStringLiteral("Пароль неверный"))) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(window->VeskFile().accessMode(), 1);
    EXPECT_FALSE(designer->isEnabled());

    moveAColumn();
    EXPECT_TRUE(window->Modified());
}

// "Весь файл": nothing the user does marks the document, "Сохранить" stays
// off and closing asks nothing and leaves the file as it was.
TEST_F(AccessModeInWindow, UnderWholeFileNothingMarksTheDocumentAndClosingAsksNothing)
{
    ASSERT_NO_FATAL_FAILURE(openProtected(2));
    EXPECT_FALSE(form->command(QStringLiteral("miEditMode"))->isEnabled());
    QFile file(docPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    moveAColumn();
    EXPECT_FALSE(window->Modified());
    EXPECT_FALSE(form->command(QStringLiteral("actSave"))->isEnabled());
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace

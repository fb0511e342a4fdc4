// The clinic's connection in the program's main window: a connection checked
// in the designer opens the file its document names beside it, a check that
// fails says why, and a clinic saved into a folder without its database says
// so once, and in each grid where its rows would be.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "data/connection_list.h"
#include "data/ui/connection_editor.h"
#include "data/ui/connections_form.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "support/test_support.h"
#include "viewer/designer_tree.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using Tree = TQnDesignerTree;

QString shownNotice(TQnContainer* container)
{
    QLabel* label = container->noticeLabel();
    if (!label || !label->isVisibleTo(container))
        return QStringLiteral("<no notice>");
    return label->text();
}

class ConnectionRoad : public vesk::test::MainWindowTest
{
protected:
    void designerMode()
    {
        window->FindAction(QStringLiteral("actEditMode"))->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(window->EditMode());
    }
    void runOnNode(TQnDesignerNode* node, const char* action)
    {
        ASSERT_NE(node, nullptr);
        window->DesignerTree()->SelectNode(node);
        window->FindAction(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
    }
    // The message a missing database file gives, for a file of the test's folder.
    QString missingFile(const char* path) const
    {
        return QStringLiteral("Не удалось подключиться к базе данных: файл %1 не найден")
            .arg(QDir::toNativeSeparators(tmp.filePath(QString::fromUtf8(path))));
    }
};

// A new connection over the document's folder: «Проверить» opens the file
// beside the document, and a file that is not there is named.
TEST_F(ConnectionRoad, ANewConnectionIsCheckedInTheDocumentsFolder)
{
    ASSERT_NO_FATAL_FAILURE(openHandwritten("clinic"));
    ASSERT_NO_FATAL_FAILURE(designerMode());
    ui.clear();
    QStringList said;
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* editor = qobject_cast<TfrmConnectionEditor*>(d);
            ASSERT_NE(editor, nullptr);
            editor->chooseKind(1);
            editor->aliasBox()->setEditText(QStringLiteral("BAKERY"));
            for (const char* file : {"clinic.sqlite", "bakery.sqlite"}) {
                editor->parametersEdit()->setText(QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]")
                                                  + QString::fromUtf8(file));
                editor->testButton()->click();
                said << ui.lastMessage();
            }
            vesk::test::saveScreenshot(editor, QStringLiteral("connection_check_in_document_folder"));
        },
        QDialog::Rejected);
    runOnNode(window->DesignerTree()->Root(Tree::rtConnections), "actAddInnerNode");
    EXPECT_EQ(said, (QStringList{QStringLiteral("Подключение успешно"),
                                 QStringLiteral("Подключение неудачно:\n") + missingFile("bakery.sqlite")}));
    EXPECT_EQ(window->ConnectionList().FindConnection(QStringLiteral("BAKERY")), nullptr);

    // The list of connections checks its copy of the document's connection the same way.
    ui.clear();
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* list = qobject_cast<TfrmConnections*>(d);
            ASSERT_NE(list, nullptr);
            list->grid()->setCurrentIndex(list->grid()->model()->index(0, 1));
            list->testConnection();
        },
        QDialog::Rejected);
    runOnNode(window->DesignerTree()->Root(Tree::rtConnections), "actEditNode");
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Подключение успешно")});
}

// Saved into another folder, the clinic finds no database there: the
// connection's failure is told once, and each grid says why it is empty.
TEST_F(ConnectionRoad, AClinicSavedWithoutItsDatabaseSaysSoOnce)
{
    ASSERT_NO_FATAL_FAILURE(openHandwritten("clinic"));
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("elsewhere")));
    const QString moved = tmp.filePath(QStringLiteral("elsewhere/clinic.vesk"));
    window->SaveFileAs(moved);
    form->mdiArea()->closeAllSubWindows();
    QTest::qWait(20);
    ui.clear();

    ASSERT_NO_FATAL_FAILURE(openDocument(moved));
    const QString missing = missingFile("elsewhere/clinic.sqlite");
    EXPECT_EQ(ui.messages(), QStringList{missing});
    TQnExtDBGrid* month = vesk::test::gridOfSource(window, "Приёмы месяца");
    ASSERT_NE(month, nullptr);
    EXPECT_TRUE(!month->dataSet() || !month->dataSet()->active());
    EXPECT_EQ(shownNotice(month), QStringLiteral("Нет подключения к базе данных CLINIC: ") + missing);
    // The closed visits live in the document's own virtual database: they show.
    TQnExtDBGrid* closed = vesk::test::gridOfSource(window, "Закрытые приёмы");
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(closed->dataSet() && closed->dataSet()->active());
    EXPECT_EQ(closed->dataSet()->recordCount(), 2);
    EXPECT_EQ(shownNotice(closed), QStringLiteral("<no notice>"));
    vesk::test::saveScreenshot(form.get(), QStringLiteral("clinic_without_database"));
}

} // namespace

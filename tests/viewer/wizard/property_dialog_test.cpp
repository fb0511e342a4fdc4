#include "viewer/document_properties.h"
#include "support/document_test.h"
#include "viewer/property_form.h"

#include "foundation/command_line.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/modal_driver.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PropertyForm, RowsInOrderAndOnlyAuthorAndCopyrightEditable)
{
    TfrmProperty dialog;
    TDocumentPropertyValues values;
    values.author = QStringLiteral("Иванов");
    values.copyright = QStringLiteral("(c) Кварта");
    // Shown as "2,2": the expected text uses a comma as the decimal separator.
    values.version = 2.2;
    values.generator = QStringLiteral("VeskViewer 2.3.0");
    values.dateModify = 45000;       // 15 March 2023
    // A fraction of a day: 0.5 is noon and 1/86400 one second, so the row reads 12:00:01.
    values.timeModify = 0.5 + 1.0 / 86400;
    values.description = QStringLiteral("Продажи\nпо городам");
    dialog.setValues(values);

    QTableWidget* grid = dialog.grdProperties();
    // ASSERT rather than EXPECT, because the loop below reads six rows.
    ASSERT_EQ(grid->rowCount(), 6);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Наименование");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Значение");
    const struct
    {
        const char* name;
        const char* value;
        bool editable;
    } rows[] = {
        {"Автор", "Иванов", true},
        {"Copyright", "(c) Кварта", true},
        {"Версия файла", "2,2", false},
        {"Программа создатель", "VeskViewer 2.3.0", false},
        {"Дата модификации", "15.03.2023", false},
        {"Время модификации", "12:00:01", false},
    };
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(grid->item(row, 0)->text(), QString::fromUtf8(rows[row].name));
        EXPECT_EQ(grid->item(row, 1)->text(), QString::fromUtf8(rows[row].value)) << rows[row].name;
        EXPECT_FALSE(grid->item(row, 0)->flags() & Qt::ItemIsEditable) << rows[row].name;
        EXPECT_EQ(bool(grid->item(row, 1)->flags() & Qt::ItemIsEditable), rows[row].editable) << rows[row].name;
    }
    EXPECT_EQ(dialog.description(), "Продажи\nпо городам");
    dialog.show();
    EXPECT_TRUE(vesk::test::saveScreenshot(&dialog, QStringLiteral("properties")));
}

using DocumentProperties = vesk::test::DocumentTest;

// The user types into the author cell and the memo; OK writes author,
// copyright and description back and marks the document modified, Cancel
// leaves everything alone.
TEST_F(DocumentProperties, OkWritesBackCancelLeavesAlone)
{
    // Each case is the button pressed and whether the document should change.
    const struct
    {
        int result;
        bool written;
    } cases[] = {{QDialog::Accepted, true}, {QDialog::Rejected, false}};
    for (const auto& c : cases) {
        TVeskViewForm w;
        TQnVeskFile& file = w.VeskFile();
        file.setAuthor(QStringLiteral("Петров"));
        file.setCopyright(QStringLiteral("old"));
        file.setDescription(QStringLiteral("было"));
        file.setGenerator(QStringLiteral("gen"));
        ASSERT_FALSE(w.Modified());
        // The handler runs on the next modal dialog, which is the one EditDocumentProperties
        // opens.
        vesk::test::onNextModal(
            [&](QDialog* dialog) {
                auto* form = qobject_cast<TfrmProperty*>(dialog);
                ASSERT_NE(form, nullptr);
                EXPECT_EQ(form->windowTitle(), "Свойства");
                EXPECT_EQ(form->author(), "Петров");
                EXPECT_EQ(form->valueText(TfrmProperty::rowGenerator), "gen");
                QTableWidget* grid = form->grdProperties();
                // A read-only row opens no editor.
                grid->setCurrentCell(TfrmProperty::rowVersion, 1);
                grid->editItem(grid->item(TfrmProperty::rowVersion, 1));
                // A read-only row opens no editor, so no line edit appears in the grid.
                EXPECT_EQ(grid->findChild<QLineEdit*>(), nullptr);
                grid->item(TfrmProperty::rowCopyright, 1)->setText(QStringLiteral("(c) 2026"));
                // The author cell is still being edited when the dialog closes.
                grid->setCurrentCell(TfrmProperty::rowAuthor, 1);
                // The author is left in an open editor, so OK must commit the pending edit for
                // Сидоров to be written.
                grid->editItem(grid->item(TfrmProperty::rowAuthor, 1));
                auto* editor = grid->findChild<QLineEdit*>();
                ASSERT_NE(editor, nullptr);
                editor->setText(QStringLiteral("Сидоров"));
                form->mmDescription()->setPlainText(QStringLiteral("стало"));
                if (c.result == QDialog::Accepted)
                    form->comPanel()->btnOk()->click();
                else
                    form->comPanel()->btnCancel()->click();
            },
            QDialog::Rejected);
        // True only when the dialog was accepted.
        EXPECT_EQ(EditDocumentProperties(w), c.written);
        EXPECT_EQ(file.author(), c.written ? "Сидоров" : "Петров");
        EXPECT_EQ(file.copyright(), c.written ? "(c) 2026" : "old");
        EXPECT_EQ(file.description(), c.written ? "стало" : "было");
        // The generator row is read-only, so its value survives either way.
        EXPECT_EQ(file.generator(), "gen");
        // Only an accepted dialog marks the document modified.
        EXPECT_EQ(w.Modified(), c.written);
    }
}

} // namespace

/*
 * Checks that once InstallDocGridDialogs has run, the grid's record-edit command opens a
 * TQnDBEditWindow over the grid's source. The test clears both grid factories at the end so later
 * tests start without them.
 */
#include "viewer/doc_grid_dialogs.h"

#include "document_double.h"
#include "foundation/ui/modal_driver.h"
#include "meta/ui/record_edit_dialog.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/doc_grid.h"

#include <gtest/gtest.h>

using vesk::test::DocumentDouble;

// The grid's record command opens the real record dialog over its source.
TEST(DocGridDialogs, RecordCommandsOpenTheRecordDialog)
{
    InstallDocGridDialogs();
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    DocumentDouble doc;
    TQnExtDBGrid grid;
    IQnExtContainer* face = GetExtContainer(&grid);
    face->SetMetaSource(doc.source(QStringLiteral("Товары")));
    face->Prepare();
    QString shown;
    // The next modal dialog has its class name recorded and is then closed as Rejected.
    vesk::test::onNextModal([&shown](QDialog* dialog) { shown = dialog->metaObject()->className(); },
                            QDialog::Rejected);
    // Any EQnError the edit raises after the rejected dialog is ignored; only the class of the
    // dialog matters here.
    try {
        grid.EditRecord(nullptr);
    } catch (const EQnError&) {
    }
    EXPECT_EQ(shown, QStringLiteral("TQnDBEditWindow"));
    TQnExtDBGrid::SetRecordDialogFactory(nullptr);
    TQnExtDBGrid::SetUserFilterFactory(nullptr);
}

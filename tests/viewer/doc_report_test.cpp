/*
 * Tests that a report container's caption, enabled buttons and enabled script list are written to
 * an ini section. The same write must also leave a template file under Reports/ named after the
 * section. Reading the section back must restore the same settings and build the same command bar
 * whether that template file still exists or has been deleted.
 */
#include "document_double.h"
#include "foundation/bill.h"
#include "foundation/button_list.h"
#include "foundation/ini_file.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/container_factory.h"
#include "viewer/doc_report.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vesk::test::DocumentDouble;

namespace {

TEST(ExtDBReport, ButtonsAndScriptListsAreReadWithOrWithoutTheTemplate)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    DocumentDouble doc;
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    const QString section = "PAGE_0_CONTAINER_0";
    // The ninth offered report line, whose command the expected captions show as "Экспорт в PDF".
    const QString pdf = TQnExtDBReport::OfferedLines().at(8);
    {
        // The written container lives only in this block; each case below reads its settings into
        // a fresh container.
        QWidget owner;
        IQnExtContainer* face = GetExtContainer(CreateExtContainer(&owner, ekReport));
        ASSERT_NE(face, nullptr);
        face->SetCaption("Счёт");
        face->GetEnabledButtons()->add(pdf);
        *face->GetEnabledScripts() = QStringList{"B"};
        TQnIniFile ini(path);
        face->WriteSettings(&ini, section);
    }
    // The template path is built from the section name with a leading underscore and the .frf
    // extension.
    const QString templatePath = dir.filePath("Reports/_PAGE_0_CONTAINER_0.frf");
    ASSERT_TRUE(QFile::exists(templatePath));

    const struct { const char* what; bool keepTemplate; } cases[] = {
        {"with its template", true},
        {"template gone", false},
    };
    // The order matters: the first case reads with the template present, and the second deletes it
    // for good.
    for (const auto& c : cases) {
        if (!c.keepTemplate)
            QFile::remove(templatePath);
        QWidget owner;
        TQnContainer* report = CreateExtContainer(&owner, ekReport);
        IQnExtContainer* face = GetExtContainer(report);
        TQnIniFile ini(path);
        face->ReadSettings(&ini, section);
        EXPECT_EQ(face->GetCaption(), "Счёт") << c.what;
        EXPECT_EQ(face->GetEnabledButtons()->lines(), QStringList{pdf}) << c.what;
        EXPECT_EQ(*face->GetEnabledScripts(), QStringList{"B"}) << c.what;
        // Forming the enabled buttons against the pictures bin yields the PDF command followed by
        // a "-" bar.
        face->SetBitmapsBin(&doc.bin);
        face->FormEnabledButtons();
        QStringList captions;
        for (int i = 0; i < report->bill().count(); ++i)
            captions << report->bill().getItem(i)->caption;
        EXPECT_EQ(captions, (QStringList{"Экспорт в PDF", "-"})) << c.what;
    }
}

} // namespace

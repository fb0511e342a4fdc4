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

TEST(ExtDBReport, ButtonsAndScriptListsAreReadOnlyWhenTheTemplateExists)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    DocumentDouble doc;
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    const QString section = "PAGE_0_CONTAINER_0";
    const QString pdf = TQnExtDBReport::OfferedLines().at(8);
    {
        QWidget owner;
        IQnExtContainer* face = GetExtContainer(CreateExtContainer(&owner, ekReport));
        ASSERT_NE(face, nullptr);
        face->SetCaption("Счёт");
        face->GetEnabledButtons()->add(pdf);
        *face->GetEnabledScripts() = QStringList{"B"};
        TQnIniFile ini(path);
        face->WriteSettings(&ini, section);
    }
    const QString templatePath = dir.filePath("Reports/_PAGE_0_CONTAINER_0.frf");
    ASSERT_TRUE(QFile::exists(templatePath));

    const struct { const char* what; bool keepTemplate; QStringList buttons; QStringList scripts; } cases[] = {
        {"with its template", true, {pdf}, {"B"}},
        {"template gone: caption only", false, {}, {}},
    };
    for (const auto& c : cases) {
        if (!c.keepTemplate)
            QFile::remove(templatePath);
        QWidget owner;
        TQnContainer* report = CreateExtContainer(&owner, ekReport);
        IQnExtContainer* face = GetExtContainer(report);
        TQnIniFile ini(path);
        face->ReadSettings(&ini, section);
        EXPECT_EQ(face->GetCaption(), "Счёт") << c.what;
        EXPECT_EQ(face->GetEnabledButtons()->lines(), c.buttons) << c.what;
        EXPECT_EQ(*face->GetEnabledScripts(), c.scripts) << c.what;
        face->SetBitmapsBin(&doc.bin);
        face->FormEnabledButtons();
        QStringList captions;
        for (int i = 0; i < report->bill().count(); ++i)
            captions << report->bill().getItem(i)->caption;
        EXPECT_EQ(captions, (c.keepTemplate ? QStringList{"Экспорт в PDF", "-"} : QStringList())) << c.what;
    }
}

} // namespace

#pragma once
#include "foundation/command_line.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/vesk_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// A test with its own per-user folder, a plain command line and the scripted
// user-interface service; docPath names a document in the test's folder.
class DocumentTest : public ::testing::Test
{
protected:
    explicit DocumentTest(const char* docName = "document.vesk") : docName(QString::fromUtf8(docName)) {}
    void SetUp() override
    {
        TQnVeskFile::setAppDataFolder(tmp.filePath(QStringLiteral("appdata")));
        TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer"));
        scope = std::make_unique<UiServiceScope>(ui);
        docPath = tmp.filePath(docName);
    }
    void TearDown() override
    {
        scope.reset();
        TQnCommandLine::resetProcessCommandLine();
        TQnVeskFile::setAppDataFolder(QString());
    }

    QString docName;
    QTemporaryDir tmp;
    ScriptedUiService ui;
    std::unique_ptr<UiServiceScope> scope;
    QString docPath;
};

} // namespace vesk::test

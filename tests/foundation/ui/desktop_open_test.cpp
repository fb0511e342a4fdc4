/*
 * Checks OpenFileWithDesktop and OpenUrlWithDesktop with the opener swapped through
 * SetDesktopOpener, so no real program starts. The stub records every URL it is handed and returns
 * the flag taken. A false return makes each open call return false and show a warning through the
 * scripted UI service.
 */
#include "foundation/ui/desktop_open.h"
#include "platform/ui/scripted_ui_service.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A file or address that no program of the desktop takes is reported to the
// user; one that is taken says nothing.
TEST(DesktopOpen, WhatNoProgramTakesIsReported)
{
    QTemporaryDir dir;
    // The file is never created; it is only turned into a URL and a message.
    const QString file = dir.filePath(QStringLiteral("Отчёт.rtf"));
    QList<QUrl> handed;
    bool taken = false;
    SetDesktopOpener([&](const QUrl& url) {
        handed << url;
        return taken;
    });
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    EXPECT_FALSE(OpenFileWithDesktop(file));
    EXPECT_FALSE(OpenUrlWithDesktop(QUrl(QStringLiteral("mailto:shop@example.org"))));
    ASSERT_EQ(ui.shown().size(), 2);
    // The message shows the path with native separators, while the opener received
    // QUrl::fromLocalFile of the same path.
    EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Не удалось открыть файл %1: не найдена программа для его просмотра")
                                      .arg(QDir::toNativeSeparators(file)));
    EXPECT_EQ(ui.shown()[0].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(ui.shown()[1].text, QStringLiteral("Не удалось открыть адрес mailto:shop@example.org: не найдена "
                                                 "программа для его просмотра"));
    EXPECT_EQ(handed, (QList<QUrl>{QUrl::fromLocalFile(file), QUrl(QStringLiteral("mailto:shop@example.org"))}));

    taken = true;
    EXPECT_TRUE(OpenFileWithDesktop(file));
    // A successful open adds no message, so the count stays at 2.
    EXPECT_EQ(ui.shown().size(), 2);
    // Resetting the opener to nullptr keeps the stub from reaching later tests.
    SetDesktopOpener(nullptr);
}

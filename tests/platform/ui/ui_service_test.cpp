/*
 * Checks the UI service implementations that need no user. ScriptedUiService answers boxes and
 * prompts from queued answers and records each one shown. UiServiceScope installs a service for
 * one scope and reinstates the previous one. BatchUiService answers by default, logs what it shows
 * and remembers an error. qtNameFilters turns pipe-separated filter text into Qt name filters.
 */
#include "platform/core/error.h"
#include "platform/ui/batch_ui_service.h"
#include "platform/ui/scripted_ui_service.h"

#include "support/ui_log_capture.h"
#include <gtest/gtest.h>

using LogCapture = vesk::test::UiLogCapture;

TEST(ScriptedUiService, ConfirmationsAnswerFromQueueAndRecordWhatWasShown)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // Answers are used in order: mrCancel goes to the first box, mrNo to the second, and the
    // queued text to the password prompt.
    ui.answer(mrCancel);
    ui.answer(mrNo);
    ui.answerText(QStringLiteral("secret"));

    // confirmOk turns the queued mrCancel into false.
    EXPECT_FALSE(uiService().confirmOk(QStringLiteral("Удалить?")));
    EXPECT_EQ(uiService().askYesNoCancel(QStringLiteral("Сохранить?")), mrNo);
    QString password = QStringLiteral("old");
    EXPECT_TRUE(uiService().inputPassword(QStringLiteral("Пароль архива"), password));
    EXPECT_EQ(password, QStringLiteral("secret"));

    // Nothing queued: a box takes its default button, a prompt is cancelled.
    EXPECT_EQ(uiService().askYesNoCancel(QStringLiteral("Ещё?")), mrYes);
    QString value = QStringLiteral("keep");
    EXPECT_FALSE(uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Введите строку"), value));
    EXPECT_EQ(value, QStringLiteral("keep"));
    // The two calls that found the queue empty are counted as unanswered.
    EXPECT_EQ(ui.unansweredCount(), 2);

    // Five are recorded: three answered calls and two unanswered ones. messages() lists only the
    // three box texts, not the prompts.
    ASSERT_EQ(ui.shown().size(), 5);
    const auto& first = ui.shown()[0];
    // Each box is recorded with the application title as its caption.
    EXPECT_EQ(first.caption, applicationTitle());
    EXPECT_EQ(first.type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(first.buttons, mbOKCancel);
    EXPECT_EQ(ui.shown()[1].buttons, mbYesNoCancel);
    EXPECT_EQ(ui.shown()[2].kind, ScriptedUiService::Kind::Password);
    EXPECT_EQ(ui.messages(), (QStringList{QStringLiteral("Удалить?"), QStringLiteral("Сохранить?"),
                                          QStringLiteral("Ещё?")}));
}

TEST(ScriptedUiService, ScopeRestoresThePreviousService)
{
    ScriptedUiService outer;
    UiServiceScope outerScope(outer);
    {
        ScriptedUiService inner;
        UiServiceScope innerScope(inner);
        // While inner is installed, uiService() reaches it; after its scope ends, the next call
        // reaches outer again.
        uiService().info(QStringLiteral("inner"));
        EXPECT_EQ(inner.messages().size(), 1);
    }
    uiService().info(QStringLiteral("outer"));
    EXPECT_EQ(outer.lastMessage(), QStringLiteral("outer"));
}

TEST(BatchUiService, LogsAnswersDefaultsAndRemembersFailure)
{
    LogCapture log;
    BatchUiService batch;
    UiServiceScope scope(batch);
    EXPECT_TRUE(uiService().confirmOk(QStringLiteral("Продолжить?")));
    // In batch mode a box returns its given default button, so mbNo gives mrNo, while confirmOk
    // gives true.
    EXPECT_EQ(uiService().messageDlg(QStringLiteral("Заменить?"), TMsgDlgType::mtConfirmation, mbYesNoCancel, mbNo),
              mrNo);
    uiService().info(QStringLiteral("Готово"));
    EXPECT_FALSE(batch.failed());
    QString value;
    // A text prompt cannot be answered in batch mode and reports cancel, so value is not set.
    EXPECT_FALSE(uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Введите строку"), value));
    uiService().error(QStringLiteral("Не удалось открыть"));
    // Only error() marks the run as failed, and exitCode then becomes 1.
    EXPECT_TRUE(batch.failed());
    EXPECT_EQ(batch.exitCode(), 1);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Не удалось открыть")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Готово")));
}

TEST(UiService, NameFiltersFromPipeForm)
{
    // The pipe form alternates descriptions and masks: masks are appended in brackets, a semicolon
    // between masks becomes a space, and a leading space on a description is trimmed.
    EXPECT_EQ(qtNameFilters(QStringLiteral("Текстовые файлы|*.txt| Все файлы|*.*")),
              (QStringList{QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("Все файлы (*.*)")}));
    EXPECT_EQ(qtNameFilters(QStringLiteral("Картинки|*.bmp;*.jpg")),
              QStringList{QStringLiteral("Картинки (*.bmp *.jpg)")});
    // A description that lists its masks already is not given them twice.
    const struct
    {
        const char* filter;
        const char* shown;
    } described[] = {
        {"HTML (*.htm)|*.htm", "HTML (*.htm)"},
        {"Excel (*.xls) | *.xls", "Excel (*.xls)"},
        {"Картинки (*.bmp; *.jpg)|*.bmp;*.jpg", "Картинки (*.bmp; *.jpg)"},
        {"Текст (с разделителями)|*.txt", "Текст (с разделителями) (*.txt)"},
        {"Word (*.doc)|*.rtf", "Word (*.doc) (*.rtf)"},
    };
    for (const auto& d : described)
        EXPECT_EQ(qtNameFilters(QString::fromUtf8(d.filter)), QStringList{QString::fromUtf8(d.shown)}) << d.filter;
}

// The Qt boxes, shown offscreen and answered by clicking.

#include "platform/core/error.h"
#include "platform/ui/application.h"
#include "platform/ui/batch_ui_service.h"
#include "platform/ui/key_names.h"
#include "platform/ui/qt_ui_service.h"
#include "platform/ui/scripted_ui_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct LogCapture
{
    QStringList lines;
    LogCapture()
    {
        setUiLogSink([this](const QString& line) { lines << line; });
    }
    ~LogCapture() { setUiLogSink(nullptr); }
};

} // namespace

TEST(ScriptedUiService, ConfirmationsAnswerFromQueueAndRecordWhatWasShown)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    ui.answer(mrCancel);
    ui.answer(mrNo);
    ui.answerText(QStringLiteral("secret"));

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
    EXPECT_EQ(ui.unansweredCount(), 2);

    ASSERT_EQ(ui.shown().size(), 5);
    const auto& first = ui.shown()[0];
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
    EXPECT_EQ(uiService().messageDlg(QStringLiteral("Заменить?"), TMsgDlgType::mtConfirmation, mbYesNoCancel, mbNo),
              mrNo);
    uiService().info(QStringLiteral("Готово"));
    EXPECT_FALSE(batch.failed());
    QString value;
    EXPECT_FALSE(uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Введите строку"), value));
    uiService().error(QStringLiteral("Не удалось открыть"));
    EXPECT_TRUE(batch.failed());
    EXPECT_EQ(batch.exitCode(), 1);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Не удалось открыть")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Готово")));
}

TEST(ApplicationErrors, GuardedHandlerLogsShowsAndMasksSecrets)
{
    LogCapture log;
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    EXPECT_TRUE(runGuarded([] {}));
    EXPECT_FALSE(runGuarded([] { throw EQnError(QStringLiteral("Нет связи: User ID=a;Password=xyz;PWD=q1")); }));
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("plain"); }));
    EXPECT_FALSE(runGuarded([] { throw 5; }));

    ASSERT_EQ(log.lines.size(), 3);
    EXPECT_EQ(log.lines[0], QStringLiteral("Ошибка: Нет связи: User ID=a;Password=***;PWD=***"));
    EXPECT_EQ(log.lines[1], QStringLiteral("Ошибка: plain"));
    EXPECT_EQ(log.lines[2], QStringLiteral("Ошибка: Неизвестная ошибка"));
    ASSERT_EQ(ui.shown().size(), 3);
    EXPECT_EQ(ui.shown()[0].type, TMsgDlgType::mtError);
    EXPECT_FALSE(ui.shown()[0].text.contains(QStringLiteral("xyz")));
}

TEST(KeyNames, ShortcutTextsMapToQtKeysAndBack)
{
    struct Case
    {
        const char* text;
        QKeyCombination key;
        const char* back;  // nullptr: same as text
    };
    const Case cases[] = {
        {"F3", QKeyCombination(Qt::Key_F3), nullptr},
        {"PgDn", QKeyCombination(Qt::Key_PageDown), nullptr},
        {"Ctrl+PgDn", QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown), nullptr},
        {"Ctrl+Ins", QKeyCombination(Qt::ControlModifier, Qt::Key_Insert), nullptr},
        {"Shift+F2", QKeyCombination(Qt::ShiftModifier, Qt::Key_F2), nullptr},
        {"Ctrl+Shift+S", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S), "Shift+Ctrl+S"},
        {"Ctrl+Del", QKeyCombination(Qt::ControlModifier, Qt::Key_Delete), nullptr},
        {"Esc", QKeyCombination(Qt::Key_Escape), nullptr},
        {"Return", QKeyCombination(Qt::Key_Return), "Enter"},
        {"Ctrl+Up", QKeyCombination(Qt::ControlModifier, Qt::Key_Up), nullptr},
        {" ctrl+o ", QKeyCombination(Qt::ControlModifier, Qt::Key_O), "Ctrl+O"},
        {"Alt+BkSp", QKeyCombination(Qt::AltModifier, Qt::Key_Backspace), nullptr},
        {"F11", QKeyCombination(Qt::Key_F11), nullptr},
    };
    for (const Case& c : cases) {
        const QKeySequence seq = shortCutFromText(QString::fromLatin1(c.text));
        ASSERT_EQ(seq.count(), 1) << c.text;
        EXPECT_EQ(seq[0], c.key) << c.text;
        EXPECT_EQ(shortCutToText(seq), QString::fromLatin1(c.back ? c.back : c.text)) << c.text;
    }
    EXPECT_TRUE(shortCutFromText(QString()).isEmpty());
    EXPECT_TRUE(shortCutFromText(QStringLiteral("Ctrl+Bogus")).isEmpty());
}

TEST(UiService, NameFiltersFromPipeForm)
{
    EXPECT_EQ(qtNameFilters(QStringLiteral("Текстовые файлы|*.txt| Все файлы|*.*")),
              (QStringList{QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("Все файлы (*.*)")}));
    EXPECT_EQ(qtNameFilters(QStringLiteral("Картинки|*.bmp;*.jpg")),
              QStringList{QStringLiteral("Картинки (*.bmp *.jpg)")});
}

// The Qt boxes, shown offscreen and answered by clicking.
TEST(QtUiService, ButtonsGiveThePlatformCodes)
{
    QtUiService qt;
    auto clickLater = [](const QString& caption) {
        QTimer::singleShot(0, [caption] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), applicationTitle());
            for (QAbstractButton* b : box->buttons())
                if (b->text() == caption)
                    b->click();
        });
    };
    clickLater(QStringLiteral("Нет"));
    EXPECT_EQ(qt.askYesNoCancel(QStringLiteral("Сохранить?")), mrNo);
    clickLater(QStringLiteral("Отмена"));
    EXPECT_EQ(qt.askYesNoCancel(QStringLiteral("Сохранить?")), mrCancel);
    clickLater(QStringLiteral("OK"));
    EXPECT_TRUE(qt.confirmOk(QStringLiteral("Удалить?")));
}

TEST(QtUiService, NewPasswordMismatchKeepsTheDialogOpen)
{
    ScriptedUiService scripted;  // the mismatch message goes through the installed service
    UiServiceScope scope(scripted);
    QtUiService qt;
    int step = 0;
    std::function<void()> drive = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, drive);
            return;
        }
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        if (step++ == 0) {
            edits[0]->setText(QStringLiteral("a"));
            edits[1]->setText(QStringLiteral("b"));
            dialog->reject();  // compared even on cancel: stays open, emptied
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(edits[0]->text().isEmpty());
            edits[0]->setText(QStringLiteral("new"));
            edits[1]->setText(QStringLiteral("new"));
            dialog->accept();
        }
    };
    QTimer::singleShot(0, drive);
    QString password;
    EXPECT_TRUE(qt.inputNewPassword(QStringLiteral("Пароль"), password));
    EXPECT_EQ(password, QStringLiteral("new"));
    EXPECT_EQ(scripted.lastMessage(), QStringLiteral("Пароль и его подтверждение не совпадают"));
}

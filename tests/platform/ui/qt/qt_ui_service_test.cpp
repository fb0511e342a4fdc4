/*
 * Exercises the Qt side of the user interface. It covers runGuarded's error reporting through an
 * installed scripted service, and shortcut texts mapped to Qt key combinations and back. It also
 * drives the real QtUiService message boxes, the new-password dialog and the file dialogs. A modal
 * call blocks inside its own event loop, so each of those tests first queues a QTimer callback and
 * then makes the blocking call. The callback finds QApplication::activeModalWidget(), reads or
 * fills the dialog and closes it; the test then checks the returned result and what the callback
 * recorded.
 */
#include "platform/core/error.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/qt/key_names.h"
#include "platform/ui/qt/qt_ui_service.h"
#include "platform/ui/scripted_ui_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeView>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QMessageBox>
#include <QTimer>
#include "support/ui_log_capture.h"
#include <gtest/gtest.h>

using LogCapture = vesk::test::UiLogCapture;

TEST(ApplicationErrors, GuardedHandlerLogsShowsAndMasksSecrets)
{
    // The capture collects the lines logged while it lives; the three errors logged below are read
    // back from it.
    LogCapture log;
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // runGuarded returns true when the handler throws nothing and false when it throws anything,
    // including a plain int that is no exception class.
    EXPECT_TRUE(runGuarded([] {}));
    EXPECT_FALSE(runGuarded([] { throw EQnError(QStringLiteral("Нет связи: User ID=a;Password=xyz;PWD=q1")); }));
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("plain"); }));
    EXPECT_FALSE(runGuarded([] { throw 5; }));

    ASSERT_EQ(log.lines.size(), 3);
    // The values after Password= and PWD= are replaced with ***, while User ID keeps its value.
    EXPECT_EQ(log.lines[0], QStringLiteral("Ошибка: Нет связи: User ID=a;Password=***;PWD=***"));
    EXPECT_EQ(log.lines[1], QStringLiteral("Ошибка: plain"));
    EXPECT_EQ(log.lines[2], QStringLiteral("Ошибка: Неизвестная ошибка"));
    // Each failure is also shown through the installed service, so the scripted service records
    // one message per throw, of type mtError.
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
    // Each case parses a text to one Qt key combination and writes it back. Where back is set the
    // written form differs: modifiers come out in Shift+Ctrl order, Return writes as Enter, and a
    // lower-case text with spaces comes out trimmed and capitalised.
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
        // Every text here must parse to exactly one key combination, not a multi-key sequence.
        ASSERT_EQ(seq.count(), 1) << c.text;
        EXPECT_EQ(seq[0], c.key) << c.text;
        EXPECT_EQ(shortCutToText(seq), QString::fromLatin1(c.back ? c.back : c.text)) << c.text;
    }
    // An empty text, or a text with an unknown key name, gives an empty sequence rather than a
    // partial one.
    EXPECT_TRUE(shortCutFromText(QString()).isEmpty());
    EXPECT_TRUE(shortCutFromText(QStringLiteral("Ctrl+Bogus")).isEmpty());
}

TEST(QtUiService, ButtonsGiveThePlatformCodes)
{
    QtUiService qt;
    // Clicks the button captioned caption in the next message box; a box
    // without it is closed, so a failure never leaves the test waiting.
    auto clickLater = [](const QString& caption) {
        // A zero-delay timer fires only once an event loop runs, which happens inside the loop of
        // the box that the call after clickLater opens.
        QTimer::singleShot(0, [caption] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no message box";
                return;
            }
            EXPECT_EQ(box->windowTitle(), applicationTitle());
            for (QAbstractButton* b : box->buttons())
                if (b->text() == caption) {
                    b->click();
                    return;
                }
            ADD_FAILURE() << "no button " << caption.toStdString();
            // Closing the box with Cancel when the caption is missing lets the blocking call
            // return, so the test cannot hang.
            box->done(QMessageBox::Cancel);
        });
    };
    clickLater(QStringLiteral("Нет"));
    // The button clicked decides the platform result code: Нет gives mrNo, Отмена gives mrCancel,
    // and OK makes confirmOk return true.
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
    // step counts the visits to the dialog; only the first visit fills the fields and closes it.
    int step = 0;
    int polls = 0;
    // drive is a std::function rather than a plain lambda so that it can queue itself again
    // through QTimer::singleShot while the dialog has not appeared.
    std::function<void()> drive = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // The dialog shows at once; give up after about five seconds.
            if (++polls < 500)
                QTimer::singleShot(10, drive);
            else
                ADD_FAILURE() << "the password dialog never showed";
            return;
        }
        const auto edits = dialog->findChildren<QLineEdit*>();
        if (edits.size() != 2) {
            ADD_FAILURE() << "expected two password edits, found " << edits.size();
            dialog->reject();  // both empty: they match and the dialog closes
            return;
        }
        if (step++ == 0) {
            edits[0]->setText(QStringLiteral("a"));
            edits[1]->setText(QStringLiteral("b"));
            dialog->reject();  // compared even on cancel: stays open, emptied
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(edits[0]->text().isEmpty());
            edits[0]->setText(QStringLiteral("new"));
            edits[1]->setText(QStringLiteral("new"));
            // With matching texts, accept closes the dialog, so inputNewPassword returns true and
            // hands back the accepted text.
            dialog->accept();
        }
    };
    QTimer::singleShot(0, drive);
    QString password;
    EXPECT_TRUE(qt.inputNewPassword(QStringLiteral("Пароль"), password));
    EXPECT_EQ(password, QStringLiteral("new"));
    // The mismatch warning went to the installed scripted service rather than to a Qt box, so
    // nothing had to answer it before the test continued.
    EXPECT_EQ(scripted.lastMessage(), QStringLiteral("Пароль и его подтверждение не совпадают"));
}

TEST(QtTranslations, StandardButtonsAndFileDialogsAreRussian)
{
    // The assertion stops the test when Qt's Russian translation files cannot be loaded, since
    // every text check below depends on them.
    ASSERT_TRUE(installQtTranslations()) << "Qt's Russian translations are not installed";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Сохранить"));

    // The program's own open and save dialogs: every label and button in Russian.
    QtUiService qt;
    // One pass for the open dialog and one for the save dialog, both through QtUiService with the
    // same pipe-form filter.
    for (bool save : {false, true}) {
        QStringList texts;
        // The callback reads three labels by their object names and every button of the dialog's
        // button box, then rejects, so the call returns false.
        QTimer::singleShot(0, [&texts] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog";
                return;
            }
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (auto* label = dialog->findChild<QLabel*>(QLatin1String(name)))
                    texts << label->text();
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                for (QAbstractButton* b : buttons->buttons())
                    texts << b->text();
            dialog->reject();
        });
        UiFileRequest request;
        request.filter = QStringLiteral("Файлы VESK|*.vesk");
        EXPECT_FALSE(save ? qt.saveFile(request) : qt.openFile(request));
        // Three labels and two buttons are expected; when the count differs, the joined texts
        // appear in the failure message.
        ASSERT_EQ(texts.size(), 5) << texts.join(u',').toStdString();
        for (const QString& text : texts) {
            // Each text must hold no Latin letter and at least one Cyrillic one, so an
            // untranslated or mixed caption fails.
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << text.toStdString();
        }
    }
}

TEST(QtFileDialogs, SizesAndDatesFollowTheProgramsLocaleNotTheMachines)
{
    // The machine speaks English (the tests run under C.UTF-8); the program's
    // default locale is Russian, as the program sets it at start.
    ASSERT_NE(QLocale::system().language(), QLocale::Russian);
    // setDefault changes the locale for the whole process, so the current default is kept here and
    // set back at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("отчёт.vesk"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 11428 bytes is 11428 / 1024 = 11.16 KB, which the Russian locale writes with a decimal
        // comma as the expected 11,16 кБ.
        file.write(QByteArray(11428, 'x'));
    }
    {
        QFile small(dir.filePath(QStringLiteral("малый.vesk")));
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
        // The three-byte file checks the Russian word form for a count of three, expected as 3
        // байта.
        small.write("abc");
    }
    // A subfolder supplies a row whose type column must read Папка; it is also the row the folder
    // chooser looks for.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("архив")));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QString wantSize = QStringLiteral("11,16 кБ");
    // The expected date is formatted with an explicit Russian locale, so it does not depend on the
    // default the program sets.
    const QString wantDate = russian.toString(QFileInfo(path).lastModified(), QLocale::ShortFormat);

    QtUiService qt;
    enum { kOpen, kSave, kFolder };
    for (int kind : {kOpen, kSave, kFolder}) {
        // A folder chooser lists folders only: a folder's date is checked there.
        const QString name = kind == kFolder ? QStringLiteral("архив") : QStringLiteral("отчёт.vesk");
        QString size, date, smallSize, folderKind;
        std::function<void()> look;
        int tries = 0;
        look = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The view is found by its object name; if the dialog, view or model is missing, model
            // stays null, the loops read nothing and the callback tries again.
            auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            QAbstractItemModel* model = view ? view->model() : nullptr;
            const QModelIndex root = view ? view->rootIndex() : QModelIndex();
            // Columns are read as 1 for size, 2 for type and 3 for the modified date, with the
            // name in column 0.
            for (int row = 0; model && row < model->rowCount(root); ++row)
                if (model->index(row, 0, root).data().toString() == name) {
                    size = model->index(row, 1, root).data().toString();
                    date = model->index(row, 3, root).data().toString();
                } else if (model->index(row, 0, root).data().toString() == QStringLiteral("малый.vesk")) {
                    smallSize = model->index(row, 1, root).data().toString();
                }
            for (int row = 0; model && row < model->rowCount(root); ++row)
                if (model->index(row, 0, root).data().toString() == QStringLiteral("архив"))
                    folderKind = model->index(row, 2, root).data().toString();
            // The rows may not be filled at the first look, so the callback retries every 10 ms.
            // It rejects once the date and the folder's type are read, plus the small file's size
            // except in the folder chooser, or after 200 tries, about two seconds.
            if (dialog && ((!date.isEmpty() && !folderKind.isEmpty() && (kind == kFolder || !smallSize.isEmpty()))
                           || ++tries > 200))
                dialog->reject();
            else
                QTimer::singleShot(10, look);
        };
        QTimer::singleShot(0, look);
        if (kind == kFolder) {
            QString folder = dir.path();
            // The chooser is rejected, so chooseFolder returns false; the checks then use only
            // what look recorded.
            EXPECT_FALSE(qt.chooseFolder(QStringLiteral("Папка"), folder));
            const QString want = russian.toString(QFileInfo(dir.filePath(name)).lastModified(), QLocale::ShortFormat);
            EXPECT_EQ(date.toStdString(), want.toStdString());
            EXPECT_EQ(folderKind.toStdString(), "Папка");
            continue;
        }
        UiFileRequest request;
        request.initialDir = dir.path();
        request.filter = QStringLiteral("Файлы VESK|*.vesk");
        EXPECT_FALSE(kind == kSave ? qt.saveFile(request) : qt.openFile(request));
        // The size, date and type must follow the Russian default locale, not the English system
        // locale the ASSERT_NE above requires.
        EXPECT_EQ(size.toStdString(), wantSize.toStdString()) << kind;
        EXPECT_EQ(smallSize.toStdString(), "3 байта") << kind;
        EXPECT_EQ(date.toStdString(), wantDate.toStdString()) << kind;
        EXPECT_EQ(folderKind.toStdString(), "Папка") << kind;
    }
    QLocale::setDefault(saved);
}

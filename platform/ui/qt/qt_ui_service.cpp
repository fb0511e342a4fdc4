/*
 * Shows the windowed program's messages, text and password prompts, and file and folder choosers
 * as Qt dialogs, each modal to the widget that parentWidget() picks. Every public entry holds a
 * TRunPause while its dialog is open. messageBox() also hands its message to UiFailureTally before
 * showing it. The file choosers share runFileDialog(), which copies a UiFileRequest into a
 * TQnTypedNameFileDialog and writes the user's choice and filter back into the same request. A
 * password prompt installed with setPasswordPrompt() replaces the built-in PasswordDialog for both
 * password requests.
 */
#include "platform/ui/qt/qt_ui_service.h"
#include "platform/ui/ui_failure_tally.h"
#include "platform/ui/qt/file_dialog_texts.h"
#include "platform/ui/qt/typed_name_file_dialog.h"
#include "platform/core/statement_limit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One button a message box may show: its bit in UiMessage::buttons, the role Qt places it by, and
// its caption.
struct ButtonSpec
{
    int flag;
    QMessageBox::ButtonRole role;
    const char16_t* text;
};

// Order matters, because messageBox() adds buttons in this order. When the message names no
// default, the first button added becomes the default. The first No becomes the escape button
// unless a Cancel follows.
const ButtonSpec kButtons[] = {
    {mbYes, QMessageBox::YesRole, u"Да"},
    {mbNo, QMessageBox::NoRole, u"Нет"},
    {mbOK, QMessageBox::AcceptRole, u"OK"},
    {mbCancel, QMessageBox::RejectRole, u"Отмена"},
    {mbAbort, QMessageBox::RejectRole, u"Прервать"},
    {mbRetry, QMessageBox::AcceptRole, u"Повторить"},
    {mbIgnore, QMessageBox::AcceptRole, u"Пропустить"},
    {mbAll, QMessageBox::YesRole, u"Все"},
    {mbNoToAll, QMessageBox::NoRole, u"Нет для всех"},
    {mbYesToAll, QMessageBox::YesRole, u"Да для всех"},
};

// An explicit caption wins. Otherwise each standard type has its own title, and mtCustom falls
// back to the application title.
QString titleFor(const UiMessage& m)
{
    if (!m.caption.isEmpty())
        return m.caption;
    switch (m.type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Предупреждение");
    case TMsgDlgType::mtError: return QStringLiteral("Ошибка");
    case TMsgDlgType::mtInformation: return QStringLiteral("Информация");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Подтверждение");
    case TMsgDlgType::mtCustom: break;
    }
    return applicationTitle();
}

QMessageBox::Icon iconFor(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

// The password form: one masked field, or a new password with its confirmation.
class PasswordDialog : public QDialog
{
public:
    // With confirm false only the first field exists and m_second stays null; done() reads
    // m_second only when m_confirm is true.
    PasswordDialog(QWidget* parent, const QString& caption, bool confirm)
        : QDialog(parent), m_confirm(confirm)
    {
        setWindowTitle(caption);
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        m_first = new QLineEdit(this);
        m_first->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Пароль"), m_first);
        if (confirm) {
            m_second = new QLineEdit(this);
            m_second->setEchoMode(QLineEdit::Password);
            form->addRow(QStringLiteral("Подтверждение"), m_second);
        }
        layout->addLayout(form);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        setMinimumWidth(300);
    }

    // Only the first field is filled or read; with confirmation, done() has already made the
    // second equal to it before the form can close.
    void setText(const QString& text) { m_first->setText(text); }
    QString text() const { return m_first->text(); }

    void done(int r) override
    {
        // The two texts are compared however the form closes; a mismatch keeps it open.
        if (m_confirm && m_first->text() != m_second->text()) {
            uiService().showMessage(QStringLiteral("Пароль и его подтверждение не совпадают"));
            // Both fields are emptied so the user types the pair again from the start.
            m_first->clear();
            m_second->clear();
            m_first->setFocus();
            return;
        }
        QDialog::done(r);
    }

private:
    bool m_confirm;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
};

// A function-local static built on first use; an empty std::function means no program form is
// installed.
TPasswordPrompt& installedPasswordPrompt()
{
    static TPasswordPrompt prompt;
    return prompt;
}

// The size, type and date columns of the dialog's detail view are as wide as
// what they show in each folder (Russian sizes and dates are wider than the
// dialog's own guesses); the name column takes the rest.
void fitFileColumns(QFileDialog& dialog)
{
    // The view and model are found by Qt's internal object name and type; if either is absent,
    // nothing is resized.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!view || !model)
        return;
    // Grows the dialog to at least 820 by 480 pixels and never shrinks a larger one.
    dialog.resize(dialog.size().expandedTo(QSize(820, 480)));
    // The guard makes the lambda do nothing once the view is destroyed, since a queued timer may
    // fire after the dialog is gone.
    const QPointer<QTreeView> guard(view);
    auto fit = [guard] {
        if (!guard || !guard->model())
            return;
        // Column 0, the name, is skipped so it keeps taking the remaining width.
        for (int column = 1; column < guard->model()->columnCount(); ++column)
            guard->resizeColumnToContents(column);
    };
    // The fit is deferred to a zero timer so it runs after the view has taken in the loaded rows.
    // Passing the view as context drops the connection when the view is destroyed.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [fit] { QTimer::singleShot(0, fit); });
    fit();
}

// Returns true only when the user accepted with at least one file; on false the request is left as
// it was.
bool runFileDialog(QWidget* parent, UiFileRequest& request, QFileDialog::AcceptMode mode)
{
    TQnTypedNameFileDialog dialog(parent, request.caption, request.initialDir);
    // Qt's own dialog speaks the program's language; the desktop's follows the machine's locale.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    useProgramLocaleTexts(dialog);
    dialog.setAcceptMode(mode);
    // When opening, multiSelect allows several existing files, mustExist allows one existing file,
    // and otherwise any name is allowed. Saving always allows any name.
    if (mode == QFileDialog::AcceptOpen)
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                               : (request.mustExist ? QFileDialog::ExistingFile
                                                                    : QFileDialog::AnyFile));
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so that question is turned off only when the request
    // does not want it.
    if (mode == QFileDialog::AcceptSave && !request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based. With filters A and B, index 2 preselects B; 0 or an out-of-range
        // value keeps Qt's first filter.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
    }
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    fitFileColumns(dialog);
    // chosenFiles() gives the typed quoted name when there is one, else Qt's selection.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenFiles().isEmpty())
        return false;
    request.fileNames = dialog.chosenFiles();
    request.fileName = request.fileNames.first();
    // The chosen filter goes back 1-based; filterIndex keeps its old value when the selected
    // filter is not in the list, as with no filters at all.
    const int index = filters.indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        request.filterIndex = index + 1;
    return true;
}

} // namespace

// The active modal dialog comes first, so a box opened from inside a dialog stacks above it.
// Otherwise the active window is used, which may be null and leave the box without a parent.
QWidget* QtUiService::parentWidget()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

int QtUiService::messageBox(const UiMessage& message)
{
    // Noted before showing, so a failure counts however the user answers.
    UiFailureTally::note(message);
    // The user's thinking time counts towards no time limit.
    const TRunPause pause;
    QMessageBox box(parentWidget());
    box.setWindowTitle(titleFor(message));
    box.setText(message.text);
    box.setIcon(iconFor(message.type));
    // A zero button mask shows a single OK.
    const int buttons = message.buttons ? message.buttons : int(mbOK);
    QHash<QAbstractButton*, int> codes;
    QAbstractButton* escape = nullptr;
    QPushButton* def = nullptr;
    for (const ButtonSpec& spec : kButtons) {
        if (!(buttons & spec.flag))
            continue;
        QPushButton* b = box.addButton(QString::fromUtf16(spec.text), spec.role);
        // Maps each added button to the modal result of its flag, so the click can be read back
        // after exec().
        codes.insert(b, modalResultOfButton(spec.flag));
        // Cancel, when shown, always becomes the escape button; otherwise the first No does.
        // Example: Yes|No|Cancel with no default named gives Yes as default and Cancel as escape,
        // while Yes|No gives No as escape.
        if (spec.flag == mbCancel || (!escape && spec.flag == mbNo))
            escape = b;
        // The button whose flag equals defaultButton becomes the default. With defaultButton zero,
        // the first button added does. A defaultButton outside the mask leaves no default set.
        if (spec.flag == message.defaultButton || (!def && !message.defaultButton))
            def = b;
    }
    // A lone OK box also closes with Escape, answering OK.
    if (buttons == mbOK)
        escape = codes.keys().value(0);
    if (def)
        box.setDefaultButton(def);
    if (escape)
        box.setEscapeButton(escape);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // No clicked button counts as Cancel when a Cancel button was offered, else as mrNone.
    if (!clicked)
        return (buttons & mbCancel) ? int(mrCancel) : int(mrNone);
    return codes.value(clicked, mrCancel);
}

// value is written only on OK; a cancel leaves the caller's text untouched.
bool QtUiService::inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    const TRunPause pause;
    QInputDialog dialog(parentWidget());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

void setPasswordPrompt(TPasswordPrompt prompt)
{
    installedPasswordPrompt() = std::move(prompt);
}

const TPasswordPrompt& passwordPrompt()
{
    return installedPasswordPrompt();
}

bool QtUiService::inputPassword(const QString& caption, QString& password)
{
    const TRunPause pause;
    // An installed program form takes the request over entirely, and the built-in form is not
    // shown.
    if (const TPasswordPrompt& prompt = passwordPrompt())
        return prompt(caption, password, false);
    // Opens with the current password filled in, unlike inputNewPassword(), whose form starts
    // empty.
    PasswordDialog dialog(parentWidget(), caption, false);
    dialog.setText(password);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.text();
    return true;
}

bool QtUiService::inputNewPassword(const QString& caption, QString& password)
{
    const TRunPause pause;
    if (const TPasswordPrompt& prompt = passwordPrompt())
        return prompt(caption, password, true);
    PasswordDialog dialog(parentWidget(), caption, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.text();
    return true;
}

bool QtUiService::openFile(UiFileRequest& request)
{
    const TRunPause pause;
    // openFile and saveFile differ only in the accept mode passed to runFileDialog().
    return runFileDialog(parentWidget(), request, QFileDialog::AcceptOpen);
}

bool QtUiService::saveFile(UiFileRequest& request)
{
    const TRunPause pause;
    return runFileDialog(parentWidget(), request, QFileDialog::AcceptSave);
}

bool QtUiService::chooseFolder(const QString& caption, QString& folder)
{
    const TRunPause pause;
    QFileDialog dialog(parentWidget(), caption, folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    useProgramLocaleTexts(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // An accepted dialog with no selected folder counts as a cancel, and folder changes only on
    // success.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().value(0).isEmpty())
        return false;
    folder = dialog.selectedFiles().first();
    return true;
}

void useQtUiServiceWhenWindowed()
{
    // Returning nullptr means no Qt service. That happens when the application object is not a
    // QGuiApplication or the platform is offscreen or minimal.
    setWindowedUiServiceFactory([]() -> std::unique_ptr<UiService> {
        const QString platform = QGuiApplication::platformName();
        const bool headless = !qobject_cast<QGuiApplication*>(QCoreApplication::instance())
            || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
        if (headless)
            return nullptr;
        return std::make_unique<QtUiService>();
    });
}

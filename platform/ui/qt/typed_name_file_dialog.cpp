/*
 * Lets a typed file name holding a double quote stand as one name. quotedNamePath() resolves such
 * a name, updateAcceptButton() enables the accept button for it, and accept() checks it and stores
 * it in m_typedChoice instead of passing it to Qt. showEvent() finds the name field on the first
 * show and ties its text changes to the button update.
 */
#include "platform/ui/qt/typed_name_file_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

QStringList TQnTypedNameFileDialog::chosenFiles() const
{
    return m_typedChoice.isEmpty() ? selectedFiles() : QStringList{m_typedChoice};
}

QString TQnTypedNameFileDialog::quotedNamePath() const
{
    // There is nothing to resolve without the name field, or when several files may be chosen,
    // where quotes keep Qt's meaning.
    if (!m_edit || fileMode() == ExistingFiles)
        return QString();
    const QString text = m_edit->text();
    if (!text.contains(QLatin1Char('"')) || text.trimmed().isEmpty())
        return QString();
    // A relative name is taken in the dialog's current folder, and an absolute one stays as typed.
    // Example: a"b typed in /tmp with default suffix txt becomes /tmp/a"b.txt.
    QString path = QDir(directory().absolutePath()).absoluteFilePath(text);
    const QFileInfo info(path);
    // A name without a dot gets the default suffix, as any typed name does.
    if (!defaultSuffix().isEmpty() && !info.isDir() && !info.fileName().contains(QLatin1Char('.')))
        path += QLatin1Char('.') + defaultSuffix();
    return path;
}

void TQnTypedNameFileDialog::updateAcceptButton()
{
    const QString path = quotedNamePath();
    // Any other text leaves the button to Qt's own handling.
    if (path.isEmpty())
        return;
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* button = buttons ? buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open
                                                                               : QDialogButtonBox::Save)
                                  : nullptr;
    if (button)
        button->setEnabled(fileMode() != ExistingFile || QFileInfo::exists(path));
}

void TQnTypedNameFileDialog::showEvent(QShowEvent* event)
{
    // The field is looked up once by Qt's internal object name, on the first show, and connected
    // only then.
    if (!m_edit) {
        m_edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Connected after Qt's own handler, so this word on the button is the last.
        if (m_edit)
            connect(m_edit, &QLineEdit::textChanged, this, [this] { updateAcceptButton(); });
    }
    QFileDialog::showEvent(event);
    updateAcceptButton();
}

void TQnTypedNameFileDialog::accept()
{
    // Cleared first so an accept that Qt handles reports Qt's selection, not an earlier typed
    // name.
    m_typedChoice.clear();
    const QString path = quotedNamePath();
    if (path.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    const QFileInfo info(path);
    // A folder name opens that folder and keeps the dialog open.
    if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
        m_edit->clear();
        return;
    }
    if (fileMode() == ExistingFile && !info.exists()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("%1\nФайл не найден.").arg(info.fileName()));
        return;
    }
    // Asks the overwrite question itself, with No as default, because QFileDialog::accept is
    // bypassed below; any answer but Yes keeps the dialog open.
    if (acceptMode() == AcceptSave && info.exists() && !testOption(DontConfirmOverwrite)) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Файл %1 уже существует. Заменить файл ?").arg(info.fileName()),
                        QMessageBox::NoButton, this);
        QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        box.setDefaultButton(box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole));
        box.exec();
        if (box.clickedButton() != yes)
            return;
    }
    m_typedChoice = info.absoluteFilePath();
    // QDialog::accept is used rather than QFileDialog::accept, so Qt does not split the name at
    // its quotes.
    QDialog::accept();
}

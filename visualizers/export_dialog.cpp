/*
 * Runs a grid export and provides the dialog that gathers the request for it. RunGridExport looks
 * up the format by id, fills the export options from the request and, when a status bar is given,
 * borrows its stop button and progress display for the duration of the export. TExportDialog
 * builds a form of format, file, title and captions. It keeps the file's extension in step with
 * the chosen format, offers a save-file browser, and hands back the edited values through
 * request().
 */
#include "visualizers/export_dialog.h"
#include "foundation/ui/status_bar_progress.h"
#include "platform/export/export_format.h"
#include "platform/ui/ui_service.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

bool RunGridExport(TDataSet* dataSet, const TExportRequest& request, TQnStatusBarProgress* statusBar)
{
    const TExportFormat* format = findExportFormat(request.formatId);
    // The format is checked before the status bar is touched, so an unknown id leaves the bar and
    // its stop handler as they were.
    if (!format)
        throw EExportError(QStringLiteral("Неизвестный формат экспорта: %1").arg(request.formatId));
    TExportSource source(dataSet);
    TExportOptions options;
    options.title = request.title;
    options.name = request.name;
    options.captions = request.captions;
    bool stopped = false;
    // A guarded pointer, so the progress callback and the cleanup below skip the bar if it is
    // destroyed while the export runs.
    QPointer<TQnStatusBarProgress> bar = statusBar;
    // An export inside other work gives the stop button back when done.
    TNotifyEvent formerStop = bar ? bar->onStop() : TNotifyEvent();
    if (bar) {
        // The handler holds a reference to the local flag. Finish is declared after the flag and
        // is destroyed before it, so the bar gets its former handler back before the flag goes
        // away.
        bar->setOnStop([&stopped](QObject*) { stopped = true; });
        bar->start();
        const QString caption = QStringLiteral("Экспорт");
        // The callback answers false from the first progress report after the stop button was
        // pressed.
        options.progress = [&stopped, bar, caption](int done, int total) {
            if (bar)
                bar->setProgress(nullptr, done, total, caption);
            return !stopped;
        };
    }
    // The destructor runs whether exportTo returns or throws, so the bar is always stopped and its
    // former stop handler restored.
    struct Finish
    {
        QPointer<TQnStatusBarProgress> bar;
        TNotifyEvent formerStop;
        ~Finish()
        {
            if (bar) {
                bar->stop();
                bar->setOnStop(std::move(formerStop));
            }
        }
    } finish{bar, std::move(formerStop)};
    return format->exportTo(source, request.fileName, options);
}

TExportDialog::TExportDialog(const TExportRequest& initial, const QString& folder, QWidget* parent)
    : QDialog(parent), m_folder(folder)
{
    setWindowTitle(QStringLiteral("Экспорт"));
    m_format = new QComboBox(this);
    for (const auto& f : exportFormats())
        m_format->addItem(f->caption(), f->id());
    // findData gives -1 for an id that is not listed; qMax then selects the first format.
    m_format->setCurrentIndex(qMax(0, m_format->findData(initial.formatId)));
    m_file = new QLineEdit(initial.fileName, this);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    m_title = new QLineEdit(initial.title, this);
    m_captions = new QCheckBox(QStringLiteral("Заголовки колонок"), this);
    m_captions->setChecked(initial.captions);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Формат"), m_format);
    form->addRow(QStringLiteral("Файл"), fileRow);
    form->addRow(QStringLiteral("Заголовок"), m_title);
    form->addRow(QString(), m_captions);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK with a blank or all-space file name does nothing and the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_file->text().trimmed().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, &TExportDialog::browse);
    // This is connected after the initial selection, so choosing the initial format does not
    // rewrite the given file name.
    connect(m_format, &QComboBox::currentIndexChanged, this, &TExportDialog::formatChanged);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Only an empty initial name gets the default name and the format's extension.
    if (m_file->text().isEmpty())
        formatChanged();
}

void TExportDialog::formatChanged()
{
    const TExportFormat* f = findExportFormat(m_format->currentData().toString());
    if (!f)
        return;
    QString name = m_file->text().trimmed();
    // A blank field starts from a fixed name inside m_folder.
    if (name.isEmpty())
        name = QDir(m_folder).filePath(QStringLiteral("Экспорт"));
    const QFileInfo info(name);
    // Only the last suffix is replaced. For example, "/out/a.b.csv" with extension "xlsx" becomes
    // "/out/a.b.xlsx". A bare "report" has the path ".", so it becomes "./report.xlsx".
    m_file->setText(info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + f->extension());
}

void TExportDialog::browse()
{
    const TExportFormat* f = findExportFormat(m_format->currentData().toString());
    UiFileRequest req;
    req.caption = QStringLiteral("Экспорт");
    // With an unknown format the browser gets no filter and no default extension.
    if (f) {
        req.filter = f->caption() + QStringLiteral("|*.") + f->extension();
        req.defaultExt = f->extension();
    }
    req.fileName = m_file->text();
    req.initialDir = m_folder;
    req.overwritePrompt = true;
    req.mustExist = false;
    // The field changes only when the save dialog reports a chosen file.
    if (uiService().saveFile(req))
        m_file->setText(req.fileName);
}

TExportRequest TExportDialog::request() const
{
    // The file name is trimmed, as the OK check does, but the title is passed as typed.
    return {m_format->currentData().toString(), m_file->text().trimmed(), m_title->text(), m_captions->isChecked()};
}

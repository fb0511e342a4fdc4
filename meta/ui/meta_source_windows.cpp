/*
 * Shows a meta source's data, SQL text or lookup choice in a modal window, and builds handlers
 * that let combo edits fill drop lists and choose lookup values through a source.
 * InstallMetaSourceWindows registers ShowMetaSourceWindow as the source's window hook. That
 * function builds the window, marks it as the source's modal form while exec runs, and reports
 * whether it closed accepted. The grid comes from the factory set by SetMetaWindowGridFactory, or
 * is a plain table view with keyboard shortcuts when there is no factory or it returns nullptr.
 * Callbacks hold QPointer guards, so they do nothing once their objects are gone.
 */
#include "meta/ui/meta_source_windows.h"
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include "foundation/ui/container.h"
#include "foundation/ui/db_combo_edit.h"
#include "platform/dataset/data_set_model.h"

namespace {

// There is one factory per program, created on first use and empty until SetMetaWindowGridFactory
// stores one.
TMetaWindowGridFactory& gridFactory()
{
    static TMetaWindowGridFactory factory;
    return factory;
}

// Each command line has "|"-separated columns: key, caption, command and flag. A container
// receives the whole line; without one, only the key column is read.
const char* const kCloseLine = " Esc    | Закрыть   | CLOSE     | DEFAULT      |";
const char* const kChooseLine = " Return | Выбрать   | OK        | DEFAULT      |";
const char* const kCancelLine = " Esc    | Отмена    | CANCEL    |              |";

// The key of a command line: the text before the first "|".
QKeySequence keyOfLine(const QString& line)
{
    const QString key = line.section(QLatin1Char('|'), 0, 0).trimmed();
    // QKeySequence does not take "Esc", so it becomes "Escape". For example, kCloseLine yields
    // Escape and kChooseLine yields Return.
    return QKeySequence(key == QLatin1String("Esc") ? QStringLiteral("Escape") : key);
}

} // namespace

void SetMetaWindowGridFactory(TMetaWindowGridFactory factory)
{
    gridFactory() = std::move(factory);
}

void InstallMetaSourceWindows()
{
    TQnMetaSource::SetWindowHook(&ShowMetaSourceWindow);
}

TQnMetaSourceWindow::TQnMetaSourceWindow(TQnMetaSource& source, TQnMetaSource::TWindowKind kind,
                                         TDataSet* dataSet, QWidget* parent)
    : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool lookup = kind == TQnMetaSource::TWindowKind::wkLookup;
    setWindowTitle(lookup ? QStringLiteral("Выбор из справочника") : source.Caption());

    if (kind == TQnMetaSource::TWindowKind::wkSQL) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setReadOnly(true);
        QPalette palette = m_memo->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        m_memo->setPalette(palette);
        m_memo->setPlainText(TQnMetaSource::SQLWindowText(dataSet));
        layout->addWidget(m_memo);
    } else {
        m_source = new TDataSource(this);
        m_source->setDataSet(dataSet);
        if (gridFactory())
            m_container = gridFactory()(this, m_source);
        // A factory that returns nullptr falls through to the plain table view.
        if (m_container) {
            m_grid = m_container;
            m_container->clearButtons();
            m_container->formButtons();
        } else {
            auto* view = new QTableView(this);
            view->setModel(new DataSetModel(m_source, view));
            m_grid = view;
        }
        layout->addWidget(m_grid);
        if (lookup) {
            addCommand(QString::fromUtf8(kChooseLine), QDialog::Accepted);
            addCommand(QString::fromUtf8(kCancelLine), QDialog::Rejected);
        } else {
            addCommand(QString::fromUtf8(kCloseLine), QDialog::Accepted);
        }
        // prepare runs only after every command has been added to the container.
        if (m_container)
            m_container->prepare();
    }

    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024x768 area is assumed. The window takes 9/10 of the width and
    // 8/10 of the height, e.g. 1920x1080 gives 1728x864, and is centred.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(area.width() * 9 / 10, area.height() * 8 / 10);
    move(area.center() - rect().center());
}

TQnMetaSourceWindow::~TQnMetaSourceWindow() = default;

void TQnMetaSourceWindow::addCommand(const QString& line, int result)
{
    // Guarding with QPointer means a button or shortcut that fires after the window is destroyed
    // does nothing.
    const QPointer<TQnMetaSourceWindow> self(this);
    auto finish = [self, result](QObject*) {
        if (self)
            self->done(result);
    };
    if (m_container) {
        m_container->addButton(line, finish);
        return;
    }
    // Without a container, a command is only a keyboard shortcut, with no button.
    auto* shortcut = new QShortcut(keyOfLine(line), this);
    connect(shortcut, &QShortcut::activated, this, [finish] { finish(nullptr); });
}

bool ShowMetaSourceWindow(TQnMetaSource& source, TQnMetaSource::TWindowKind kind, TDataSet* dataSet)
{
    TQnMetaSourceWindow form(source, kind, dataSet);
    // The source may be deleted during exec's event loop; the guard then skips clearing its modal
    // form.
    const QPointer<TQnMetaSource> guard(&source);
    source.SetModalForm(&form);
    const int result = form.exec();
    if (guard)
        guard->SetModalForm(nullptr);
    return result == QDialog::Accepted;
}

TFillDropListEvent MetaSourceDropListHandler(TQnMetaSource* source)
{
    const QPointer<TQnMetaSource> guard(source);
    // The combo's current text is the filter passed to FillDropList. The combo's items are
    // replaced with the result, keyCodes is filled for the caller, and false is returned in every
    // case.
    return [guard](QObject* sender, const QString& fieldName, QStringList& keyCodes) {
        auto* combo = qobject_cast<QComboBox*>(sender);
        if (!combo || !guard)
            return false;
        const QString text = combo->currentText();
        QStringList items;
        guard->FillDropList(fieldName, text, items, keyCodes);
        combo->clear();
        combo->addItems(items);
        return false;
    };
}

std::function<void()> MetaSourceLookupChooser(TQnMetaSource* source, TQnDBComboEdit* edit)
{
    const QPointer<TQnMetaSource> guard(source);
    const QPointer<TQnDBComboEdit> editGuard(edit);
    // Nothing happens when either the source or the edit has been destroyed.
    return [guard, editGuard] {
        if (guard && editGuard)
            guard->ChooseLookupValue(editGuard->dataField());
    };
}

/*
 * Edits a bin of small pictures in a dialog: free helpers load, name, clean up and export picture
 * files, and TBitmapsBinEdit calls them from its actions. The dialog works on the bin it is given
 * without owning it, and keeps its list rows in the bin's index order, so a row number is used
 * directly as a bin index. m_filling is raised while the code itself adds items, so the rename
 * handler ignores them. The enabled state of Save marks changes that done() offers to save before
 * closing.
 */
#include "foundation/ui/bitmaps_bin_editor.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/ui/com_panel.h"
#include "foundation/jpeg_io.h"
#include "platform/core/error.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/ui_service.h"
#include "platform/core/whole_file.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace BitmapsBinEditing {

QString statusText(int count)
{
    return QStringLiteral(" Всего картинок: %1 [%2 x %3]")
        .arg(count)
        .arg(TQnBitmapsBin::kWidth)
        .arg(TQnBitmapsBin::kHeight);
}

// The extension alone picks the decoder and the content is never sniffed, so JPEG data in a file
// named .bmp fails to load.
QImage loadPictureFile(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    // Metafiles get an empty format: they pass this check but are never decoded, so they end with
    // the "not supported" reason below.
    const char* format = nullptr;
    if (ext == QLatin1String("jpeg") || ext == QLatin1String("jpg"))
        format = "JPEG";
    else if (ext == QLatin1String("bmp"))
        format = "BMP";
    else if (ext == QLatin1String("ico"))
        format = "ICO";
    else if (ext == QLatin1String("emf") || ext == QLatin1String("wmf"))
        format = "";
    else
        throw EQnError(QStringLiteral("Неизвестный формат файла"));

    QString reason;
    QImage image;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        // A decoder error is caught only to become the reason text; the single throw below carries
        // both the extension and that reason.
        try {
            if (qstrcmp(format, "JPEG") == 0)
                image = decodeJpeg(bytes);
            else if (*format)
                image = QImage::fromData(bytes, format);
            if (image.isNull() && reason.isEmpty())
                reason = *format ? QStringLiteral("Неверный формат картинки")
                                 : QStringLiteral("Метафайлы не поддерживаются");
        } catch (const EQnError& e) {
            reason = e.message();
        }
    }
    // Every failure path leaves image null, so this one check covers a file that cannot be opened,
    // a decoding exception and a metafile.
    if (image.isNull())
        throw EQnError(QStringLiteral("Загружаемый файл не яляется файлом формата '%1'\nили не поддерживается\n\n%2")
                           .arg(ext, reason));
    return image;
}

// completeBaseName drops only the last suffix: "Logo.Big.PNG" gives "logo.big".
QString pictureNameOf(const QString& fileName)
{
    return QFileInfo(fileName).completeBaseName().toLower();
}

QString safeFileName(const QString& name)
{
    QString result;
    // Separators, colons and control characters are dropped rather than replaced: "a/b:c" gives
    // "abc".
    for (const QChar c : name)
        if (c != QLatin1Char('/') && c != QLatin1Char('\\') && c.unicode() >= 0x20 && c != QLatin1Char(':'))
            result += c;
    // Repeated because replace does not rescan its own output: "...." first becomes "..", then
    // "."; the leading-dot loop then empties it, and "picture" is used.
    while (result.contains(QLatin1String("..")))
        result.replace(QLatin1String(".."), QLatin1String("."));
    result = result.trimmed();
    while (result.startsWith(QLatin1Char('.')))  // no hidden files either
        result.remove(0, 1);
    if (result.isEmpty())
        result = QStringLiteral("picture");
    return result;
}

QString deleteQuestion(const QStringList& selectedNames)
{
    if (selectedNames.size() == 1)
        return QStringLiteral("Удалить '") + selectedNames.first() + QStringLiteral("' из списка?");
    return QStringLiteral("Удалить выделенные картинки из списка?");
}

namespace {
// Turns the writer's error text into an EQnError naming the file, so callers stop at the first
// file that cannot be written.
void writeWhole(const QString& fileName, const QByteArray& bytes)
{
    QString error;
    if (!WriteWholeFile(fileName, bytes, &error))
        throw EQnError(QStringLiteral("Не удалось записать файл '%1': %2")
                           .arg(QDir::toNativeSeparators(fileName), error));
}
} // namespace

QString exportPicture(const TQnBitmapsBin& bin, int index, QString fileName)
{
    const QImage picture = bin.getBitmap(index);
    // The test is case-sensitive and looks anywhere in the name: "x.BMP" becomes "x.BMP.bmp",
    // while "x.bmp.old" is kept as it is.
    if (!fileName.contains(QLatin1String(".bmp")))
        fileName += QLatin1String(".bmp");
    writeWhole(fileName, TQnBitmapsBin::bmpBytes(picture));
    return fileName;
}

QStringList exportAllPictures(const TQnBitmapsBin& bin, const QString& folder)
{
    QStringList written;
    const QDir dir(folder);
    // Files are named after the pictures, so two pictures whose cleaned names match write one
    // path: the later overwrites the earlier, and the path is listed twice. A write error throws
    // after the earlier files are already on disk.
    for (int i = 0; i < bin.count(); ++i) {
        const QString path = dir.filePath(safeFileName(bin.getName(i).toLower()) + QLatin1String(".jpg"));
        writeWhole(path, encodeJpeg(bin.getBitmap(i), 90));
        written << path;
    }
    return written;
}

} // namespace BitmapsBinEditing

using namespace BitmapsBinEditing;

// Builds every action before the tool bar, menu and list, and ends by selecting the table view and
// filling the list from the bin.
TBitmapsBinEdit::TBitmapsBinEdit(TQnBitmapsBin* bin, QWidget* parent) : QDialog(parent), m_bin(bin)
{
    setWindowTitle(QStringLiteral("Редактирование картинок"));
    resize(420, 440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    toolBar->setIconSize(QSize(16, 16));
    layout->addWidget(toolBar);
    // Each command runs through runGuarded and is added to the dialog itself, so its shortcut
    // works anywhere in this window, even for actions that appear only in the popup menu.
    auto makeAction = [this](const QString& text, const QString& key, void (TBitmapsBinEdit::*slot)()) {
        auto* action = new QAction(text, this);
        if (!key.isEmpty())
            action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, slot] { runGuarded([&] { (this->*slot)(); }); });
        addAction(action);
        return action;
    };
    m_add = makeAction(QStringLiteral("Добавить картинку"), QStringLiteral("Ctrl+Ins"), &TBitmapsBinEdit::addPicture);
    m_rename = makeAction(QStringLiteral("Изменить название"), QStringLiteral("F2"), &TBitmapsBinEdit::renamePicture);
    m_replace = makeAction(QStringLiteral("Изменить картинку"), QStringLiteral("Ctrl+F2"), &TBitmapsBinEdit::replacePicture);
    m_delete = makeAction(QStringLiteral("Удалить"), QStringLiteral("Ctrl+Del"), &TBitmapsBinEdit::deletePictures);
    m_save = makeAction(QStringLiteral("Сохранить"), QStringLiteral("Ctrl+S"), &TBitmapsBinEdit::savePictures);
    m_saveAs = makeAction(QStringLiteral("Сохранить как..."), QStringLiteral("Ctrl+Shift+S"), &TBitmapsBinEdit::saveAs);
    m_load = makeAction(QStringLiteral("Загрузить"), QStringLiteral("Ctrl+O"), &TBitmapsBinEdit::loadPictures);
    m_export = makeAction(QStringLiteral("Экспорт картинки"), QString(), &TBitmapsBinEdit::exportPicture);
    m_exportAll = makeAction(QStringLiteral("Выгрузить все картинки"), QString(), &TBitmapsBinEdit::exportAll);
    m_show = makeAction(QStringLiteral("Показать картинку"), QString(), &TBitmapsBinEdit::showPicture);
    const QStyle* style = QApplication::style();
    m_add->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_rename->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_replace->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
    m_delete->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    m_save->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
    m_load->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
    m_show->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    // Save starts disabled and only changed() turns it on, so an enabled Save marks unsaved
    // changes to a bin that already has a file.
    m_save->setEnabled(false);

    auto* viewGroup = new QActionGroup(this);
    QList<QAction*> views;
    const QString viewNames[] = {QStringLiteral("Значки"), QStringLiteral("Список"), QStringLiteral("Таблица")};
    for (int i = 0; i < 3; ++i) {
        auto* v = new QAction(viewNames[i], viewGroup);
        v->setCheckable(true);
        v->setChecked(i == 2);
        connect(v, &QAction::triggered, this, [this, i] { setViewMode(i); });
        views << v;
    }

    // Save as, both exports and the view choices are reachable only through the popup menu.
    for (QAction* a : {m_add, m_rename, m_replace, m_delete, m_save, m_load, m_show})
        toolBar->addAction(a);

    auto* menu = new QMenu(this);
    menu->addActions({m_add, m_rename, m_replace, m_delete});
    menu->addSeparator();
    menu->addActions({m_save, m_saveAs, m_load});
    menu->addSeparator();
    menu->addActions({m_export, m_exportAll, m_show});
    menu->addSeparator();
    menu->addActions(views);

    m_header = new QLabel(QStringLiteral(" Название"), this);
    m_header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    layout->addWidget(m_header);

    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setIconSize(QSize(16, 16));
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Base, QColor(192, 192, 192));
    m_list->setPalette(pal);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& pos) { menu->popup(m_list->viewport()->mapToGlobal(pos)); });
    // A double click accepts the dialog with mrOk, which is what editComponent reports as a
    // choice.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
    // Writes an in-place rename back to the bin at the same row. It is ignored during the code's
    // own list fills, and does nothing when the text did not change, so keeping the same name does
    // not enable Save.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_filling)
            return;
        runGuarded([&] {
            const int row = m_list->row(item);
            if (item->text() != m_bin->getName(row)) {
                m_bin->setName(row, item->text());
                changed();
            }
        });
    });
    layout->addWidget(m_list, 1);

    m_panel = new TQnComPanel(this);
    m_status = new QLabel(m_panel);
    m_status->setGeometry(4, 8, 200, 22);
    layout->addWidget(m_panel);

    setViewMode(2);
    fill();
}

// Pick mode hides and disables the editing actions. Save is disabled here in both modes and only
// changed() turns it back on, which it never does in pick mode.
void TBitmapsBinEdit::setPickMode(bool pick)
{
    m_pickMode = pick;
    for (QAction* a : {m_add, m_rename, m_replace, m_delete, m_save, m_saveAs, m_load}) {
        a->setVisible(!pick);
        a->setEnabled(!pick && (a != m_save));
    }
    m_list->setEditTriggers(pick ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed);
}

QString TBitmapsBinEdit::statusLabelText() const
{
    return m_status->text();
}

void TBitmapsBinEdit::updateStatus()
{
    m_status->setText(statusText(m_bin->count()));
}

// Rebuilds every row from the bin under a wait cursor; m_filling keeps the itemChanged handler
// from treating the new items and their flag changes as renames.
void TBitmapsBinEdit::fill()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_filling = true;
    m_list->clear();
    for (int i = 0; i < m_bin->count(); ++i) {
        auto* item = new QListWidgetItem(m_bin->icon(i), m_bin->getName(i), m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_filling = false;
    updateStatus();
    QApplication::restoreOverrideCursor();
}

// Save is enabled only for a bin that already has a file name; an unnamed bin must go through Save
// as.
void TBitmapsBinEdit::changed()
{
    if (!m_pickMode)
        m_save->setEnabled(!m_bin->fileName().isEmpty());
    updateStatus();
}

bool TBitmapsBinEdit::needSelection()
{
    // Both a current item and a non-empty selection are required: the commands act on the current
    // row, and a current item can exist with nothing selected.
    if (m_list->currentItem() && !m_list->selectedItems().isEmpty())
        return true;
    uiService().showMessage(QStringLiteral("Сначала необходимо выбрать картинку"));
    return false;
}

namespace {
const QString kPictureFilter = QStringLiteral(
    "Картинки|*.bmp;*.jpg;*.jpeg;*.ico;*.emf;*.wmf|Все файлы|*.*");
}

void TBitmapsBinEdit::addPicture()
{
    UiFileRequest request;
    request.filter = kPictureFilter;
    if (!uiService().openFile(request))
        return;
    // The file is loaded before the bin is touched, so an unreadable file throws and leaves the
    // bin and the list unchanged; a negative index from add also changes nothing.
    const QImage picture = loadPictureFile(request.fileName);
    const QString name = pictureNameOf(request.fileName);
    const int index = m_bin->add(name, picture);
    if (index < 0)
        return;
    m_filling = true;
    auto* item = new QListWidgetItem(m_bin->icon(index), name, m_list);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_filling = false;
    m_list->setCurrentItem(item);
    changed();
}

void TBitmapsBinEdit::renamePicture()
{
    if (!needSelection())
        return;
    m_list->editItem(m_list->currentItem());
}

void TBitmapsBinEdit::replacePicture()
{
    if (!needSelection())
        return;
    UiFileRequest request;
    request.filter = kPictureFilter;
    if (!uiService().openFile(request))
        return;
    // Only the current row's picture is replaced, even when several rows are selected; a false
    // from setBitmap leaves the icon and Save as they were.
    const int row = m_list->currentRow();
    const QImage picture = loadPictureFile(request.fileName);
    if (!m_bin->setBitmap(row, picture))
        return;
    m_list->item(row)->setIcon(m_bin->icon(row));
    changed();
}

void TBitmapsBinEdit::deletePictures()
{
    if (!needSelection())
        return;
    QList<int> rows;
    QStringList names;
    for (QListWidgetItem* item : m_list->selectedItems()) {
        rows << m_list->row(item);
        names << item->text();
    }
    if (uiService().messageDlg(deleteQuestion(names), TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
        return;
    // Rows go from highest to lowest so that each deletion leaves the remaining row numbers valid:
    // the selection {1, 4} deletes 4, then 1. The bin and the list lose each row together.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    m_filling = true;
    for (int row : rows) {
        m_bin->deleteItem(row);
        delete m_list->takeItem(row);
    }
    m_filling = false;
    changed();
}

void TBitmapsBinEdit::savePictures()
{
    // Save is disabled only after save returns, so a failing save leaves it on and done() asks
    // again.
    m_bin->save(m_bin->fileName());
    m_save->setEnabled(false);
}

void TBitmapsBinEdit::saveAs()
{
    UiFileRequest request;
    request.filter = QStringLiteral("Контейнер (*.bin)|*.bin|Все файлы|*.*");
    request.defaultExt = QStringLiteral("bin");
    request.overwritePrompt = true;
    request.fileName = m_bin->fileName();
    if (!uiService().saveFile(request))
        return;
    m_bin->save(request.fileName);
}

void TBitmapsBinEdit::loadPictures()
{
    UiFileRequest request;
    request.filter = QStringLiteral("Контейнер (*.bin)|*.bin|Все файлы|*.*");
    if (!uiService().openFile(request))
        return;
    // A load failure is reported here rather than thrown, and the list is not refilled. On success
    // the list is rebuilt and Save is turned off.
    try {
        m_bin->load(request.fileName);
    } catch (const EQnError& e) {
        uiService().error(QStringLiteral("Загружаемый файл не является хранилищем картинок.\n\n") + e.message());
        return;
    }
    fill();
    m_save->setEnabled(false);
}

void TBitmapsBinEdit::exportPicture()
{
    if (!needSelection())
        return;
    const int row = m_list->currentRow();
    UiFileRequest request;
    request.filter = QStringLiteral("Картинки (*.bmp)|*.bmp|Все файлы|*.*");
    // The suggested name is cleaned with safeFileName. The call is qualified to reach the free
    // function, because an unqualified exportPicture here would find this member.
    request.fileName = safeFileName(m_bin->getName(row));
    if (!uiService().saveFile(request))
        return;
    BitmapsBinEditing::exportPicture(*m_bin, row, request.fileName);
}

void TBitmapsBinEdit::exportAll()
{
    if (m_bin->count() == 0) {
        uiService().showMessage(QStringLiteral("Сначала необходимо загрузить картинки"));
        return;
    }
    QString folder;
    if (!uiService().chooseFolder(QStringLiteral("Выбор каталога"), folder))
        return;
    exportAllPictures(*m_bin, folder);
    uiService().showMessage(QStringLiteral("Выгрузка завершена."));
}

void TBitmapsBinEdit::showPicture()
{
    if (!needSelection())
        return;
    const int row = m_list->currentRow();
    // The viewer is non-modal and deletes itself on close. It shows the icon's 16 x 16 pixmap
    // stretched over a 300 x 300 window, centred on the active window when there is one.
    auto* window = new QDialog(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("%1 [%2 x %3]")
                               .arg(m_bin->getName(row))
                               .arg(TQnBitmapsBin::kWidth)
                               .arg(TQnBitmapsBin::kHeight));
    window->resize(300, 300);
    auto* label = new QLabel(window);
    label->setScaledContents(true);
    label->setPixmap(m_bin->icon(row).pixmap(16, 16));
    auto* l = new QVBoxLayout(window);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    if (QWidget* main = QApplication::activeWindow())
        window->move(main->geometry().center() - window->rect().center());
    window->show();
}

void TBitmapsBinEdit::setViewMode(int mode)
{
    // The column header is shown only for the table view; any mode other than 0 or 1 is treated as
    // the table.
    m_header->setVisible(mode == 2);
    switch (mode) {
    case 0:
        m_list->setViewMode(QListView::IconMode);
        m_list->setFlow(QListView::LeftToRight);
        m_list->setWrapping(true);
        break;
    case 1:
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(true);
        break;
    default:
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(false);
        break;
    }
}

// Every close path comes here, including the double-click accept. Cancel keeps the dialog open,
// and so does Yes when the save fails; No closes without writing. Either way, edits already made
// to the bin stay in memory.
void TBitmapsBinEdit::done(int result)
{
    if (m_save->isEnabled()) {
        const int answer = uiService().askYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == mrCancel)
            return;
        if (answer == mrYes && !runGuarded([this] { savePictures(); }))
            return;
    }
    QDialog::done(result);
}

bool TQnBitmapsBin::editComponent(QWidget* parent)
{
    // The wait cursor covers construction, which fills the list from the bin; only an mrOk result,
    // such as a double click, counts as a choice.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TBitmapsBinEdit editor(this, parent);
    QApplication::restoreOverrideCursor();
    return editor.exec() == mrOk;
}

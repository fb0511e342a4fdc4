// The source editor's commands: keyword help, the search in the SQL text,
// inserting variables and tags, table aliases, choosing files and
// connections, the data and SQL windows, listing tables and fields.
#include "meta/ui/meta_source_editor.h"
#include "foundation/ui/grid_layout.h"
#include "data/cds_session.h"
#include "data/connection_list.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/strings_dialog.h"
#include "foundation/ui/text_search.h"
#include "meta/field_switch.h"
#include "meta/meta_source.h"
#include "meta/record_edit_plan.h"
#include "meta/ui/record_edit_dialog.h"
#include "platform/dataset/data_set_model.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_session.h"
#include "platform/ui/ui_service.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include "foundation/ui/command_bar.h"
#include <QVBoxLayout>

namespace {
// Reuses the cell's item when one exists; only an empty cell gets a new QTableWidgetItem, which
// the table then owns.
void setCell(QTableWidget* grid, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}
} // namespace

void TTfrmMetaSourceColumn::showKeywordHelp()
{
    // m_help is filled in step with the keyword list, including a blank entry for each blank
    // separator row, so the current row indexes it directly. With no current row (-1), value()
    // gives an empty caption.
    m_panel->setCaption(m_help.value(m_keywords->currentRow()));
}

// Clears the panel caption when focus leaves the keyword list and shows the current keyword's help
// when focus returns. The event is passed on to QDialog either way, so the list still handles it.
bool TTfrmMetaSourceColumn::eventFilter(QObject* watched, QEvent* event)
{
    // The help of a keyword shows while the keyword list has the focus.
    if (watched == m_keywords && event->type() == QEvent::FocusOut)
        m_panel->setCaption(QString());
    else if (watched == m_keywords && event->type() == QEvent::FocusIn)
        showKeywordHelp();
    return QDialog::eventFilter(watched, event);
}

void TTfrmMetaSourceColumn::InsertAtCaret(const QString& text)
{
    QTextCursor cursor = m_sql->textCursor();
    // Dropping the selection first makes the text go in at the caret instead of replacing selected
    // text. Setting the cursor back afterwards leaves the caret after the inserted text.
    cursor.clearSelection();
    cursor.insertText(text);
    m_sql->setTextCursor(cursor);
}

// Keeps the text for "Продолжить поиск". With fromStart the search restarts at position 0;
// otherwise it continues from the kept m_searchPosition. On failure it shows the text followed by
// " не найдено" and returns false.
bool TTfrmMetaSourceColumn::Search(const QString& text, bool fromStart)
{
    m_searchText = text;
    if (fromStart)
        m_searchPosition = 0;
    if (MemoFindNext(m_sql, text, m_searchPosition))
        return true;
    uiService().showMessage(text + QStringLiteral(" не найдено"));
    return false;
}

// Takes the part of the chosen parameter line before the first '=' and wraps it in square
// brackets. For example, "PROD=…" inserts "[PROD]", the form that unreplacedMacros reports when it
// is left unreplaced. A line without '=' is used whole.
void TTfrmMetaSourceColumn::insertVariable()
{
    QStringList list = m_copy->LinkParameters();
    int index = 0;
    TQnStringsDialog dialog(this);
    if (dialog.execute(index, list, QStringLiteral("Выберите переменную")))
        InsertAtCaret(QLatin1Char('[') + list.value(index).section(QLatin1Char('='), 0, 0) + QLatin1Char(']'));
}

// Inserts the part of the TagLines entry before its first '=', that is, the BEGIN/END comment pair
// without its description.
void TTfrmMetaSourceColumn::insertTag()
{
    QStringList list = TagLines();
    int index = 0;
    TQnStringsDialog dialog(this);
    if (dialog.execute(index, list, QStringLiteral("Выберите тэг")))
        InsertAtCaret(list.value(index).section(QLatin1Char('='), 0, 0));
}

// Writes the one chosen name into column 0 ("База данных") of every row of the tables grid. The
// row count does not change.
void TTfrmMetaSourceColumn::setTableAliases()
{
    QStringList list = aliasNames();
    int index = 0;
    TQnStringsDialog dialog(this);
    if (!dialog.execute(index, list, QStringLiteral("Выберите алиас")))
        return;
    for (int r = 0; r < m_tablesGrid->rowCount(); ++r)
        setCell(m_tablesGrid, r, 0, list.value(index));
}

void TTfrmMetaSourceColumn::clearTableAliases()
{
    if (!uiService().confirmOk(QStringLiteral("Очистить алиасы у таблиц?")))
        return;
    for (int r = 0; r < m_tablesGrid->rowCount(); ++r)
        setCell(m_tablesGrid, r, 0, QString());
}

// SaveForm runs first because LoadForm then rewrites every control from the copy. Without it,
// unsaved edits on the other pages would be lost.
void TTfrmMetaSourceColumn::clearTables()
{
    if (!uiService().confirmOk(QStringLiteral("Очистить список таблиц?")))
        return;
    SaveForm();
    m_copy->Tables().FreeAll();
    LoadForm();
}

// The same save, clear, reload order as clearTables, here for the field list.
void TTfrmMetaSourceColumn::clearFields()
{
    if (!uiService().confirmOk(QStringLiteral("Удалить поля?")))
        return;
    SaveForm();
    m_copy->Fields().FreeAll();
    LoadForm();
}

// index is the position in m_scripts, which follows kScriptInputs. Without a handler nothing
// happens. The handler receives the current name and may change it, and the edit is updated only
// when it returns true.
void TTfrmMetaSourceColumn::chooseScript(int index)
{
    const auto& choose = m_copy->OnGetScriptEvent();
    if (!choose)
        return;
    QString name = m_scripts[index]->text();
    if (choose(this, name))
        m_scripts[index]->setText(name);
}

void TTfrmMetaSourceColumn::choosePath()
{
    UiFileRequest request;
    request.initialDir = m_path->text();
    request.fileName = m_path->text();
    if (uiService().openFile(request))
        m_path->setText(request.fileName);
}

// Saves first so the connection string is resolved from the technology and alias now in the form.
// The copy changes only if the connection editor accepts.
void TTfrmMetaSourceColumn::setupConnection()
{
    SaveForm();
    QString text = m_copy->ResolveConnectionString();
    if (TQnConnectionList::EditConnectionStringText(text))
        m_copy->SetConnectionString(text);
}

// Only BDE and ADO are tested; other technologies do nothing. A message appears only on success,
// so a failed connection shows nothing here unless a call raises.
void TTfrmMetaSourceColumn::testConnection()
{
    SaveForm();
    const TDataTechnology t = m_copy->DataTechnology();
    if (t == dtBDE) {
        TSqlSession* session = m_copy->BDESession();
        if (!session)
            return;
        if (TSqlDatabase* db = session->openDatabase(m_copy->DataBaseName()); db && db->connected())
            uiService().showMessage(QStringLiteral("Успешное соединение"));
    } else if (t == dtADO) {
        // The document's connection of that name, as "Показать таблицы" reaches it.
        if (m_copy->OnDBConnect())
            m_copy->OnDBConnect()(m_copy, m_copy->DataBaseName());
        // Whatever DesignDatabase puts into temporary is destroyed when the method returns.
        std::unique_ptr<TSqlDatabase> temporary;
        if (m_copy->DesignDatabase(temporary).connected())
            uiService().showMessage(QStringLiteral("Успешное соединение"));
    }
}

void TTfrmMetaSourceColumn::startExplorer()
{
    // An unset program path and a failed start both give the same message.
    const QString program = DatabaseExplorer();
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        uiService().showMessage(QStringLiteral("DB Explorer не установлен"));
}

// ---- trial runs ----

TQnDBEditDlg* TTfrmMetaSourceColumn::ensureRecordDialog()
{
    // Created once and parented to this dialog. Each call rebinds it to m_copy and prepares it
    // again, so it follows the copy's latest state.
    if (!m_recordDialog)
        m_recordDialog = new TQnDBEditDlg(this);
    m_recordDialog->SetMetaSource(m_copy);
    m_recordDialog->Prepare();
    return m_recordDialog;
}

void TTfrmMetaSourceColumn::showData()
{
    // Releasing the data sets before saving and preparing makes the result page show data built
    // from the current form, not a data set opened earlier. Page 5 is "Результат".
    m_copy->ReleaseDataSets();
    SaveForm();
    m_copy->Prepare();
    m_pages->setCurrentIndex(5);
    if (m_copy->dataSet() && !m_copy->dataSet()->active())
        m_copy->dataSet()->open();
    ensureRecordDialog();
    // The captions and widths are the fields' by now.
    FitColumnsToFields(m_resultGrid);
}

// Returns true after the message, telling the caller to stop.
bool TTfrmMetaSourceColumn::refuseQueryRecords()
{
    // A query's rows are read only: the record window has no table to write to.
    if (TDataType(kindIndex()) != dtQuery)
        return false;
    uiService().showMessage(QStringLiteral("У источника типа «Запрос» нет таблицы, поля которой можно "
                                           "редактировать. Для редактирования выберите тип «Таблица» "
                                           "или «Запрос и Таблица»."));
    return true;
}

// Runs when column 1 of the fields grid changes. It puts the new label on the open data set's
// field and on the same field of the edit data set, then refreshes that header. Nothing happens
// without an active data set or a matching field. The column can widen but never shrinks, being
// the larger of its width and the field's.
void TTfrmMetaSourceColumn::showCaption(int row)
{
    TDataSet* shown = m_copy->dataSet();
    if (!shown || !shown->active())
        return;
    // A scratch meta field, used only to derive the data field name from the grid's field name
    // through GetDataFieldName.
    TQnMetaField meta;
    meta.FieldName = m_fieldsGrid->item(row, 0) ? m_fieldsGrid->item(row, 0)->text() : QString();
    const QString caption = m_fieldsGrid->item(row, 1) ? m_fieldsGrid->item(row, 1)->text().trimmed() : QString();
    // As the source labels its fields: a blank caption shows the field's name.
    const QString label = caption.isEmpty() ? meta.FieldName.trimmed() : caption;
    const QString name = meta.GetDataFieldName().trimmed();
    TField* field = shown->findField(name);
    if (name.isEmpty() || !field)
        return;
    field->setDisplayLabel(label);
    if (TField* edited = m_copy->EditDataSet() ? m_copy->EditDataSet()->findField(name) : nullptr)
        edited->setDisplayLabel(label);
    const int column = m_resultModel->columnOf(field);
    if (column < 0)
        return;
    // Makes the view redraw that single header section so the new label shows.
    emit m_resultModel->headerDataChanged(Qt::Horizontal, column, column);
    m_resultGrid->setColumnWidth(column, std::max(m_resultGrid->columnWidth(column), FieldColumnWidth(m_resultGrid, column)));
}

// which is 0 for Add, 1 for AddMaket, and any other value for Edit. Without a record dialog, the
// source is first opened through showData after confirmation; declining stops the command.
void TTfrmMetaSourceColumn::recordCommand(int which)
{
    if (refuseQueryRecords())
        return;
    if (!m_recordDialog) {
        if (!uiService().confirmOk(QStringLiteral("Открыть источник?")))
            return;
        showData();
    }
    m_recordDialog->Prepare();
    if (which == 0)
        m_recordDialog->Add();
    else if (which == 1)
        m_recordDialog->AddMaket();
    else
        m_recordDialog->Edit();
}

void TTfrmMetaSourceColumn::editWindow()
{
    if (refuseQueryRecords())
        return;
    // Unlike recordCommand, this neither releases nor opens the data sets; it saves, prepares and
    // goes straight to the edit window.
    SaveForm();
    m_copy->Prepare();
    ensureRecordDialog()->Edit();
}

void TTfrmMetaSourceColumn::listTables()
{
    SaveForm();
    // The OnDBConnect handler gets the chance to connect the database named in the form before the
    // tables are listed.
    if (m_copy->OnDBConnect())
        m_copy->OnDBConnect()(m_copy, m_copy->DataBaseName());
    m_tableList->clear();
    m_tableList->addItems(m_copy->ListTables());
}

void TTfrmMetaSourceColumn::listFields()
{
    // Lists the fields of the table selected in the table list; does nothing without a selection.
    if (!m_tableList->currentItem())
        return;
    m_tableFieldList->clear();
    m_tableFieldList->addItems(m_copy->ListTableFields(m_tableList->currentItem()->text()));
}

namespace {

// The names in square brackets a query text still holds after its links and
// variables were put in: "[PROD]".
QStringList unreplacedMacros(const QString& sql)
{
    // Matches bracketed names that start with a letter or underscore, keeping each once, ignoring
    // case, in the order first seen, brackets included. Example: "[a] [A] [1x]" gives ["[a]"],
    // since "[1x]" starts with a digit.
    QStringList found;
    static const QRegularExpression macro(QStringLiteral("\\[[A-Za-z_][A-Za-z0-9_]*\\]"));
    for (auto it = macro.globalMatch(sql); it.hasNext();) {
        const QString name = it.next().captured(0);
        if (!found.contains(name, Qt::CaseInsensitive))
            found << name;
    }
    return found;
}

} // namespace

void TTfrmMetaSourceColumn::showTableFields()
{
    SaveForm();
    // Only EQnError is handled here; other exceptions propagate to the command's guardedCall.
    try {
        m_copy->Prepare();
        m_copy->AddMissingFields();
    } catch (const EQnError& e) {
        // The source cannot open yet: it gets no new fields, and the designer learns why.
        QString text = QStringLiteral("Поля не получены: ") + e.message();
        // Unreplaced macros are listed only when the data set is a TSqlQuery.
        const auto* query = qobject_cast<const TSqlQuery*>(m_copy->dataSet());
        const QStringList macros = query ? unreplacedMacros(query->sql()) : QStringList();
        if (!macros.isEmpty())
            text += QStringLiteral("\nВ тексте запроса не заменено: %1. Значение макроподстановке даёт связь "
                                   "источника или переменная, а их с таким именем пока нет.")
                        .arg(macros.join(QStringLiteral(", ")));
        uiService().error(text);
    }
    // Runs whether or not the fields were fetched, so the grid shows whatever fields the copy now
    // has.
    LoadForm();
}

void TTfrmMetaSourceColumn::tryOpen()
{
    SaveForm();
    m_copy->Prepare();
    TDataSet* ds = m_copy->dataSet();
    if (!ds)
        return;
    // The data set is closed again after the window only if it was closed beforehand, so an open
    // result page keeps its data.
    const bool wasActive = ds->active();
    ds->open();
    m_copy->ShowDataSetWindow(ds);
    if (!wasActive)
        ds->close();
}

void TTfrmMetaSourceColumn::showSqlText()
{
    SaveForm();
    // Releasing before Prepare rebuilds the data set, so the SQL window shows the text made from
    // the form just saved.
    m_copy->ReleaseDataSets();
    m_copy->Prepare();
    if (m_copy->dataSet())
        m_copy->ShowSQLWindow(m_copy->dataSet());
}

void TTfrmMetaSourceColumn::collectSql()
{
    if (!uiService().confirmOk(QStringLiteral("Собрать текст запроса из связей таблиц")))
        return;
    SaveForm();
    m_copy->ApplyDictionaryTerms();
    // Overwrites the whole editor text, hence the confirmation. The copy's SQL takes the new text
    // only at the next SaveForm.
    m_sql->setPlainText(m_copy->CollectSQL());
}

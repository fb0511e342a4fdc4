/*
 * A dialog that edits a virtual database's name and file format. It can also copy the tables of a
 * connection into the database. The caller sets the session before the database, because
 * SetDatabase loads the form through LoadDatabase, which needs both. Ticking "Создать по образцу"
 * fills the connection box with the list's aliases and chooses every table of the first one, and
 * chooseTables can then narrow that choice. On OK, done runs ApplyChanges through guardedCall and
 * keeps the dialog open when that reports failure. InstallCDSEditors registers this dialog as the
 * session's database editor.
 */
#include "data/ui/cds_database_editor.h"

#include "data/connection_list.h"
#include "data/ui/cds_table_editor.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/multi_string_dialog.h"
#include "foundation/ui/slot_guard.h"
#include "platform/ui/ui_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCDSDatabaseEditor::TfrmCDSDatabaseEditor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Редактор виртуальной БД"));
    m_name = new QLineEdit(this);
    m_fileType = new QComboBox(this);
    m_chooseTables = new QPushButton(QStringLiteral("Выбрать таблицы"), this);
    m_count = new QLabel(QStringLiteral("0 из 0"), this);
    m_byTemplate = new QCheckBox(QStringLiteral("Создать по образцу"), this);
    m_connection = new QComboBox(this);
    // The connection box is usable only while "Создать по образцу" is ticked.
    m_connection->setEnabled(false);
    m_panel = new TQnComPanel(this);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(new QLabel(QStringLiteral("Имя базы данных"), this), 0, 0, 1, 2);
    grid->addWidget(m_name, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Формат файла"), this), 2, 0, 1, 2);
    grid->addWidget(m_fileType, 3, 0, 1, 2);
    grid->addWidget(m_byTemplate, 4, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Подключение"), this), 5, 0, 1, 2);
    grid->addWidget(m_connection, 6, 0, 1, 2);
    grid->addWidget(m_chooseTables, 7, 0);
    grid->addWidget(m_count, 7, 1);
    grid->setRowStretch(8, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(grid, 1);
    layout->addWidget(m_panel);
    setTabOrder(m_name, m_panel);
    setTabOrder(m_panel, m_fileType);
    setTabOrder(m_fileType, m_chooseTables);
    setTabOrder(m_chooseTables, m_byTemplate);
    setTabOrder(m_byTemplate, m_connection);
    resize(266, 271);

    // Each handler runs through guardedCall, the same wrapper whose false result done treats as a
    // failed apply.
    connect(m_byTemplate, &QCheckBox::clicked, this,
            [this] { guardedCall([this] { createByTemplateClicked(); }); });
    connect(m_connection, &QComboBox::currentIndexChanged, this,
            [this] { guardedCall([this] { connectionChanged(); }); });
    connect(m_chooseTables, &QPushButton::clicked, this, [this] { guardedCall([this] { chooseTables(); }); });
}

TfrmCDSDatabaseEditor::~TfrmCDSDatabaseEditor() = default;

TQnConnectionList* TfrmCDSDatabaseEditor::connectionList() const
{
    // Null when there is no session, or when its list is not a TQnConnectionList.
    return m_session ? qobject_cast<TQnConnectionList*>(m_session->ConnectionList()) : nullptr;
}

void TfrmCDSDatabaseEditor::SetDatabase(TQnCDSDatabase* database)
{
    // Setting the same database again does not reload, so edits already typed into the form
    // survive.
    if (database == m_database)
        return;
    m_database = database;
    LoadDatabase();
}

void TfrmCDSDatabaseEditor::showCount(int chosen, int available)
{
    m_count->setText(QStringLiteral("%1 из %2").arg(chosen).arg(available));
}

void TfrmCDSDatabaseEditor::LoadDatabase()
{
    if (!m_database)
        throw ECDSError(QStringLiteral("База данных не инициализирована"));
    if (!m_session)
        throw ECDSError(QStringLiteral("Сессия не инициализирована"));
    // Without a connection list, the template box is disabled and nothing here enables it again.
    if (!m_session->ConnectionList())
        m_byTemplate->setEnabled(false);
    // The tables button waits until a connection has been chosen.
    m_chooseTables->setEnabled(false);
    m_name->setText(m_database->DatabaseName());
    QStringList formats;
    TQnCDSDatabase::GetFileFormatNames(&formats);
    m_fileType->clear();
    m_fileType->addItems(formats);
    // A format missing from the names makes indexOf return -1, which leaves the box with no
    // selection.
    m_fileType->setCurrentIndex(int(formats.indexOf(TQnCDSDatabase::FileFormatToStr(m_database->FileFormat()))));
    showCount(m_available, m_available);
}

void TfrmCDSDatabaseEditor::chooseAllTablesOf(const QString& alias)
{
    // Callers check the list first; this helper assumes it is there.
    TQnConnectionList* list = connectionList();
    list->SelectConnection(alias);
    list->GetTableNames(&m_chosen, false);
    // Every table counts as chosen: a connection with 12 tables shows "12 из 12".
    m_available = int(m_chosen.size());
    showCount(m_available, m_available);
}

void TfrmCDSDatabaseEditor::createByTemplateClicked()
{
    if (m_byTemplate->isChecked()) {
        m_connection->setEnabled(true);
        TQnConnectionList* list = connectionList();
        if (!list)
            return;
        QStringList aliases;
        list->GetAliasNames(&aliases);
        {
            // Signals are blocked so filling the box does not run connectionChanged as well; the
            // first alias is chosen explicitly below.
            const QSignalBlocker block(m_connection);
            m_connection->clear();
            m_connection->addItems(aliases);
            m_connection->setCurrentIndex(aliases.isEmpty() ? -1 : 0);
        }
        // With no aliases, the tables button stays disabled and the count label keeps its last
        // text.
        if (aliases.isEmpty())
            return;
        m_chooseTables->setEnabled(true);
        chooseAllTablesOf(aliases.first());
        return;
    }
    {
        // Unticking empties the box but leaves m_chosen as it is; ApplyChanges ignores it while
        // the box is unticked.
        const QSignalBlocker block(m_connection);
        m_connection->clear();
    }
    m_connection->setEnabled(false);
    m_chooseTables->setEnabled(false);
    showCount(0, 0);
}

void TfrmCDSDatabaseEditor::connectionChanged()
{
    if (!connectionList())
        return;
    // The index is -1 when the list has no aliases, which resets the choice to "0 из 0".
    if (m_connection->currentIndex() < 0) {
        m_chosen.clear();
        m_available = 0;
    } else {
        chooseAllTablesOf(m_connection->currentText());
        return;
    }
    showCount(m_available, m_available);
}

void TfrmCDSDatabaseEditor::chooseTables()
{
    TQnConnectionList* list = connectionList();
    // The dialog needs a selected connection to list its tables.
    if (!list || m_connection->currentIndex() < 0)
        return;
    list->SelectConnection(m_connection->currentText());
    QStringList all;
    list->GetTableNames(&all, false);
    TQnMultiStringDialog dialog(this);
    dialog.execute(all, m_chosen, QStringLiteral("Таблицы"), QStringLiteral("Доступные таблицы"),
                   QStringLiteral("Копируемые таблицы"));
    // The total shown is still m_available from the last chooseAllTablesOf, not the size of the
    // list just read.
    showCount(int(m_chosen.size()), m_available);
}

void TfrmCDSDatabaseEditor::ApplyChanges()
{
    if (!m_database || !m_session)
        return;
    const QString name = m_name->text();
    // The name is checked only when it changed, so keeping the current name never collides with
    // the database itself.
    if (name != m_database->DatabaseName()) {
        if (name.isEmpty())
            throw ECDSError(QStringLiteral("Имя базы данных не может быть пустым"));
        if (m_session->DatabaseExists(name))
            throw ECDSError(QStringLiteral("База данных с именем %1 уже существует").arg(name));
        // Renaming happens first, so if the copy below raises, the new name and the format remain
        // set.
        m_database->SetDatabaseName(name);
    }
    m_database->SetFileFormat(TQnCDSDatabase::StrToFileFormat(m_fileType->currentText()));
    // Tables are copied only while the box is ticked and a connection is selected.
    if (m_byTemplate->isChecked() && m_connection->currentIndex() >= 0)
        m_session->CopyTablesFromConnection(m_connection->currentText(), m_database, m_chosen);
}

void TfrmCDSDatabaseEditor::done(int result)
{
    // On OK, a failed ApplyChanges returns without closing, so the user can correct the form.
    if (result == mrOk && !guardedCall([this] { ApplyChanges(); }))
        return;
    QDialog::done(result);
}

void InstallCDSEditors()
{
    TQnCDSSession::SetDatabaseEditor([](TQnCDSSession* session, TQnCDSDatabase* database) {
        TfrmCDSDatabaseEditor form(QApplication::activeWindow());
        form.SetSession(session);
        form.SetDatabase(database);
        // The editor reports true only when the form was accepted.
        return form.exec() == mrOk;
    });
    InstallCDSTableEditor();
}

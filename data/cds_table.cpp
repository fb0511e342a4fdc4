#include "data/cds_table.h"

TQnCDSTable::TQnCDSTable(QObject* owner)
    : TMemTable(owner), m_session(DefaultCDSSession())
{
}

TQnCDSTable::~TQnCDSTable() = default;

void TQnCDSTable::AttachToTable()
{
    close();
    m_attached = false;
    m_database = nullptr;
    TQnCDSDatabase* database = m_session ? m_session->FindDatabase(m_databaseName) : nullptr;
    if (!database)
        throw ECDSError(QStringLiteral("База данных с именем %1 не найдена").arg(m_databaseName));
    m_database = database;

    m_table = nullptr;
    TMemTable* table = database->FindTable(m_tableName);
    if (!table)
        throw ECDSError(QStringLiteral("Таблица с именем %1 не найдена").arg(m_tableName));
    m_table = table;

    cloneCursor(table, false, false);

    // Before a post the shared table stands on the clone's record, so that its
    // own handlers, run after the post and after a delete, see that record.
    QPointer<TMemTable> shared = table;
    setBeforePost([shared](TDataSet* self) {
        if (shared && shared->active() && self->bookmark() != kNoBookmark
            && shared->bookmarkValid(self->bookmark()))
            shared->gotoBookmark(self->bookmark());
    });
    setAfterPost(table->afterPost());
    setAfterDelete(table->afterDelete());
    // After every open: the index is set again and filtering is on, so an
    // empty filter text shows every record.
    setAfterOpen([](TDataSet* self) {
        const QString index = self->indexFieldNames();
        self->setIndexFieldNames(QString());
        self->setIndexFieldNames(index);
        self->setFiltered(false);
        self->setFiltered(true);
    });
    m_attached = true;
    close();
}

void TQnCDSTable::doOpen()
{
    if (m_attached && !m_table)
        throw ECDSError(QStringLiteral("Таблица с именем %1 не найдена").arg(m_tableName));
    TMemTable::doOpen();
}

QVariant TQnCDSTable::GetMaxValue(const QString& fieldName)
{
    if (!m_table)
        return {};
    if (!m_table->active())
        m_table->open();
    return m_table->maxValue(fieldName);
}

void TQnCDSTable::SetFilterText(const QString& text)
{
    if (active() && filtered()) {
        setFiltered(false);
        setFilter(text);
        setFiltered(true);
    } else {
        setFilter(text);
    }
}

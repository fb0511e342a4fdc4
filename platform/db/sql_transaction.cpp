/*
 * Begins work on one connection as a transaction, or as a numbered savepoint when the server
 * already has one open; commit ends or releases it, and rollback, which the destructor also runs,
 * undoes it at most once.
 */
#include "platform/db/sql_transaction.h"
#include "platform/db/sql_database.h"

TSqlTransaction::TSqlTransaction(TSqlDatabase& db) : m_db(&db)
{
    if (db.serverInTransaction()) {
        static int counter = 0;
        m_savepoint = QStringLiteral("vesk_work_%1").arg(++counter);
        db.savepoint(m_savepoint);
    } else {
        db.startTransaction();
    }
    m_open = true;
}

TSqlTransaction::~TSqlTransaction()
{
    try {
        rollback();
    } catch (...) {
        // What failed is told already; the server ends a transaction its
        // connection leaves.
    }
}

void TSqlTransaction::commit()
{
    if (!m_open || !m_db)
        return;
    if (m_savepoint.isEmpty())
        m_db->commit();
    else
        m_db->releaseSavepoint(m_savepoint);
    m_open = false;
}

void TSqlTransaction::rollback()
{
    if (!m_open || !m_db || !m_db->connected())
        return;
    // Cleared before rolling back, so a rollback that raises is not tried again by the destructor.
    m_open = false;
    if (m_savepoint.isEmpty()) {
        if (m_db->inTransaction())
            m_db->rollback();
    } else {
        m_db->rollbackToSavepoint(m_savepoint);
    }
}

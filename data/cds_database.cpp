/*
 * Keeps the named in-memory tables of one virtual database. m_tables owns the table objects and
 * m_names holds their names at the same positions, so every add, delete, exchange and extraction
 * changes both lists together. Name lookups compare with ansiSameText and return the first match.
 * Index accessors go through checkIndex, which raises EListError when either list is too short.
 * New and edited tables pass through one process-wide structure editor set by SetTableEditor, and
 * every stored name must first pass the plain-name check.
 */
#include "data/cds_database.h"

#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"

namespace {

// A function-local static exists on first use, whatever the static initialisation order, and every
// database shares it. While it holds no function, EditTable returns false.
TQnCDSTableEditor& tableEditor()
{
    static TQnCDSTableEditor editor;
    return editor;
}

} // namespace

bool isPlainDocumentName(const QString& name)
{
    // Rejects anything that would not stay one path component, e.g. "a/b", "..", or a name
    // containing a tab (0x09) or DEL (0x7F).
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

void checkPlainDocumentName(const QString& name)
{
    if (!isPlainDocumentName(name))
        throw ECDSError(QStringLiteral("Недопустимое имя \"%1\"").arg(name));
}

TQnCDSDatabase::TQnCDSDatabase(QObject* owner)
    : QObject(owner), m_tables(true)
{
    // The list is created owning. Its extraction hook drops the matching name when a table leaves
    // the list by some other way than DeleteTableAt.
    m_tables.setOnExtract([this](TQnComponentList* sender, int position) {
        TableExtracted(sender, position);
    });
}

// The hook is removed before clearing, so emptying the list during destruction does not call back
// into TableExtracted.
TQnCDSDatabase::~TQnCDSDatabase()
{
    // The list frees the tables; their names go with them.
    m_tables.setOnExtract(nullptr);
    m_tables.clear();
}

void TQnCDSDatabase::SetDatabaseName(const QString& name)
{
    checkPlainDocumentName(name);
    // The uniqueness check runs only when the name actually changes and a session has installed
    // m_nameTaken. A database with no check accepts any plain name.
    if (name != m_databaseName && m_nameTaken && m_nameTaken(name, this))
        throw ECDSError(QStringLiteral("Таблица с именем %1 уже существует").arg(name));
    m_databaseName = name;
}

void TQnCDSDatabase::SetFileFormatStr(const QString& text)
{
    // Only an exact, case-sensitive "TXT" selects text; "txt" yields XML here, while
    // StrToFileFormat ignores case.
    m_fileFormat = text == QLatin1String("TXT") ? cffTXT : cffXML;
}

TMemTable* TQnCDSDatabase::AddTable(const QString& name)
{
    checkPlainDocumentName(name);
    auto* table = new TMemTable();
    RegisterTable(table, name);
    return table;
}

void TQnCDSDatabase::RegisterTable(TMemTable* table, const QString& name)
{
    checkPlainDocumentName(name);
    m_tables.add(table);
    m_names.append(name);
    // The counter only grows and is read by NewTable before AddTable raises it. With the counter
    // at 3 the default name is "Table_3" and the counter becomes 4, even if earlier tables were
    // deleted.
    ++m_tableCounter;
}

TMemTable* TQnCDSDatabase::AddCopyOfDataSet(const TDataSet& source, const QString& name)
{
    checkPlainDocumentName(name);
    auto table = std::make_unique<TMemTable>();
    table->fieldDefs() = source.fieldDefs();
    // Copied definitions become writable and optional, so rows can be filled in the copy whatever
    // constraints the source had.
    for (int i = 0; i < table->fieldDefs().count(); ++i) {
        TFieldDef& def = table->fieldDefs()[i];
        def.readOnly = false;
        def.required = false;
    }
    // The integer key is appended after the copied fields, and INDEX_ID on it is made current
    // before createDataSet builds the table.
    table->fieldDefs().add(QStringLiteral("CDS_ID"), TFieldType::ftInteger);
    table->addIndex(QStringLiteral("INDEX_ID"), QStringLiteral("CDS_ID"));
    table->setIndexName(QStringLiteral("INDEX_ID"));
    table->createDataSet();
    table->setPacketRecords(-1);
    // The unique_ptr gives up the table only after all setup succeeded, so an exception above
    // frees the half-built table. RegisterTable then hands it to m_tables.
    TMemTable* result = table.release();
    RegisterTable(result, name);
    return result;
}

TMemTable* TQnCDSDatabase::NewTable()
{
    TMemTable* table = AddTable(QStringLiteral("Table_%1").arg(m_tableCounter));
    bool ok = false;
    try {
        ok = EditTable(table);
    } catch (...) {
        DeleteTableAt(IndexOfTableObject(table));
        throw;
    }
    if (!ok) {
        DeleteTableAt(IndexOfTableObject(table));
        return nullptr;
    }
    return table;
}

bool TQnCDSDatabase::EditTable(TMemTable* table)
{
    if (!table || !tableEditor())
        return false;
    return tableEditor()(this, table);
}

bool TQnCDSDatabase::DeleteTable(TMemTable* table)
{
    if (!table)
        return false;
    UiMessage msg;
    msg.type = TMsgDlgType::mtConfirmation;
    msg.caption = QStringLiteral("Удаление таблицы");
    msg.text = QStringLiteral("Вы действительно хотите удалить таблицу %1?").arg(GetNameOfTable(table));
    msg.buttons = mbYesNo;
    // Nothing is removed unless the user answers Yes.
    if (uiService().messageBox(msg) != mrYes)
        return false;
    const int index = IndexOfTableObject(table);
    if (index >= 0)
        DeleteTableAt(index);
    else
        delete table;
    return true;
}

void TQnCDSDatabase::RenameTable(TMemTable* table, const QString& newName)
{
    const int index = IndexOfTableObject(table);
    if (index < 0)
        throw ECDSError(QStringLiteral("Таблица с именем %1 не найдена").arg(QString()));
    // A new name that differs from the current one only in letter case skips the existence test.
    // Any other table with that name, ignoring case, blocks the rename.
    if (!ansiSameText(m_names.at(index), newName) && TableExists(newName))
        throw ECDSError(QStringLiteral("Таблица с именем %1 уже сущетсвует").arg(newName));
    checkPlainDocumentName(newName);
    m_names[index] = newName;
}

TMemTable* TQnCDSDatabase::FindTable(const QString& name) const
{
    const int index = IndexOfTable(name);
    if (index < 0)
        throw ECDSError(QStringLiteral("Таблица с именем %1 не найдена").arg(name));
    return GetTable(index);
}

TMemTable* TQnCDSDatabase::GetTable(int index) const
{
    checkIndex(index);
    // qobject_cast gives nullptr for an item that is not a TMemTable, so callers such as
    // EmptyAllTables test the result.
    return qobject_cast<TMemTable*>(m_tables.items(index));
}

int TQnCDSDatabase::IndexOfTable(const QString& name) const
{
    for (int i = 0; i < m_names.size(); ++i) {
        if (ansiSameText(m_names.at(i), name))
            return i;
    }
    return -1;
}

int TQnCDSDatabase::IndexOfTableObject(const TDataSet* table) const
{
    for (int i = 0; i < m_tables.count(); ++i) {
        if (m_tables.items(i) == table)
            return i;
    }
    return -1;
}

QString TQnCDSDatabase::GetTableName(int index) const
{
    checkIndex(index);
    return m_names.at(index);
}

QString TQnCDSDatabase::GetNameOfTable(const TDataSet* table) const
{
    const int index = IndexOfTableObject(table);
    // An unknown table yields an empty string rather than an error.
    return index < 0 ? QString() : m_names.at(index);
}

void TQnCDSDatabase::GetTableNames(QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    strings->append(m_names);
}

void TQnCDSDatabase::GetFieldNames(const QString& tableName, QStringList* strings) const
{
    // FindTable raises for an unknown name before strings is checked, so a null strings pointer
    // does not hide that error.
    TMemTable* table = FindTable(tableName);
    if (!strings)
        return;
    strings->clear();
    if (table)
        strings->append(table->fieldNames());
}

void TQnCDSDatabase::RemoveTable(const QString& name)
{
    const int index = IndexOfTable(name);
    if (index >= 0)
        DeleteTableAt(index);
}

void TQnCDSDatabase::DeleteTableAt(int index)
{
    checkIndex(index);
    // The list frees the table without reporting an extraction; drop the name here.
    m_names.removeAt(index);
    m_tables.deleteItem(index);
}

void TQnCDSDatabase::ClearTables()
{
    // Names go first. TableExtracted ignores positions outside m_names, so any extraction reported
    // while the list clears changes nothing.
    m_names.clear();
    m_tables.clear();
}

void TQnCDSDatabase::ExchangeTables(int index1, int index2)
{
    checkIndex(index1);
    checkIndex(index2);
    // Both lists are swapped so that names stay at their tables' positions.
    m_tables.exchange(index1, index2);
    m_names.swapItemsAt(index1, index2);
}

void TQnCDSDatabase::EmptyAllTables()
{
    // All or nothing: a closed table raises the closed-data-set error before
    // any table loses its rows.
    for (int i = 0; i < m_tables.count(); ++i) {
        TMemTable* table = GetTable(i);
        if (table && !table->active())
            table->emptyDataSet();
    }
    for (int i = 0; i < m_tables.count(); ++i) {
        if (TMemTable* table = GetTable(i))
            table->emptyDataSet();
    }
}

QString TQnCDSDatabase::FileFormatToStr(TQnCashFileFormat f)
{
    return f == cffTXT ? QStringLiteral("TXT") : QStringLiteral("XML");
}

void TQnCDSDatabase::GetFileFormatNames(QStringList* strings)
{
    if (!strings)
        return;
    strings->clear();
    *strings << QStringLiteral("XML") << QStringLiteral("TXT");
}

TQnCashFileFormat TQnCDSDatabase::StrToFileFormat(const QString& text)
{
    // Case is ignored, so "txt" and "Txt" both select text; anything else is XML.
    return text.compare(QLatin1String("TXT"), Qt::CaseInsensitive) == 0 ? cffTXT : cffXML;
}

void TQnCDSDatabase::SetTableEditor(TQnCDSTableEditor editor)
{
    tableEditor() = std::move(editor);
}

void TQnCDSDatabase::TableExtracted(TQnComponentList*, int position)
{
    // Called by the list when a table leaves it; dropping the same position keeps m_names aligned.
    // Out-of-range positions are ignored.
    if (position >= 0 && position < m_names.size())
        m_names.removeAt(position);
}

void TQnCDSDatabase::checkIndex(int index) const
{
    // Both lists are tested, so an index valid in only one of them still raises.
    if (index < 0 || index >= m_tables.count() || index >= m_names.size())
        throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
}

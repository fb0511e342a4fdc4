/*
 * Moves a memory table's records to and from ini sections. SaveToIni walks the records from the
 * first one, writing the count and then one section per record, while LoadFromIni empties the
 * table and appends one record per stored section. Both choose each field's ini form with
 * iniKindOf, and both wrap the walk in disableControls and enableControls, re-enabling before a
 * failure is rethrown. LoadFromIniFile remembers the file name and loads from a fresh ini object.
 * SetActivateMenu creates the table from its field definitions.
 */
#include "data/ini_client_dataset.h"

#include "platform/ui/ui_service.h"

namespace {

enum class IniKind { None, String, Integer, LargeInt, Float, Memo };

IniKind iniKindOf(const TField* f)
{
    if (f->fieldKind() != TFieldKind::fkData)
        return IniKind::None;
    const TFieldType t = f->dataType();
    // Memo is tested before string, and large integer before integer, so a type that both tests
    // accept takes the more specific form.
    if (isMemoType(t))
        return IniKind::Memo;
    if (isStringType(t))
        return IniKind::String;
    if (t == TFieldType::ftLargeint)
        return IniKind::LargeInt;
    if (isIntegerType(t))
        return IniKind::Integer;
    if (t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD
        || t == TFieldType::ftFMTBcd)
        return IniKind::Float;
    return IniKind::None;
}

// Record 3 of section "ORDERS" is kept in section "ORDERS_3".
QString recordSection(const QString& section, int i)
{
    return section + QLatin1Char('_') + QString::number(i);
}

// A 64-bit integer as the ini file's integers are read: decimal, or
// hexadecimal after "0x" or "$"; 0 for a missing key or other text.
qint64 readLargeInt(const TQnIniFile& ini, const QString& section, const QString& key)
{
    const QString t = ini.ReadString(section, key, QString()).trimmed();
    bool ok = false;
    qint64 v = 0;
    // A text of only "0x" fails the size test, falls through to decimal parsing and gives 0;
    // "0x1F" gives 31, "$FF" 255, "-7" -7 and "12a" 0.
    if (t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X')))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace

TQnIniClientDataSet::TQnIniClientDataSet(QObject* owner) : TMemTable(owner) {}

TQnIniClientDataSet::~TQnIniClientDataSet() = default;

void TQnIniClientDataSet::SaveToIni(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    checkActive();
    const int count = recordCount();
    ini->WriteInteger(section, QStringLiteral("RecordCount"), count);
    disableControls();
    try {
        // The walk leaves the cursor at the end of the data; the earlier position is not restored.
        first();
        for (int i = 0; !eof(); ++i) {
            if (m_saveProcess)
                m_saveProcess(i + 1, count);
            const QString sec = recordSection(section, i);
            // Its section even when no field is kept: the count stays backed.
            ini->AddSection(sec);
            for (TField* f : fields()) {
                switch (iniKindOf(f)) {
                case IniKind::String: ini->WriteString(sec, f->fieldName(), f->asString()); break;
                // int() cuts the value to 32 bits; 64-bit fields take the LargeInt case instead
                // and are written as decimal text.
                case IniKind::Integer: ini->WriteInteger(sec, f->fieldName(), int(f->asInteger())); break;
                case IniKind::LargeInt: ini->WriteString(sec, f->fieldName(), QString::number(f->asInteger())); break;
                case IniKind::Float: ini->WriteFloat(sec, f->fieldName(), f->asFloat()); break;
                case IniKind::Memo:
                    // An empty memo writes an empty list rather than one empty line, so it reads
                    // back empty; otherwise each CRLF-separated line becomes one list entry.
                    ini->WriteStrings(sec, f->fieldName(),
                                      f->asString().isEmpty() ? QStringList()
                                                              : f->asString().split(QStringLiteral("\r\n")));
                    break;
                case IniKind::None: break;
                }
            }
            next();
        }
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

void TQnIniClientDataSet::LoadFromIniFile(const QString& fileName, const QString& section)
{
    // The name is kept even when the load that follows fails.
    m_iniFileName = fileName;
    TQnIniFile ini(fileName);
    LoadFromIni(&ini, section);
}

void TQnIniClientDataSet::LoadFromIni(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // Existing records are dropped first, so a load replaces the data instead of adding to it.
    emptyDataSet();
    const int count = ini->ReadItemCount(section, QStringLiteral("RecordCount"),
                                         [&](int i) { return ini->SectionExists(recordSection(section, i)); });
    disableControls();
    try {
        for (int i = 0; i < count; ++i) {
            if (m_loadProcess)
                m_loadProcess(i + 1, count);
            append();
            const QString sec = recordSection(section, i);
            for (TField* f : fields()) {
                switch (iniKindOf(f)) {
                case IniKind::String: f->setAsString(ini->ReadString(sec, f->fieldName(), QString())); break;
                case IniKind::Integer: f->setAsInteger(ini->ReadInteger(sec, f->fieldName(), 0)); break;
                case IniKind::LargeInt: f->setAsInteger(readLargeInt(*ini, sec, f->fieldName())); break;
                case IniKind::Float: f->setAsFloat(ini->ReadFloat(sec, f->fieldName(), 0.0)); break;
                case IniKind::Memo:
                    f->setAsString(ini->ReadStringList(sec, f->fieldName()).join(QStringLiteral("\r\n")));
                    break;
                case IniKind::None: break;
                }
            }
            post();
        }
    } catch (...) {
        // A record still being inserted is cancelled so its half-read values are dropped; records
        // already posted stay in the table.
        if (state() != TDataSetState::dsBrowse && active())
            cancel();
        enableControls();
        throw;
    }
    enableControls();
}

void TQnIniClientDataSet::SetActivateMenu(bool on)
{
    m_activateMenu = on;
    if (!on || fieldDefs().isEmpty())
        return;
    try {
        createDataSet();
    } catch (const EQnError& e) {
        uiService().error(e.message());
        m_activateMenu = false;
    }
}

/*
 * Keeps a named list of SQL terms (name, group, value, remark) and moves it between ini sections
 * and editing dialogs. Each section stores the list as four parallel string lists, which are read
 * back only when they line up. setDictName loads a dictionary from the ready-made file by section
 * name, ExportToFile and ImportFromFile let the user pick a section through the choose hook, and
 * Edit runs the edit hook on a copy. Both hooks are shared by the whole process and must be
 * installed before these calls do anything.
 */
#include "data/sql_dictionary.h"

#include "foundation/ini_file.h"
#include "platform/core/error.h"
#include "platform/ui/ui_service.h"

#include <QFileInfo>

namespace {

const QString kItemName = QStringLiteral("ITEM_NAME");
const QString kItemGroup = QStringLiteral("ITEM_GROUP");
const QString kItemValue = QStringLiteral("ITEM_VALUE");
const QString kItemRemark = QStringLiteral("ITEM_REMARK");

// A function-local static shared by every dictionary; SetEditHook replaces it for all of them.
TQnSQLDictionary::EditHook& editHook()
{
    static TQnSQLDictionary::EditHook hook;
    return hook;
}

TQnSQLDictionary::ChooseHook& chooseHook()
{
    static TQnSQLDictionary::ChooseHook hook;
    return hook;
}

// Bounds failures raise EListError carrying the bad index and the count.
[[noreturn]] void raiseIndex(int index, int count)
{
    throw EListError(QStringLiteral("Индекс списка вне границ (%1 из %2)").arg(index).arg(count));
}

bool fileUsable(const QString& fileName)
{
    // Only an existing regular file counts; an empty name or a directory gives false.
    return !fileName.isEmpty() && QFileInfo(fileName).isFile();
}

} // namespace

const TQnSQLDictItem& TQnSQLDictItems::at(int index) const
{
    if (index < 0 || index >= count())
        raiseIndex(index, count());
    return m_items[size_t(index)];
}

TQnSQLDictItem& TQnSQLDictItems::at(int index)
{
    if (index < 0 || index >= count())
        raiseIndex(index, count());
    return m_items[size_t(index)];
}

// Names are compared exactly, case included; among duplicates the first match wins.
int TQnSQLDictItems::indexOf(const QString& name) const
{
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)].name == name)
            return i;
    return -1;
}

QStringList TQnSQLDictItems::names() const
{
    QStringList out;
    out.reserve(count());
    for (const TQnSQLDictItem& item : m_items)
        out.append(item.name);
    return out;
}

void TQnSQLDictItems::removeAt(int index)
{
    if (index < 0 || index >= count())
        raiseIndex(index, count());
    m_items.erase(m_items.begin() + index);
}

void AddDictItem(TQnSQLDictItems& items, const QString& name, const QString& group,
                 const QString& value, const QString& remark)
{
    items.append(TQnSQLDictItem{name, group, value, remark});
}

void ClearDictItems(TQnSQLDictItems& items)
{
    items.clear();
}

TQnSQLDictionary::TQnSQLDictionary(QObject* owner) : QObject(owner) {}

TQnSQLDictionary::~TQnSQLDictionary() = default;

void TQnSQLDictionary::setDictName(const QString& name)
{
    // Without a usable ready-made file the name is simply stored and the items stay as they are.
    if (fileUsable(m_readyDictFileName)) {
        TQnIniFile ini(m_readyDictFileName);
        QString found;
        for (const QString& section : ini.ReadSections())
            if (section.compare(name, Qt::CaseInsensitive) == 0) {
                found = section;
                break;
            }
        // When no section matches, the failure is shown and the old name and items are kept.
        if (found.isEmpty()) {
            uiService().failure(QStringLiteral("Словарь %1 не найден").arg(name));
            return;
        }
        LoadFromIni(ini, found);
    }
    // Reached only after a successful load or when there is no file; if LoadFromIni throws, the
    // name stays unchanged.
    m_dictName = name;
}

void TQnSQLDictionary::GetValue(const QString& name, QString& value) const
{
    const int i = m_items.indexOf(name);
    value = i >= 0 ? m_items.at(i).value : QString();
}

QString TQnSQLDictionary::GetValue(const QString& name) const
{
    QString value;
    GetValue(name, value);
    return value;
}

bool TQnSQLDictionary::ItemExists(const QString& name) const
{
    return m_items.indexOf(name) >= 0;
}

// Only the items and the ready-made file name are copied, not the dictionary name; Edit copies
// that separately.
void TQnSQLDictionary::CopyTo(TQnSQLDictionary& dest) const
{
    if (&dest == this)
        return;
    dest.m_items = m_items;
    dest.m_readyDictFileName = m_readyDictFileName;
}

void TQnSQLDictionary::AddDefaultTerms()
{
    static const TQnSQLDictItem defaults[] = {
        {QStringLiteral("TERM_UPPERCASE"), QStringLiteral("SQL"), QStringLiteral("UpperCase"),
         QStringLiteral("Название функции для приведения к верхнему регистру")},
        {QStringLiteral("TERM_FIELD_LEFTBRACKET"), QStringLiteral("SQL"), QStringLiteral("["),
         QStringLiteral("Левая скобка при написании имени поля и таблиы")},
        {QStringLiteral("TERM_FIELD_RIGHTBRACKET"), QStringLiteral("SQL"), QStringLiteral("]"),
         QStringLiteral("Правая скобка при написании имени поля и таблиы")},
        {QStringLiteral("TERM_FIELD_ASPOSTFIX"), QStringLiteral("SQL"), QStringLiteral("_"),
         QStringLiteral("Бописыватея символ/символы к алиасу поля")},
    };
    // Terms already present keep their values; only missing default names are appended.
    for (const TQnSQLDictItem& item : defaults)
        if (!ItemExists(item.name))
            m_items.append(item);
}

void TQnSQLDictionary::SaveToIni(TQnIniFile& ini, const QString& section) const
{
    QStringList names, groups, values, remarks;
    for (const TQnSQLDictItem& item : m_items) {
        names.append(item.name);
        groups.append(item.group);
        values.append(item.value);
        remarks.append(item.remark);
    }
    ini.WriteStrings(section, kItemName, names);
    ini.WriteStrings(section, kItemGroup, groups);
    ini.WriteStrings(section, kItemValue, values);
    ini.WriteStrings(section, kItemRemark, remarks);
}

void TQnSQLDictionary::LoadFromIni(const TQnIniFile& ini, const QString& section)
{
    const QStringList names = ini.ReadStringList(section, kItemName);
    const QStringList groups = ini.ReadStringList(section, kItemGroup);
    const QStringList values = ini.ReadStringList(section, kItemValue);
    const QStringList remarks = ini.ReadStringList(section, kItemRemark);
    // Extra entries in the group, value or remark lists are ignored; with 5 names and 4 values
    // this raises "(4 из 5)".
    const int shortest = int(std::min({groups.size(), values.size(), remarks.size()}));
    // A damaged section is refused whole, so the terms already held survive.
    if (shortest < names.size())
        raiseIndex(shortest, int(names.size()));
    TQnSQLDictItems items;
    for (int i = 0; i < names.size(); ++i)
        AddDictItem(items, names[i], groups[i], values[i], remarks[i]);
    m_items = std::move(items);
}

bool TQnSQLDictionary::chooseSection(const QString& fileName, const QString& caption, bool write)
{
    if (!chooseHook())
        return false;
    // The ini object is built before the file check; a missing file, or one without sections,
    // makes the call return false with nothing written.
    TQnIniFile ini(fileName);
    if (!fileUsable(fileName))
        return false;
    QStringList sections = ini.ReadSections();
    if (sections.isEmpty())
        return false;
    // The first section is preselected; an index the hook leaves out of range counts as a cancel.
    int index = 0;
    if (!chooseHook()(sections, index, caption) || index < 0 || index >= sections.size())
        return false;
    const QString section = sections[index];
    if (write) {
        SaveToIni(ini, section);
        // Only an export writes the file back; an import leaves the file unchanged.
        ini.UpdateFile();
    } else {
        LoadFromIni(ini, section);
    }
    return true;
}

bool TQnSQLDictionary::ExportToFile(const QString& fileName)
{
    return chooseSection(fileName, QStringLiteral("Выберите куда загрузитьсловарь"), true);
}

bool TQnSQLDictionary::ImportFromFile(const QString& fileName)
{
    return chooseSection(fileName, QStringLiteral("Вберите откуда загрузить словарь"), false);
}

bool TQnSQLDictionary::Edit()
{
    if (!editHook())
        return false;
    TQnSQLDictionary copy;
    CopyTo(copy);
    // The name is copied by hand so the editor sees it, but only the items come back on OK.
    copy.m_dictName = m_dictName;
    if (!editHook()(copy))
        return false;
    m_items = copy.m_items;
    return true;
}

void TQnSQLDictionary::SetEditHook(EditHook hook)
{
    editHook() = std::move(hook);
}

void TQnSQLDictionary::SetChooseHook(ChooseHook hook)
{
    chooseHook() = std::move(hook);
}

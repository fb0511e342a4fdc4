/*
 * Keeps button command lines in a QStringList and moves them to and from an ini section, with one
 * numbered key per line under a count key. Captions are not stored: captionOf cuts them from each
 * line on demand, and assignSelected and getCaptions both use it.
 */
#include "foundation/button_list.h"
#include "foundation/bill.h"
#include "foundation/ini_file.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"

namespace {
const QString kCount = QStringLiteral("BUTTON_COUNT");
QString lineKey(int index)
{
    return QStringLiteral("BUTTON_LINE_%1").arg(index);
}
} // namespace

TQnButtonList::TQnButtonList(QObject* owner) : QObject(owner) {}

QString TQnButtonList::getLine(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне допустимых пределов (%1)").arg(index));
    return m_lines[index];
}

bool TQnButtonList::contains(const QString& line) const
{
    const QString wanted = line.trimmed();
    for (const QString& l : m_lines)
        if (l.trimmed() == wanted)
            return true;
    return false;
}

QString TQnButtonList::captionOf(const QString& line)
{
    QString rest = line;
    // The first call's result is dropped, so the caption is what the second call returns from what
    // is left.
    cutCommandField(rest);
    return cutCommandField(rest);
}

void TQnButtonList::assignSelected(const TQnButtonList* source, const QStringList* captions)
{
    clear();
    if (!source || !captions)
        return;
    // Walking the source and breaking on the first match keeps source order and adds each line at
    // most once, however often its caption repeats in captions.
    for (const QString& line : source->m_lines) {
        const QString caption = captionOf(line);
        for (const QString& c : *captions)
            if (ansiSameText(c, caption)) {
                m_lines << line;
                break;
            }
    }
}

void TQnButtonList::getCaptions(QStringList* captions) const
{
    if (!captions)
        return;
    captions->clear();
    for (const QString& line : m_lines)
        *captions << captionOf(line);
}

void TQnButtonList::loadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    clear();
    // The count comes from ReadItemCount, which is handed a test for whether BUTTON_LINE_i exists;
    // any line not present reads as an empty string.
    const int total = ini->ReadItemCount(section, kCount,
                                         [&](int i) { return ini->ValueExists(section, lineKey(i)); });
    for (int i = 0; i < total; ++i)
        m_lines << ini->ReadString(section, lineKey(i), QString());
}

void TQnButtonList::saveToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    // Erasing first drops BUTTON_LINE keys left over from a longer list saved earlier.
    ini->EraseSection(section);
    ini->WriteInteger(section, kCount, count());
    for (int i = 0; i < count(); ++i)
        ini->WriteString(section, lineKey(i), m_lines[i]);
}

#include "foundation/ini_list_tally.h"

#include <algorithm>

#include "platform/ui/ui_service.h"

TQnIniFile::ListTally::ListTally(const TQnIniFile& ini, const QString& section, const QString& countKey,
                                 int declared)
    : m_ini(ini), m_section(section), m_countKey(countKey), m_declared(declared)
{
}

void TQnIniFile::ListTally::lacking(int index)
{
    if (m_lacking == 0) {
        m_first = index;
        m_draws = m_ini.firstReadOf(m_section, m_countKey);
    }
    ++m_lacking;
    if (!m_draws)
        return;
    // Even were every item still to come found, the lacking ones would
    // outnumber the found ones by more than the allowance left.
    const qint64 leastExcess = 2 * qint64(m_lacking) - m_declared;
    if (leastExcess > kDefaultItemAllowance - m_ini.m_allowanceDrawn)
        m_ini.refuseKey(m_ini.keyPlace(m_section, m_countKey, QString::number(m_declared)),
                        QStringLiteral("а большей части этих элементов в файле нет (нет %1 из первых %2)")
                            .arg(m_lacking)
                            .arg(m_found + m_lacking));
}

void TQnIniFile::ListTally::finish()
{
    if (m_lacking == 0)
        return;
    if (m_draws)
        m_ini.m_allowanceDrawn += std::max(0, m_lacking - m_found);
    uiLog(m_ini.keyPlace(m_section, m_countKey, QString::number(m_declared)) +
          QStringLiteral(", в файле нет %1 из них (первого: %2); они прочитаны по умолчанию")
              .arg(m_lacking)
              .arg(m_first));
}

int TQnIniFile::declaredCount(const QString& section, const QString& countKey) const
{
    // Every item a count stands for is at least one line of the file, or a
    // default its loader makes; a count beyond the lines cannot be right.
    return checkedNumber(
        section, countKey, 0, 0, LineCount(),
        QStringLiteral("а число элементов может быть только от 0 до %1 (строк в файле)").arg(LineCount()));
}

bool TQnIniFile::firstReadOf(const QString& section, const QString& countKey) const
{
    // A list read again makes the same items again, no new ones.
    const QString list = fold(section) + QLatin1Char('\n') + fold(countKey);
    if (m_listsRead.contains(list))
        return false;
    m_listsRead.insert(list);
    return true;
}

int TQnIniFile::ReadItemCount(const QString& section, const QString& countKey,
                              const std::function<bool(int index)>& exists) const
{
    const int declared = declaredCount(section, countKey);
    ListTally tally(*this, section, countKey, declared);
    for (int i = 0; i < declared; ++i) {
        if (exists(i))
            tally.found();
        else
            tally.lacking(i);
    }
    tally.finish();
    return declared;
}

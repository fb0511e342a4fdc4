#pragma once
#include <QString>

#include "foundation/ini_file.h"

// The items of one counted list of an ini file as its reader goes through
// them, each found in the file or made of defaults. The program writes every
// item of every list it saves, so items made of defaults come only from a
// hand edit or from damage: a list may lack as many items as it holds, and
// beyond that draws on TQnIniFile::kDefaultItemAllowance, shared by every
// list of one read of the file. A list whose lacking items would overdraw it
// is mostly missing: it refuses the file as soon as that is certain (half
// its count lacking, give or take the allowance), before its items are made,
// so a short file never stands for a great many items. A list read again
// draws nothing more.
class TQnIniFile::ListTally
{
public:
    ListTally(const TQnIniFile& ini, const QString& section, const QString& countKey, int declared);
    ListTally(const ListTally&) = delete;
    ListTally& operator=(const ListTally&) = delete;

    void found() { ++m_found; }
    // Raises EIniFileCorrupt (after a log line) when the list is mostly missing.
    void lacking(int index);
    // Draws on the allowance and logs the lacking items, if any.
    void finish();

private:
    const TQnIniFile& m_ini;
    const QString m_section;   // copies: a caller may pass temporaries
    const QString m_countKey;
    const int m_declared;
    int m_found = 0;
    int m_lacking = 0;
    int m_first = -1;
    bool m_draws = false;   // the first read of this list
};

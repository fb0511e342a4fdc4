#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// The per-field options of a meta source: a field's switch text holds items
// separated by ";", each a keyword alone or a keyword, a blank and a value
// ("READONLY; MEMO 5; PAGE Адрес").

// One keyword of the switch table. Groups 1 to 3 are offered by the meta
// source editor (with their help texts), group 4 is read but not offered.
struct TFieldSwitchKeyword
{
    QString keyword;
    int group = 1;
    QString help;
};

// Every keyword in table order (groups 1, 2, 3, then 4).
const std::vector<TFieldSwitchKeyword>& FieldSwitchKeywords();
// The keywords the editor offers (groups 1 to 3), in order.
QStringList OfferedSwitchKeywords();

// True when keyword (upper-cased, trimmed) occurs anywhere in the switch text
// (upper-cased, trimmed): a plain substring test, so "HIDE" is found in
// "CUBE_HIDE" and inside another item's value too.
bool HasSwitch(const QString& switchText, const QString& keyword);
// The text after the first occurrence of keyword up to the next ";" (or the
// end), trimmed, in its own letter case; empty when HasSwitch is false.
QString GetSwitchValue(const QString& switchText, const QString& keyword);

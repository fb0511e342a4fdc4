#pragma once
#include "foundation/colour_codes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TQnIniFile;

// One colour rule of a grid: cells of FieldName (or whole records) whose value
// meets Condition against Value take FontColor on BackgroundColor.
// Conditions: 0 "=", 1 ">", 2 "<", 3 "<>", 7 "Внутри", 8 "Внутри слева", 9 "Внутри справа".
class TRecordColor
{
public:
    QString Value;
    QString FieldName;
    qint32 FontColor = colour_codes::clNone;
    qint32 BackgroundColor = colour_codes::clNone;
    int Condition = 0;
    bool WholeRow = false;

    void Assign(const TRecordColor& source) { *this = source; }
    // True when a field value meets the rule (any conversion failure: false).
    bool Matches(const QVariant& fieldValue) const;
};

// The caption of a condition code, empty for a code without one.
QString conditionCaption(int condition);
// The code of a caption, -1 for a text that is none.
int conditionOfCaption(const QString& caption);
// The seven captions in code order.
QStringList conditionCaptions();

// The ordered rules of a grid and two of its column options. Owns its rules.
class TGridColor
{
public:
    TGridColor() = default;
    TGridColor(const TGridColor&) = delete;
    TGridColor& operator=(const TGridColor&) = delete;

    int Count() const { return int(m_rules.size()); }
    // The line of rule Index: its field name. Both raise EListError out of range.
    QString Line(int index) const;
    TRecordColor* GetRule(int index) const;
    TRecordColor* AddRule(const QString& fieldName, const QString& value, int condition,
                          qint32 backgroundColor, qint32 fontColor);
    void Delete(int index);
    void Exchange(int a, int b);
    void ClearRules() { m_rules.clear(); }
    void Assign(const TGridColor& source);

    // The ini form (two string lists per rule field and three integers);
    // nothing happens without an ini file. Reading raises the list-index or
    // conversion error of a bad scheme and keeps the rules read until then.
    void ReadFromIni(const TQnIniFile* ini, const QString& section);
    void WriteToIni(TQnIniFile* ini, const QString& section) const;
    void LoadFromFile(const QString& fileName, const QString& section);
    void SaveToFile(const QString& fileName, const QString& section) const;

    qint32 CommonBackground = colour_codes::clWindow;
    int FixedCols = 0;
    int FocusColumn = 0;

private:
    std::vector<std::unique_ptr<TRecordColor>> m_rules;
};

// Section of a stand-alone colour scheme file (*.color).
inline const QString kColorSchemeSection = QStringLiteral("DEFAULT_COLOR_SECTION");

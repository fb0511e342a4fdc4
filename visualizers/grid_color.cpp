/*
 * Keeps a grid's ordered colour rules, maps condition codes to captions, and stores the rules in
 * ini files. In the ini form, each rule field is a parallel string list: line i of every list
 * belongs to rule i. Reading first creates one default rule per field name, then fills their other
 * fields from the remaining lists.
 */
#include "visualizers/grid_color.h"
#include "foundation/date_utils.h"
#include "foundation/ini_file.h"
#include "platform/core/error.h"
#include "platform/text/format.h"

namespace {

// The array index is the condition code. The empty entries are codes 4 to 6, which have no
// caption.
const char* const kCaptions[] = {"=", ">", "<", "<>", "", "", "", "Внутри", "Внутри слева", "Внутри справа"};

const QString kField = QStringLiteral("GRID_COLOR_FIELD");
const QString kValue = QStringLiteral("GRID_COLOR_VALUE");
const QString kType = QStringLiteral("GRID_COLOR_TYPE");
const QString kBackground = QStringLiteral("GRID_COLOR_BACKGOUND_COLOR");
const QString kFont = QStringLiteral("GRID_COLOR_FONT_COLOR");
const QString kWholeRow = QStringLiteral("GRID_COLOR_WHOLE_ROW");
const QString kCommon = QStringLiteral("GRID_COLOR_COMMON_BACKGROUND");
const QString kFixed = QStringLiteral("GRID_COLOR_FIXEDCOLS");
const QString kFocus = QStringLiteral("GRID_COLOR_FOCUSCOULMN");

// Raises EListError for any index outside 0..count-1, including every index of an empty list.
void checkIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
}

// Whole-row flags as written by hand or by the program: "-1", "0", "True",
// "False", any other integer (non-zero is true).
bool boolFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // For example, "-1" gives true and "0" gives false.
    return StrToInt(t) != 0;
}

} // namespace

QString conditionCaption(int condition)
{
    if (condition < 0 || condition >= int(std::size(kCaptions)))
        return QString();
    return QString::fromUtf8(kCaptions[condition]);
}

int conditionOfCaption(const QString& caption)
{
    // Without this, an empty caption would find code 4, one of the captionless entries.
    if (caption.isEmpty())
        return -1;
    for (int i = 0; i < int(std::size(kCaptions)); ++i)
        if (caption == QString::fromUtf8(kCaptions[i]))
            return i;
    return -1;
}

QStringList conditionCaptions()
{
    QStringList list;
    for (int i = 0; i < int(std::size(kCaptions)); ++i)
        if (*kCaptions[i])
            list << QString::fromUtf8(kCaptions[i]);
    return list;
}

bool TRecordColor::Matches(const QVariant& fieldValue) const
{
    try {
        // Any EQnError from the comparison, such as a value that does not convert, counts as no
        // match.
        return CompareByCondition(fieldValue, QVariant(Value), Condition);
    } catch (const EQnError&) {
        return false;
    }
}

QString TGridColor::Line(int index) const
{
    checkIndex(index, Count());
    return m_rules[size_t(index)]->FieldName;
}

TRecordColor* TGridColor::GetRule(int index) const
{
    checkIndex(index, Count());
    return m_rules[size_t(index)].get();
}

TRecordColor* TGridColor::AddRule(const QString& fieldName, const QString& value, int condition,
                                  qint32 backgroundColor, qint32 fontColor)
{
    auto rule = std::make_unique<TRecordColor>();
    rule->FieldName = fieldName;
    rule->Value = value;
    rule->Condition = condition;
    rule->BackgroundColor = backgroundColor;
    rule->FontColor = fontColor;
    m_rules.push_back(std::move(rule));
    return m_rules.back().get();
}

void TGridColor::Delete(int index)
{
    checkIndex(index, Count());
    // The rules after the deleted one move down one index.
    m_rules.erase(m_rules.begin() + index);
}

void TGridColor::Exchange(int a, int b)
{
    checkIndex(a, Count());
    checkIndex(b, Count());
    // Only the owning pointers are swapped. A pointer from GetRule still points at the same rule,
    // which now sits at the other index.
    std::swap(m_rules[size_t(a)], m_rules[size_t(b)]);
}

void TGridColor::Assign(const TGridColor& source)
{
    // Clearing first on self-assignment would destroy the rules before they are copied.
    if (&source == this)
        return;
    ClearRules();
    for (const auto& r : source.m_rules)
        m_rules.push_back(std::make_unique<TRecordColor>(*r));
    CommonBackground = source.CommonBackground;
    FixedCols = source.FixedCols;
    FocusColumn = source.FocusColumn;
}

void TGridColor::ReadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ClearRules();
    QStringList lines;
    ini->ReadStrings(section, kField, &lines);
    for (const QString& field : lines)
        AddRule(field, QString(), 0, colour_codes::clNone, colour_codes::clNone);
    auto each = [&](const QString& key, const std::function<void(TRecordColor&, const QString&)>& set) {
        QStringList values;
        ini->ReadStrings(section, key, &values);
        // Line i of every list belongs to rule i: a line past the rules is no rule's.
        if (values.size() > Count())
            ini->RefuseValue(section, key + QStringLiteral("_Lines"), QString::number(values.size()),
                             QStringLiteral("а правил в списке %1 только %2").arg(kField).arg(Count()));
        for (int i = 0; i < values.size(); ++i)
            set(*GetRule(i), values[i]);
    };
    each(kValue, [](TRecordColor& r, const QString& v) { r.Value = v; });
    each(kType, [](TRecordColor& r, const QString& v) { r.Condition = int(StrToInt(v)); });
    each(kBackground, [](TRecordColor& r, const QString& v) { r.BackgroundColor = qint32(StrToInt(v)); });
    each(kFont, [](TRecordColor& r, const QString& v) { r.FontColor = qint32(StrToInt(v)); });
    each(kWholeRow, [](TRecordColor& r, const QString& v) { r.WholeRow = boolFromText(v); });
    // The three integers fall back to the window colour and zeros when absent.
    CommonBackground = ini->ReadInteger(section, kCommon, colour_codes::clWindow);
    FixedCols = ini->ReadInteger(section, kFixed, 0);
    FocusColumn = ini->ReadInteger(section, kFocus, 0);
}

void TGridColor::WriteToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    QStringList fields, values, types, backgrounds, fonts, whole;
    for (const auto& r : m_rules) {
        fields << r->FieldName;
        values << r->Value;
        types << QString::number(r->Condition);
        backgrounds << QString::number(r->BackgroundColor);
        fonts << QString::number(r->FontColor);
        // A whole-row flag is written as "-1" or "0", both of which boolFromText reads back.
        whole << (r->WholeRow ? QStringLiteral("-1") : QStringLiteral("0"));
    }
    ini->WriteStrings(section, kField, fields);
    ini->WriteStrings(section, kValue, values);
    ini->WriteStrings(section, kType, types);
    ini->WriteStrings(section, kBackground, backgrounds);
    ini->WriteStrings(section, kFont, fonts);
    ini->WriteStrings(section, kWholeRow, whole);
    ini->WriteInteger(section, kCommon, CommonBackground);
    ini->WriteInteger(section, kFixed, FixedCols);
    ini->WriteInteger(section, kFocus, FocusColumn);
}

void TGridColor::LoadFromFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    ReadFromIni(&ini, section);
}

void TGridColor::SaveToFile(const QString& fileName, const QString& section) const
{
    TQnIniFile ini(fileName);
    WriteToIni(&ini, section);
    // SaveToFile calls UpdateFile after writing, while WriteToIni leaves that to its caller.
    ini.UpdateFile();
}

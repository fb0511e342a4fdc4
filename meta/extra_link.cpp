/*
 * Holds a link's filter and external parameter lists and turns them into three things on a meta
 * source: a filter on its data set, presets for new records and a name=value list. Parameters come
 * from an INI section or from the source's fields. AskValues and FillAppVariables fill filter
 * values, and they must run before ActivateParameters because FilterText reads values as they
 * stand. Bracketed macros are replaced by parameter values first, then by application variables
 * through the variable callback. The editor hook and the default input form are process-wide and
 * shared by every link.
 */
#include "meta/extra_link.h"
#include <QFileInfo>
#include "foundation/ini_file.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/ui/ui_service.h"

namespace {

// Normal form for name comparisons: surrounding blanks dropped and letters upper-cased, so " code
// " and "CODE" match.
QString upperTrim(const QString& s)
{
    return s.trimmed().toUpper();
}

// One editor hook for every link, created empty on first use; EditComponent returns false until
// SetEditHook installs one.
TQnExtraLink::EditHook& editHook()
{
    static TQnExtraLink::EditHook hook;
    return hook;
}

} // namespace

// Case-insensitive substring test on the whole switch text, not a match of whole items, so a word
// also matches inside a longer word or inside another item's value.
bool TQnExtraParameter::HasSwitch(const QString& word) const
{
    return Switch.trimmed().toUpper().contains(word.toUpper());
}

// Text after the first case-insensitive occurrence of word up to the next ";" or the end, trimmed,
// in its original case. For Switch "INPUT_COUNTER 0-100; X" and word INPUT_COUNTER, at is 0, from
// is 13 and the result is "0-100"; an absent word gives an empty string.
QString TQnExtraParameter::SwitchValue(const QString& word) const
{
    const QString text = Switch.trimmed();
    const int at = text.toUpper().indexOf(word.toUpper());
    if (at < 0)
        return {};
    const int from = at + int(word.size());
    const int end = text.indexOf(QLatin1Char(';'), from);
    return text.mid(from, end < 0 ? -1 : end - from).trimmed();
}

// The index in this list is the Kind value stored in a parameter (pkFilter 0, pkInfo 1, pkSpecial
// 2); LoadFromIni and SaveToIni convert through it.
const QStringList& ExtraParameterKindWords()
{
    static const QStringList w = {"FILTER", "INFO", "SPECIAL"};
    return w;
}

// The index is the Sign value (psEqual 0 to psLessEqual 5), and these words are what PARAM_SIGN
// stores.
const QStringList& ExtraParameterSignWords()
{
    static const QStringList w = {"EQUAL", "GREATER", "LESS", "NOTEQUAL", "GREATEREQUAL", "LESSEQUAL"};
    return w;
}

// Same order as the sign words, so one Sign value indexes both lists.
const QStringList& ExtraParameterSignSymbols()
{
    static const QStringList w = {"=", ">", "<", "<>", ">=", "<="};
    return w;
}

// AskValues keeps its own list of the INPUT_ words rather than reading this one.
const std::vector<std::pair<QString, QString>>& ExtraParameterSwitchWords()
{
    static const std::vector<std::pair<QString, QString>> w = {
        {"APP_VARIABLE", "Переменная приложения"},
        {"ANYFILTER", "Установка произвольного фильтра. Можно с макроподстановкой переменных"},
        {"INPUT_DATE", "Ввод с клавиатуры даты"},
        {"INPUT_FLOAT", "Ввод с клавиатуры числа"},
        {"INPUT_LISTBOX", "Выпадающий список из фиксированного списка LISTBOX XXX-YYY-ZZZ"},
        {"INPUT_CHECKBOX", "Ввод логической величины Да/Нет"},
        {"INPUT_STRING", "Ввод строки с клавиатуры"},
        {"INPUT_EDITMASK", "Маскированный ввод. Например, INPUT_EDITMASK !90.00,00~1~ "},
        {"INPUT_COUNTER", "Ввод целого числа. Можно указатьминимум и максимуму. Например, INPUT_COUNTER 0-100"},
        {"INPUT_WINDOW", "Выбор окна параметры: Код_окна - Строка_подписи - Поле ключа"},
    };
    return w;
}

// ---- TQnExtraParameters ----

TQnExtraParameter* TQnExtraParameters::GetParameter(int index) const
{
    // Also serves removeAt and move as a bounds check: a negative index or one equal to count
    // raises EListError.
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
    return m_items[size_t(index)].get();
}

// Appends without checking for duplicate names. The returned pointer stays valid until the item is
// removed or the list cleared, because growing the vector moves only the unique_ptr.
TQnExtraParameter* TQnExtraParameters::AddParameter(const QString& name, quint8 kind, quint8 sign,
                                                    const QString& switchText, const QString& value,
                                                    const QString& fieldTo, const QString& fieldFrom)
{
    auto p = std::make_unique<TQnExtraParameter>();
    p->Name = name;
    p->Kind = kind;
    p->Sign = sign;
    p->Switch = switchText;
    p->Value = value;
    p->FieldTo = fieldTo;
    p->FieldFrom = fieldFrom;
    m_items.push_back(std::move(p));
    return m_items.back().get();
}

// Linear scan with both sides trimmed and upper-cased.
bool TQnExtraParameters::HasParameter(const QString& name) const
{
    const QString key = upperTrim(name);
    for (const auto& p : m_items)
        if (upperTrim(p->Name) == key)
            return true;
    return false;
}

// The first match in list order wins when names repeat. Callers that must not raise test
// HasParameter first, as AddSpecialParameters does.
TQnExtraParameter* TQnExtraParameters::FindParameter(const QString& name) const
{
    const QString key = upperTrim(name);
    for (const auto& p : m_items)
        if (upperTrim(p->Name) == key)
            return p.get();
    throw EQnError(QStringLiteral("Не найден параметер: ") + name);
}

// The index is validated first so that an out-of-range erase raises EListError.
void TQnExtraParameters::removeAt(int index)
{
    GetParameter(index);
    m_items.erase(m_items.begin() + index);
}

// Both indices must be in range. The item is taken out and reinserted at to in the shortened list:
// on [A,B,C], move(0,2) erases A to give [B,C], then inserts at 2, ending as [B,C,A].
void TQnExtraParameters::move(int from, int to)
{
    GetParameter(from);
    GetParameter(to);
    auto item = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
}

// ---- TQnExtraLink ----

TQnExtraLink::TQnExtraLink(QObject* owner) : QObject(owner) {}
TQnExtraLink::~TQnExtraLink() = default;

// Only ASCII letters, ASCII digits and "_" pass; the check below 128 rejects letters such as
// Cyrillic that isLetterOrNumber would accept. An empty name fails.
bool TQnExtraLink::IsValidName(const QString& name)
{
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    for (QChar c : name)
        if (!(c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetterOrNumber())))
            return false;
    return true;
}

TQnMetaSource* TQnExtraLink::MetaSource() const
{
    return m_source;
}

// m_source is a QPointer, so it reads null once the source object is destroyed.
void TQnExtraLink::SetMetaSource(TQnMetaSource* source)
{
    m_source = source;
}

// Joins the FILTER parameters of one list with " AND " and skips INFO and SPECIAL ones; an empty
// list gives an empty string. A plain parameter with FieldTo CODE, sign 0 and value O'K gives
// CODE='O''K' plus a blank, and a sign of 6 or more is left out.
QString TQnExtraLink::FilterText(const TQnExtraParameters& parameters) const
{
    QString out;
    bool first = true;
    for (int i = 0; i < parameters.count(); ++i) {
        const TQnExtraParameter* p = parameters.GetParameter(i);
        if (p->Kind != TQnExtraParameter::pkFilter)
            continue;
        if (!first)
            out += QStringLiteral(" AND ");
        first = false;
        // An ANYFILTER parameter contributes its own expression, in brackets, instead of a field
        // comparison; its Value is not used.
        if (p->HasSwitch(QStringLiteral("ANYFILTER"))) {
            // Parameter macros go first, so a bracketed name that is also a parameter name never
            // reaches the variable callback.
            QString expr = ReplaceParamMacros(p->SwitchValue(QStringLiteral("ANYFILTER")));
            if (m_onVariable) {
                // Each remaining bracketed name, left to right, by the application variable.
                int from = 0;
                for (;;) {
                    const int open = expr.indexOf(QLatin1Char('['), from);
                    if (open < 0)
                        break;
                    const int close = expr.indexOf(QLatin1Char(']'), open + 1);
                    if (close < 0)
                        break;
                    // The callback gets the trimmed name, but replace uses the raw text and so
                    // changes every occurrence at once. For "ID=[ USER ]" with USER giving 7 the
                    // result is "ID=7", and scanning resumes at 4, just after the inserted value.
                    const QString raw = expr.mid(open + 1, close - open - 1);
                    const QString value = m_onVariable(raw.trimmed());
                    expr.replace(QLatin1Char('[') + raw + QLatin1Char(']'), value);
                    from = open + int(value.size());
                }
            }
            out += QLatin1Char('(') + expr + QStringLiteral(") ");
        } else {
            const QString sign = p->Sign < 6 ? ExtraParameterSignSymbols().at(p->Sign) : QString();
            // Apostrophes are doubled so a value cannot end the literal early.
            QString value = p->Value;
            value.replace(QLatin1Char('\''), QStringLiteral("''"));
            out += p->FieldTo + sign + QLatin1Char('\'') + value + QStringLiteral("' ");
        }
    }
    return out;
}

// Joins the two lists' filters with AND only when both are non-empty, and turns filtering on even
// when the filter is empty.
void TQnExtraLink::ActivateParameters()
{
    if (!m_source || !m_source->dataSet()) {
        uiService().failure(QStringLiteral("Не указан источник."));
        return;
    }
    const QString f1 = FilterText(m_filter);
    const QString f2 = FilterText(m_external);
    TDataSet* ds = m_source->dataSet();
    if (f1.isEmpty())
        ds->setFilter(f2);
    else if (f2.isEmpty())
        ds->setFilter(f1);
    else
        ds->setFilter(f1 + QStringLiteral(" AND ") + f2);
    ds->setFiltered(true);
    // After the presets, the source's name=value list is rebuilt from scratch: filter parameters
    // first, then external ones, skipping blank names.
    SetNewValues(m_filter);
    SetNewValues(m_external);
    QStringList& pairs = m_source->LinkParameters();
    pairs.clear();
    for (const TQnExtraParameters* list : {&m_filter, &m_external})
        for (int i = 0; i < list->count(); ++i) {
            const TQnExtraParameter* p = list->GetParameter(i);
            if (!p->Name.trimmed().isEmpty())
                pairs.append(p->Name + QLatin1Char('=') + p->Value);
        }
}

// Only FILTER parameters with sign EQUAL and a FieldTo are presets; each value goes to the source
// field description whose data field is FieldTo.
void TQnExtraLink::SetNewValues(const TQnExtraParameters& parameters)
{
    if (!m_source)
        return;
    for (int i = 0; i < parameters.count(); ++i) {
        const TQnExtraParameter* p = parameters.GetParameter(i);
        if (p->FieldTo.isEmpty() || p->Kind != TQnExtraParameter::pkFilter || p->Sign != TQnExtraParameter::psEqual)
            continue;
        m_source->Fields().FindByDataField(p->FieldTo)->Value = p->Value;
    }
}

namespace {

TQnDataInputFn& defaultDataInput()
{
    static TQnDataInputFn fn;
    return fn;
}

} // namespace

void TQnExtraLink::SetDefaultDataInputDlg(TQnDataInputFn fn)
{
    defaultDataInput() = std::move(fn);
}

bool TQnExtraLink::AskValues()
{
    // The link's own input form takes precedence over the process-wide default.
    const TQnDataInputFn& input = m_dataInput ? m_dataInput : defaultDataInput();
    if (!input) {
        uiService().showMessage(QStringLiteral("Не указан компонент диалога с пользователем"));
        return false;
    }
    static const QStringList inputWords = {"INPUT_STRING", "INPUT_FLOAT", "INPUT_DATE", "INPUT_LISTBOX",
                                           "INPUT_CHECKBOX", "INPUT_EDITMASK", "INPUT_COUNTER", "INPUT_WINDOW"};
    std::vector<TQnInputRow> rows;
    // One row per filter parameter whose switch contains any INPUT_ word, even when several such
    // words occur.
    for (int i = 0; i < m_filter.count(); ++i) {
        const TQnExtraParameter* p = m_filter.GetParameter(i);
        for (const QString& w : inputWords)
            if (p->HasSwitch(w)) {
                rows.push_back({p->Name, p->Value, p->Switch});
                break;
            }
    }
    // With nothing to ask, the result is true and no form is shown.
    if (rows.empty())
        return true;
    if (!input(rows))
        return false;
    // Values are written back by exact name match, so every filter parameter sharing a row's
    // caption gets that row's value; nothing is written on cancel.
    for (const TQnInputRow& row : rows)
        for (int i = 0; i < m_filter.count(); ++i) {
            TQnExtraParameter* p = m_filter.GetParameter(i);
            if (p->Name == row.caption)
                p->Value = row.value;
        }
    return true;
}

void TQnExtraLink::FillAppVariables()
{
    if (!m_onVariable)
        return;
    for (int i = 0; i < m_filter.count(); ++i) {
        TQnExtraParameter* p = m_filter.GetParameter(i);
        if (p->HasSwitch(QStringLiteral("APP_VARIABLE")))
            p->Value = m_onVariable(p->FieldFrom);
    }
}

// Replaces each [Name] with its value, filter list first; names match exactly, including case. A
// name in both lists takes the filter value, because its brackets are already gone when the
// external list is reached.
QString TQnExtraLink::ReplaceParamMacros(const QString& text) const
{
    QString out = text;
    for (const TQnExtraParameters* list : {&m_filter, &m_external})
        for (int i = 0; i < list->count(); ++i) {
            const TQnExtraParameter* p = list->GetParameter(i);
            out.replace(QLatin1Char('[') + p->Name + QLatin1Char(']'), p->Value);
        }
    return out;
}

QString TQnExtraLink::BuildCaption() const
{
    QString out = m_captionTemplate;
    // External parameters come first here, so a name in both lists shows the external value in the
    // caption.
    for (const TQnExtraParameters* list : {&m_external, &m_filter})
        for (int i = 0; i < list->count(); ++i) {
            const TQnExtraParameter* p = list->GetParameter(i);
            out.replace(QLatin1Char('[') + p->Name + QLatin1Char(']'), p->Value);
        }
    return out;
}

void TQnExtraLink::AddSpecialParameters()
{
    if (!m_source || !m_source->dataSet()) {
        uiService().failure(QStringLiteral("Не указан источник."));
        return;
    }
    // For each field, an external parameter of that name is reused (case-insensitive) or appended,
    // then made SPECIAL. Its FieldFrom and FieldTo become the field name, its Value the field's
    // current text, and its switch is emptied.
    for (TField* f : m_source->dataSet()->fields()) {
        const QString name = f->fieldName();
        TQnExtraParameter* p = m_external.HasParameter(name) ? m_external.FindParameter(name)
                                                             : m_external.AddParameter(name, 0, 0, {}, {}, {}, {});
        p->Kind = TQnExtraParameter::pkSpecial;
        p->FieldFrom = name;
        p->FieldTo = name;
        p->Value = f->asString();
        p->Switch.clear();
    }
}

// An empty function raises rather than silently doing nothing.
void TQnExtraLink::RunProc(const std::function<void()>& proc)
{
    if (!proc)
        throw EQnError(QStringLiteral("Метод  не найден."));
    proc();
}

void TQnExtraLink::SetEditHook(EditHook hook)
{
    editHook() = std::move(hook);
}

bool TQnExtraLink::EditComponent()
{
    return editHook() ? editHook()(*this) : false;
}

// Both lists are cleared, but every row read goes to the filter list, so external parameters are
// never loaded. The lists are read in parallel by position, and the name list decides how many
// parameters there are.
void TQnExtraLink::LoadFromIni(const TQnIniFile& ini, const QString& section)
{
    m_filter.ClearParameters();
    m_external.ClearParameters();
    const QStringList names = ini.ReadStringList(section, QStringLiteral("PARAM_NAME"));
    const QStringList types = ini.ReadStringList(section, QStringLiteral("PARAM_TYPE"));
    const QStringList froms = ini.ReadStringList(section, QStringLiteral("PARAM_FIELDFROM"));
    const QStringList tos = ini.ReadStringList(section, QStringLiteral("PARAM_FIELDTO"));
    const QStringList values = ini.ReadStringList(section, QStringLiteral("PARAM_VALUE"));
    const QStringList switches = ini.ReadStringList(section, QStringLiteral("PARAM_SWITCH"));
    QStringList signs = ini.ReadStringList(section, QStringLiteral("PARAM_SIGN"));
    // The padding keeps signs.at(i) below in range.
    while (signs.size() < names.size())
        signs.append(QString());
    // A list shorter than the names is a damaged file: its missing lines read empty.
    auto at = [](const QStringList& l, int i) { return i < l.size() ? l.at(i) : QString(); };
    // Declared outside the loop, so a row with an unknown or empty TYPE or SIGN word keeps the
    // previous row's kind or sign; the first such row gets FILTER and EQUAL.
    quint8 kind = TQnExtraParameter::pkFilter;
    quint8 sign = TQnExtraParameter::psEqual;
    for (int i = 0; i < names.size(); ++i) {
        const int k = ExtraParameterKindWords().indexOf(at(types, i));
        if (k >= 0)
            kind = quint8(k);
        const int s = ExtraParameterSignWords().indexOf(signs.at(i));
        if (s >= 0)
            sign = quint8(s);
        m_filter.AddParameter(names.at(i), kind, sign, at(switches, i), at(values, i), at(tos, i), at(froms, i));
    }
    m_captionTemplate = ini.ReadString(section, QStringLiteral("CAPTION_TEMPLATE"), QString());
}

// Writes only the filter list, one entry per parameter in each key so positions line up. A kind or
// sign out of range is written empty, which LoadFromIni reads as the previous row's value.
void TQnExtraLink::SaveToIni(TQnIniFile& ini, const QString& section) const
{
    QStringList names, types, froms, tos, values, switches, signs;
    for (int i = 0; i < m_filter.count(); ++i) {
        const TQnExtraParameter* p = m_filter.GetParameter(i);
        names << p->Name;
        types << (p->Kind < 3 ? ExtraParameterKindWords().at(p->Kind) : QString());
        froms << p->FieldFrom;
        tos << p->FieldTo;
        values << p->Value;
        switches << p->Switch;
        signs << (p->Sign < 6 ? ExtraParameterSignWords().at(p->Sign) : QString());
    }
    ini.WriteStrings(section, QStringLiteral("PARAM_NAME"), names);
    ini.WriteStrings(section, QStringLiteral("PARAM_TYPE"), types);
    ini.WriteStrings(section, QStringLiteral("PARAM_FIELDFROM"), froms);
    ini.WriteStrings(section, QStringLiteral("PARAM_FIELDTO"), tos);
    ini.WriteStrings(section, QStringLiteral("PARAM_VALUE"), values);
    ini.WriteStrings(section, QStringLiteral("PARAM_SWITCH"), switches);
    ini.WriteStrings(section, QStringLiteral("PARAM_SIGN"), signs);
    ini.WriteString(section, QStringLiteral("CAPTION_TEMPLATE"), m_captionTemplate);
}

void TQnExtraLink::LoadFromFile(const QString& fileName, const QString& section)
{
    // A missing file leaves both lists and the caption template as they were.
    if (!QFileInfo::exists(fileName))
        return;
    TQnIniFile ini(fileName);
    LoadFromIni(ini, section);
}

void TQnExtraLink::SaveToFile(const QString& fileName, const QString& section) const
{
    TQnIniFile ini(fileName);
    SaveToIni(ini, section);
    // UpdateFile is called once, after every key has been written.
    ini.UpdateFile();
}

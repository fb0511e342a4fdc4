/*
 * Turns field switch texts and field descriptions into plain decisions for the record edit dialog
 * and the meta source editor. These cover which editor a field gets and its size, which cells and
 * pages the dialog lays out, and what defaults a new record gets. They also cover where a FILENAME
 * copy goes and which editor controls are enabled. Every function takes texts or enums and returns
 * values, with no window involved; PlanRecordEdit takes a hasField callback in place of a data
 * set. Numbers that do not convert fall back to fixed defaults.
 */
#include "meta/record_edit_plan.h"
#include "meta/field_switch.h"
#include "meta/meta_field.h"
#include <QFileInfo>

namespace {
// Any text that is not an integer after trimming, the empty text included, yields fallback: " 12 "
// gives 12, "12a" gives fallback.
int toIntOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Page names match trimmed and ignoring case, so "Extra " and "extra" are one page.
bool samePage(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}
} // namespace

TRecordEditorKind ChooseRecordEditor(const QString& s, TFieldType type)
{
    auto kind = TRecordEditorKind::Plain;
    // MEMO, a date type, then each keyword of the table are checked in that order, each
    // overwriting kind, so the last present wins: a date field with CHECKBOX gets CheckBox.
    if (HasSwitch(s, QStringLiteral("MEMO")))
        kind = TRecordEditorKind::Memo;
    if (type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp)
        kind = TRecordEditorKind::Date;
    const std::pair<const char*, TRecordEditorKind> later[] = {
        {"CHECKBOX", TRecordEditorKind::CheckBox}, {"SMALLREF", TRecordEditorKind::Lookup},
        {"FILENAME", TRecordEditorKind::File},      {"COMPLEX", TRecordEditorKind::Reference},
        {"WINDOW", TRecordEditorKind::PickWindow},  {"LISTBOX", TRecordEditorKind::ListBox},
        {"CALCULATOR", TRecordEditorKind::Calculator},
    };
    for (const auto& [keyword, k] : later)
        if (HasSwitch(s, QLatin1String(keyword)))
            kind = k;
    return kind;
}

int RecordEditLine(const QString& order) { return toIntOr(order, 0); }
// E.g. Width "15" gives 120 pixels; a blank width gives 20 x 8 = 160.
int RecordCellWidth(const QString& width) { return toIntOr(width, 20) * 8; }
// A MEMO value of 4 gives 72 pixels; no number gives 10 x 18 = 180.
int RecordMemoHeight(const QString& s) { return toIntOr(GetSwitchValue(s, QStringLiteral("MEMO")), 10) * 18; }

TRecordEditPlan PlanRecordEdit(const TQnMetaFields& fields,
                               const std::function<bool(const QString&)>& hasField)
{
    TRecordEditPlan plan;
    int index = 0;
    for (const auto& f : fields) {
        const QString page = f->GetSwitchValue(QStringLiteral("PAGE"));
        // A page is added for every field, even one that gets no cell, so a PAGE value of a
        // skipped field still makes a page; the stored caption is trimmed while the cell keeps the
        // raw value until the second loop.
        if (FindPlanPage(plan, page) < 0)
            plan.pages.push_back({page.trimmed(), 0});
        const QString dataField = f->GetDataFieldName();
        const int line = RecordEditLine(f->Order);
        if (line > 0 && hasField(dataField))
            plan.cells.push_back({index, dataField, line, page});
        ++index;
    }
    // A cell sits on the page its name matches, compared as pages are.
    for (auto& cell : plan.cells) {
        // FindPlanPage cannot give -1 here, since the first loop added or matched a page for every
        // cell's page name.
        auto& page = plan.pages[size_t(FindPlanPage(plan, cell.page))];
        cell.page = page.caption;
        // lineCount is the highest line used on the page; lower lines with no cell still get
        // panels.
        page.lineCount = std::max(page.lineCount, cell.line);
    }
    // Only an unnamed page that comes first is renamed; an unnamed page first used after a named
    // one keeps its empty caption.
    if (plan.pages.size() > 1 && plan.pages.front().caption.isEmpty()) {
        plan.pages.front().caption = kMainPageCaption;
        for (auto& cell : plan.cells)
            if (cell.page.isEmpty())
                cell.page = kMainPageCaption;
    }
    // Fields all without PAGE give one uncaptioned page and hidden tabs; a single named page still
    // shows its tab.
    plan.tabsVisible = !(plan.pages.size() == 1 && plan.pages.front().caption.isEmpty());
    return plan;
}

int FindPlanPage(const TRecordEditPlan& plan, const QString& name)
{
    for (size_t i = 0; i < plan.pages.size(); ++i)
        if (samePage(plan.pages[i].caption, name))
            return int(i);
    return -1;
}

std::vector<TRecordDefault> RecordDefaults(const QString& s)
{
    std::vector<TRecordDefault> out;
    // CALCULATED suppresses every default, even when other keywords are present.
    if (HasSwitch(s, QStringLiteral("CALCULATED")))
        return out;
    // Entries appear in this fixed order, whatever order the keywords have in the text.
    if (HasSwitch(s, QStringLiteral("AUTOTODAY")))
        out.push_back({TRecordDefault::Today, {}});
    if (HasSwitch(s, QStringLiteral("DEFAULT")))
        out.push_back({TRecordDefault::Value, GetSwitchValue(s, QStringLiteral("DEFAULT"))});
    if (HasSwitch(s, QStringLiteral("AUTONUMBER")))
        out.push_back({TRecordDefault::NumberInYear, GetSwitchValue(s, QStringLiteral("AUTONUMBER"))});
    if (HasSwitch(s, QStringLiteral("AUTOZERO")))
        out.push_back({TRecordDefault::Zero, {}});
    if (HasSwitch(s, QStringLiteral("IFEMPTY")))
        out.push_back({TRecordDefault::IfEmpty, GetSwitchValue(s, QStringLiteral("IFEMPTY"))});
    return out;
}

TDashPair SplitDashValue(const QString& value, bool trimValue)
{
    // Only the first dash splits: "A-B-C" gives head "A" and tail "B-C".
    const qsizetype dash = value.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return {value.trimmed(), QString()};
    const QString tail = value.mid(dash + 1);
    return {value.left(dash).trimmed(), trimValue ? tail.trimmed() : tail};
}

QStringList ListBoxItems(const QString& value)
{
    QStringList items;
    // Empty pieces are kept: "a--b" gives "a", "" and "b".
    for (const QString& piece : value.split(QLatin1Char('-')))
        items << piece.trimmed();
    return items;
}

QString FileCopyTarget(const QString& fileName, const QString& folder)
{
    QString name = fileName;
    // With a folder, backslashes become slashes and only the text after the last slash stays, so
    // "..\x\f.txt" becomes "f.txt".
    if (!folder.isEmpty()) {
        // Only the file part goes into the folder; record values cannot climb out.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = name.section(QLatin1Char('/'), -1);
    }
    // Any character below code 32 rejects the whole name.
    for (const QChar c : name)
        if (c.unicode() < 32)
            return QString();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    if (folder.isEmpty()) {
        // Without a folder the path is kept as given, but a ".." part between either kind of
        // separator rejects it; the split runs on a copy, so name keeps its backslashes.
        for (const QString& part : QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
            if (part == QLatin1String(".."))
                return QString();
        return name;
    }
    QString dir = folder;
    // A separator is added only when the folder lacks one, so "C:/out" and "C:/out/" both give
    // "C:/out/f.txt".
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    return dir + name;
}

QString RemoveSwitch(const QString& switchText, const QString& keyword)
{
    QString s = switchText;
    // Occurrences are removed as plain substrings, case-sensitively; e.g. "A;KEY;B" without "KEY"
    // becomes "A;;B" and then "A;B".
    if (!keyword.isEmpty())
        s.remove(keyword);
    s.replace(QStringLiteral(";;"), QStringLiteral(";"));
    if (s.startsWith(QLatin1Char(';')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return s;
}

QString AddSwitch(const QString& switchText, const QString& keyword)
{
    // The check is case-sensitive and matches the keyword anywhere in the text.
    if (switchText.contains(keyword))
        return RemoveSwitch(switchText, keyword);
    QString s = switchText;
    const QString trimmed = s.trimmed();
    // A ";" is added only after text that has content and does not already end in one: "" with
    // "KEY" gives "KEY", "A" gives "A;KEY".
    if (!trimmed.isEmpty() && !trimmed.endsWith(QLatin1Char(';')))
        s += QLatin1Char(';');
    return s + keyword;
}

TMetaSourceTechnologyState MetaSourceTechnologyState(TDataTechnology technology, const QString& alias)
{
    // The alias must equal "CUSTOM" exactly, letter case included.
    const bool custom = alias == QLatin1String("CUSTOM");
    TMetaSourceTechnologyState st;
    // Each case only overrides the struct defaults (alias and test on, all three kinds allowed),
    // so a technology not listed keeps them all.
    switch (technology) {
    case dtBDE:
        st.tableAliasCommands = true;
        break;
    case dtADO:
        st.setup = custom;
        st.path = !custom;
        break;
    case dtCDE:
        st.setup = custom;
        st.path = !custom;
        st.forceTable = true;
        // CDE allows only the table kind, and forceTable makes the editor switch the kind to
        // table.
        st.kindQuery = st.kindQueryTable = false;
        break;
    case dtClient:
        st.kindTable = st.kindQuery = st.kindQueryTable = false;
        break;
    case dtCustom:
        st.alias = st.test = false;
        st.kindTable = st.kindQuery = st.kindQueryTable = false;
        break;
    }
    return st;
}

TMetaSourceKindState MetaSourceKindState(TDataType kind)
{
    TMetaSourceKindState st;
    // dtQueryTable enables the tables page, the SQL page and refresh together.
    st.tables = st.refresh = kind == dtTable || kind == dtQueryTable;
    st.sql = kind == dtQuery || kind == dtQueryTable;
    return st;
}

int FindDuplicateCaption(const QStringList& captions)
{
    // Every pair is compared exactly; the smallest i decides, so ["a","b","a","b"] returns 2.
    for (int i = 0; i < captions.size(); ++i)
        for (int j = i + 1; j < captions.size(); ++j)
            if (captions[i] == captions[j])
                return j;
    return -1;
}

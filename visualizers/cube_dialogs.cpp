/*
 * Dialogs that edit a cube engine's filters and its computed facts, with the logic kept in free
 * functions that the forms call. The selector form reads a snapshot of the engine with
 * CubeSelectorRead, shows one checkable list per dimension plus a page for the filter by a fact,
 * and on OK turns its controls back into a state that CubeSelectorApply writes to the engine
 * before rebuilding it. The per-dimension condition form changes the check marks of one of those
 * lists through CubeApplyCondition and remembers its own controls between openings in shared
 * static memory. The aggregation form edits a copy of the facts and hands it to CubeFactsApply.
 */
#include "visualizers/cube_dialogs.h"
#include "platform/text/format.h"
#include "platform/ui/ui_service.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_texts.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Button ids and list positions follow this order, so a TAggregationType value is used directly as
// an index here and as a radio id.
const QStringList& aggregationNames()
{
    static const QStringList names = {QStringLiteral("Сумма"), QStringLiteral("Минимум"), QStringLiteral("Максимум"),
                                      QStringLiteral("Среднее"), QStringLiteral("Количество")};
    return names;
}

// Conditions of the case filter in list order, with their filter types.
const std::vector<std::pair<QString, TCubeCaseFilterType>>& caseConditions()
{
    // The selector's condition combo lists these captions in this order, and both its index and
    // the reverse lookup from a filter type go through this table, so reordering it moves both
    // together.
    static const std::vector<std::pair<QString, TCubeCaseFilterType>> list = {
        {QStringLiteral("Интервал"), ftInterval}, {QStringLiteral("Больше"), ftGreate},
        {QStringLiteral("Больше или равно"), ftGreateOrEqual}, {QStringLiteral("Меньше"), ftLess},
        {QStringLiteral("Меньше или равно"), ftLessOrEqual}, {QStringLiteral("Равно"), ftEqual},
        {QStringLiteral("Не равно"), ftNotEqual}};
    return list;
}

// Each radio button's id is its position in the captions, so checkedId() gives a caption index, or
// -1 when nothing is checked.
QButtonGroup* radioGroup(QWidget* parent, QVBoxLayout* into, const QStringList& captions)
{
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], parent);
        group->addButton(b, i);
        into->addWidget(b);
    }
    return group;
}

// OK is the default button, so Enter accepts the dialog; both buttons end up in the dialog's
// accept or reject, which subclasses below override.
QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

// ---- logic ----

bool CubeConditionMatches(const QString& value, const QString& text, TCubeConditionKind kind, bool caseSensitive)
{
    // Without case sensitivity both sides are upper-cased before the comparison, so "abc" contains
    // "B".
    const QString v = caseSensitive ? value : value.toUpper();
    const QString t = caseSensitive ? text : text.toUpper();
    switch (kind) {
    case ccContains: return v.contains(t);
    case ccNotContains: return !v.contains(t);
    case ccEqual: return v == t;
    case ccNotEqual: return v != t;
    case ccStartsWith: return v.startsWith(t);
    case ccNotStartsWith: return !v.startsWith(t);
    case ccEndsWith: return v.endsWith(t);
    case ccNotEndsWith: return !v.endsWith(t);
    // The kind that tests nothing never matches, and neither does any value outside the listed
    // kinds.
    case ccNothing: break;
    }
    return false;
}

std::vector<bool> CubeApplyCondition(const QStringList& values, const std::vector<bool>& checks, const QString& text,
                                     TCubeConditionKind kind, TCubeConditionMode mode, bool caseSensitive)
{
    // The result has one entry per value: extra checks are dropped and missing ones start
    // unchecked, so the check list may be shorter than the values.
    std::vector<bool> out = checks;
    out.resize(size_t(values.size()), false);
    for (int i = 0; i < values.size(); ++i) {
        const bool match = CubeConditionMatches(values[i], text, kind, caseSensitive);
        // Select replaces every mark with the match result; the other modes touch only matching
        // values, checking them for cmAdd and unchecking them otherwise. Example: values Apple,
        // Pear, Plum with checks {true}, text "P", starts-with, cmAdd gives {true, false, false}
        // after resizing, then {true, true, true}.
        if (mode == cmSelect)
            out[size_t(i)] = match;
        else if (match)
            out[size_t(i)] = mode == cmAdd;
    }
    return out;
}

QStringList CubeConditionHistory(const QStringList& history, const QString& text)
{
    // Blank or whitespace-only text leaves the history as it is.
    if (text.trimmed().isEmpty())
        return history;
    QStringList out = history;
    // The text moves to the front with no duplicate and the list keeps at most 20 entries: history
    // {a, b} with text "b" becomes {b, a}.
    out.removeAll(text);
    out.prepend(text);
    while (out.size() > 20)
        out.removeLast();
    return out;
}

int TCubeSelectorDim::checkedCount() const
{
    // Counts true entries only, so a dimension whose values are all checked has a count equal to
    // its number of values.
    return int(std::count(checked.begin(), checked.end(), true));
}

TCubeSelectorState CubeSelectorRead(TCubeEngine& engine)
{
    TCubeSelectorState s;
    TCubeSource* source = engine.cubeSource();
    // Without a source the state is empty: no dimensions, no facts, and the default case fields.
    if (!source)
        return s;
    const TCubeCacheBase& cache = source->cache();
    for (int i = 0; i < cache.dimCount(); ++i) {
        TCubeSelectorDim d;
        const TCubeCacheStrCol* column = cache.dimColumn(i);
        d.fieldName = column->name;
        d.caption = source->getFieldCaption(column->name);
        d.values = column->valueTexts();
        QStringList accepted;
        bool filtered = false;
        // The last filter of the field counts.
        for (int f = 0; f < engine.filters().count(); ++f)
            if (engine.filters().item(f)->fieldName == d.fieldName) {
                // The loop does not stop at the first match, so when a field has several filters
                // the last one decides which values are accepted.
                accepted = engine.filters().item(f)->acceptValues();
                filtered = true;
            }
        for (const QString& v : d.values)
            d.checked.push_back(!filtered || accepted.contains(v));
        // An empty field name never selects the case dimension, so an empty dimension name in the
        // case filter leaves caseDim at its default.
        if (engine.caseFilter().dimensionName == d.fieldName && !d.fieldName.isEmpty())
            s.caseDim = i;
        s.dims.push_back(std::move(d));
    }
    for (int i = 0; i < cache.factCount(); ++i) {
        s.factNames << cache.factColumn(i)->name;
        s.factCaptions << source->getFieldCaption(cache.factColumn(i)->name);
        // The fact is looked up only when the case dimension was found, so a case filter without
        // its dimension reads back with no fact either.
        if (s.caseDim >= 0 && cache.factColumn(i)->name == engine.caseFilter().caseName)
            s.caseFact = i;
    }
    const TCubeCaseFilter& cf = engine.caseFilter();
    s.aggregation = cf.aggregationType;
    s.filterType = cf.filterType;
    s.minText = FloatToStr(cf.min);
    s.maxText = FloatToStr(cf.max);
    return s;
}

bool CubeSelectorApply(TCubeEngine& engine, const TCubeSelectorState& s, QString* error)
{
    double min = 0, max = 0;
    // Both bounds are parsed before anything in the engine changes, so a bad number returns false
    // with the engine untouched and the error naming the text as it was typed.
    for (const auto& [text, out] : {std::pair<const QString&, double*>{s.minText, &min}, {s.maxText, &max}}) {
        if (!TryStrToFloat(text.trimmed(), *out)) {
            if (error)
                *error = QStringLiteral("'%1' не является корректным числом с плавающей точкой").arg(text);
            return false;
        }
    }
    engine.clearFilters();
    for (const TCubeSelectorDim& d : s.dims) {
        // A dimension with every value checked gets no filter at all; one with none checked gets a
        // filter with an empty accept list.
        if (d.checkedCount() == int(d.values.size()))
            continue;
        QStringList accepted;
        for (int i = 0; i < d.values.size(); ++i)
            if (d.checked[size_t(i)])
                accepted << d.values[i];
        engine.setDimensionFilter(d.fieldName, accepted);
    }
    TCubeCaseFilter& cf = engine.caseFilter();
    // An out-of-range index, including -1 for no choice, clears the name, which is how the case
    // filter is switched off.
    cf.dimensionName = s.caseDim >= 0 && s.caseDim < int(s.dims.size()) ? s.dims[size_t(s.caseDim)].fieldName : QString();
    cf.caseName = s.caseFact >= 0 && s.caseFact < s.factNames.size() ? s.factNames[s.caseFact] : QString();
    cf.aggregationType = s.aggregation;
    cf.filterType = s.filterType;
    cf.min = min;
    cf.max = max;
    // The engine is marked filtered, closed and built again in this order so that the new filters
    // take effect in the rebuilt cube.
    engine.setFiltered(true);
    engine.close();
    engine.build();
    return true;
}

std::vector<TCubeFactItem> CubeFactsRead(TCubeEngine& engine)
{
    std::vector<TCubeFactItem> out;
    for (int i = 0; i < engine.cases().count(); ++i) {
        const TCubeCase* c = engine.cases().item(i);
        // One item per engine case in case order, which CubeFactsApply relies on when it matches
        // items back to cases by index.
        out.push_back({engine.caseCaption(*c), c->aggregationType, c->visible});
    }
    return out;
}

bool CubeFactsApply(TCubeEngine& engine, std::vector<TCubeFactItem> items)
{
    // Only as many items as both lists share are applied; with none to apply nothing changes and
    // the result is false.
    const int n = qMin(int(items.size()), engine.cases().count());
    if (n == 0)
        return false;
    // At least one fact stays visible: if the user hid them all, the first one is shown again.
    // Example: visibility {false, false} becomes {true, false}.
    if (std::none_of(items.begin(), items.begin() + n, [](const TCubeFactItem& f) { return f.visible; }))
        items[0].visible = true;
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        TCubeCase* c = engine.cases().item(i);
        // Changed is set only when a case really differs, so refreshCases runs only when something
        // was edited.
        changed |= c->aggregationType != items[size_t(i)].aggregation || c->visible != items[size_t(i)].visible;
        c->aggregationType = items[size_t(i)].aggregation;
        c->visible = items[size_t(i)].visible;
    }
    if (changed)
        engine.refreshCases();
    return changed;
}

// ---- TfrmCubeSelectorDim ----

namespace {

// The condition form's controls as they were when it last closed.
struct TConditionFormMemory
{
    // Default values: the first condition, the first mode, and case mode 1, which is the
    // case-insensitive button.
    int condition = 0;
    QStringList history;
    QString text;
    int mode = 0;
    int caseMode = 1;
};

TConditionFormMemory& conditionFormMemory()
{
    // One instance for the whole process, shared by every condition form, so each opening starts
    // where the previous one closed.
    static TConditionFormMemory memory;
    return memory;
}

} // namespace

// The list belongs to the calling selector; this form changes its check marks on OK and does not
// delete it.
TfrmCubeSelectorDim::TfrmCubeSelectorDim(const QString& dimensionCaption, QListWidget* list, QWidget* parent)
    : QDialog(parent), m_list(list)
{
    setWindowTitle(QStringLiteral("Измерение - ") + dimensionCaption);
    auto* layout = new QVBoxLayout(this);
    m_condition = new QComboBox(this);
    m_condition->addItems({QStringLiteral("Содержит"), QStringLiteral("Не содержит"), QStringLiteral("Равно"),
                           QStringLiteral("Не равно"), QStringLiteral("Начинается с"), QStringLiteral("Не начинается с"),
                           QStringLiteral("Заканчивается на"), QStringLiteral("Не заканчивается на"),
                           QStringLiteral("Условие выбора")});
    m_condition->setToolTip(QStringLiteral("Имя поля"));
    layout->addWidget(m_condition);
    m_text = new QComboBox(this);
    m_text->setEditable(true);
    m_text->setMaxVisibleItems(10);
    m_text->setToolTip(QStringLiteral("Искомое значение"));
    layout->addWidget(m_text);
    auto* modes = new QGroupBox(this);
    auto* modesLayout = new QVBoxLayout(modes);
    m_mode = radioGroup(modes, modesLayout, {QStringLiteral("&Выделить элементы"), QStringLiteral("&Добавить к выделенным"),
                                             QStringLiteral("&Снять выделение")});
    layout->addWidget(modes);
    auto* cases = new QGroupBox(this);
    auto* casesLayout = new QVBoxLayout(cases);
    m_case = radioGroup(cases, casesLayout, {QStringLiteral("&Учитывать регистр"), QStringLiteral("&Не учитывать регистр")});
    layout->addWidget(cases);
    layout->addWidget(okCancel(this));
    const TConditionFormMemory& memory = conditionFormMemory();
    // The history goes into the text combo before the current text is set, so the last typed text
    // shows even when it was never added to the history.
    m_condition->setCurrentIndex(memory.condition);
    m_text->addItems(memory.history);
    m_text->setCurrentText(memory.text);
    // The saved ids are clamped because checkedId() returns -1 when no button was checked, and
    // button(-1) would be null.
    m_mode->button(qBound(0, memory.mode, 2))->setChecked(true);
    m_case->button(qBound(0, memory.caseMode, 1))->setChecked(true);
    m_text->setFocus();
}

// Runs on both OK and Cancel, so the controls are remembered either way; after accept the saved
// history already holds the new text.
void TfrmCubeSelectorDim::done(int result)
{
    TConditionFormMemory& memory = conditionFormMemory();
    memory.condition = m_condition->currentIndex();
    memory.history.clear();
    for (int i = 0; i < m_text->count(); ++i)
        memory.history << m_text->itemText(i);
    memory.text = m_text->currentText();
    memory.mode = m_mode->checkedId();
    memory.caseMode = m_case->checkedId();
    QDialog::done(result);
}

void TfrmCubeSelectorDim::setMode(TCubeConditionMode mode)
{
    // The mode's value is used as a radio id, so the mode enum must follow the order of the three
    // mode buttons.
    m_mode->button(int(mode))->setChecked(true);
}

void TfrmCubeSelectorDim::setCaseSensitive(bool on)
{
    // Button 0 is case-sensitive and button 1 case-insensitive, the same ids that accept() and the
    // memory use.
    m_case->button(on ? 0 : 1)->setChecked(true);
}

void TfrmCubeSelectorDim::accept()
{
    const QString text = m_text->currentText();
    QStringList history;
    for (int i = 0; i < m_text->count(); ++i)
        history << m_text->itemText(i);
    // The combo is refilled from the updated history and its text restored, because clear() also
    // empties the edit text.
    history = CubeConditionHistory(history, text);
    m_text->clear();
    m_text->addItems(history);
    m_text->setCurrentText(text);
    QStringList values;
    std::vector<bool> checks;
    for (int i = 0; i < m_list->count(); ++i) {
        values << m_list->item(i)->text();
        checks.push_back(m_list->item(i)->checkState() == Qt::Checked);
    }
    // The condition combo's index is cast straight to the kind, so its captions must stay in the
    // order of TCubeConditionKind.
    const std::vector<bool> next = CubeApplyCondition(values, checks, text, TCubeConditionKind(m_condition->currentIndex()),
                                                      TCubeConditionMode(m_mode->checkedId()), m_case->checkedId() == 0);
    // Screen updates are off while every item changes so the list is repainted once; the caller
    // blocks the list's signals during exec, which keeps itemChanged from firing per item.
    m_list->setUpdatesEnabled(false);
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(next[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    m_list->setUpdatesEnabled(true);
    QDialog::accept();
}

// ---- TfrmCubeSelector ----

TfrmCubeSelector::TfrmCubeSelector(TCubeEngine& engine, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_initial(CubeSelectorRead(engine))
{
    setWindowTitle(QStringLiteral("Селектор"));
    // The tree's top-level row i matches page i of the stacked widget: row and page 0 are the
    // filter by a fact, and row d + 1 with page d + 1 is dimension d, whose list is m_lists[d].
    // The dimension combo follows the same order, with entry 0 meaning no dimension.
    resize(578, 354);
    setMinimumSize(565, 340);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    m_items = new QTreeWidget(splitter);
    m_items->setRootIsDecorated(false);
    m_items->setHeaderLabels({QStringLiteral("Измерения/факты"), QStringLiteral("Выделено"), QStringLiteral("Всего")});
    // The two counts keep the width of their numbers; the captions take the rest.
    QHeaderView* header = m_items->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    auto* right = new QWidget(splitter);
    right->setMinimumWidth(210);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 8, 0);
    m_tools = new QToolBar(right);
    auto addAction = [this](const QString& caption, const QKeySequence& key, std::function<void()> fn) {
        QAction* a = m_tools->addAction(caption);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, std::move(fn));
        // The action is also added to the dialog itself, so its shortcut works while the toolbar
        // is hidden; the handlers therefore check that a dimension page is current.
        QWidget::addAction(a);
    };
    addAction(QStringLiteral("Выбрать все"), QKeySequence(QStringLiteral("Ctrl+A")), [this] { setAllChecks(1); });
    addAction(QStringLiteral("Отменить все"), QKeySequence(QStringLiteral("Ctrl+Shift+A")), [this] { setAllChecks(0); });
    addAction(QStringLiteral("Инверсия отметок"), QKeySequence(QStringLiteral("Ctrl+B")), [this] { setAllChecks(2); });
    addAction(QStringLiteral("Выбор по условию"), QKeySequence(Qt::Key_F3), [this] { chooseByCondition(); });
    rightLayout->addWidget(m_tools);
    m_pages = new QStackedWidget(right);
    rightLayout->addWidget(m_pages, 1);

    // The page of the filter by a fact.
    auto* casePage = new QWidget(m_pages);
    auto* form = new QFormLayout(casePage);
    m_dimension = new QComboBox(casePage);
    m_fact = new QComboBox(casePage);
    m_condition = new QComboBox(casePage);
    for (const auto& c : caseConditions())
        m_condition->addItem(c.first);
    auto* aggBox = new QGroupBox(QStringLiteral("Агрегация"), casePage);
    auto* aggLayout = new QVBoxLayout(aggBox);
    m_aggregation = radioGroup(aggBox, aggLayout, aggregationNames());
    m_minLabel = new QLabel(QStringLiteral("Минимум"), casePage);
    m_maxLabel = new QLabel(QStringLiteral("Максимум"), casePage);
    m_min = new QLineEdit(QStringLiteral("0"), casePage);
    m_max = new QLineEdit(QStringLiteral("0"), casePage);
    form->addRow(QStringLiteral("Измерение"), m_dimension);
    form->addRow(QStringLiteral("Факт"), m_fact);
    form->addRow(aggBox);
    form->addRow(QStringLiteral("Условие"), m_condition);
    form->addRow(m_minLabel, m_min);
    form->addRow(m_maxLabel, m_max);
    m_pages->addWidget(casePage);

    auto* casesItem = new QTreeWidgetItem(m_items, {cubeText(TCubeText::colCubeSelectorCasesCaption)});
    Q_UNUSED(casesItem);
    // Entry 0 means no case dimension, so dimension d sits at combo index d + 1.
    m_dimension->addItem(cubeText(TCubeText::infCubeSelectorDimensionNone));
    for (size_t d = 0; d < m_initial.dims.size(); ++d) {
        const TCubeSelectorDim& dim = m_initial.dims[d];
        new QTreeWidgetItem(m_items, {dim.caption});
        auto* list = new QListWidget(m_pages);
        for (int i = 0; i < dim.values.size(); ++i) {
            auto* item = new QListWidgetItem(dim.values[i], list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(dim.checked[size_t(i)] ? Qt::Checked : Qt::Unchecked);
        }
        // The captured index keeps the counts of this dimension's row up to date as the user ticks
        // items one by one.
        connect(list, &QListWidget::itemChanged, this, [this, d] { updateItem(int(d)); });
        m_lists.push_back(list);
        m_pages->addWidget(list);
        m_dimension->addItem(dim.caption);
        // The dimension's tree row was created just above, so updateItem can fill its counts at
        // row d + 1.
        updateItem(int(d));
    }
    m_fact->addItems(m_initial.factCaptions);
    // caseDim -1 selects the "none" entry; without a case dimension the fact combo starts at its
    // first entry.
    m_dimension->setCurrentIndex(m_initial.caseDim + 1);
    m_fact->setCurrentIndex(m_initial.caseDim >= 0 ? m_initial.caseFact : 0);
    // The aggregation value is used as a radio id; an id with no button leaves every button
    // unchecked.
    if (QAbstractButton* b = m_aggregation->button(int(m_initial.aggregation)))
        b->setChecked(true);
    // A filter type not in the table leaves the condition at index 0, the interval.
    for (size_t i = 0; i < caseConditions().size(); ++i)
        if (caseConditions()[i].second == m_initial.filterType)
            m_condition->setCurrentIndex(int(i));
    m_min->setText(m_initial.minText);
    m_max->setText(m_initial.maxText);
    // The handlers are connected after the initial values are set, so they are called once by hand
    // below instead of on each initial change.
    connect(m_dimension, &QComboBox::currentIndexChanged, this, [this] { dimensionChanged(); });
    connect(m_condition, &QComboBox::currentIndexChanged, this, [this] { conditionChanged(); });
    connect(m_items, &QTreeWidget::currentItemChanged, this, [this] { selectItem(m_items->indexOfTopLevelItem(m_items->currentItem())); });
    connect(m_items, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Row 0 is the filter by a fact and has no list, so it is ignored.
        const int d = m_items->indexOfTopLevelItem(item) - 1;
        if (d < 0)
            return;
        // Column 1 holds the checked count: a fully checked dimension is cleared, any other is
        // fully checked. The change goes to the current page.
        const bool all = m_initial.dims[size_t(d)].values.size() == item->text(1).toInt();
        setAllChecks(all ? 0 : 1);
    });
    dimensionChanged();
    conditionChanged();
    splitter->addWidget(m_items);
    splitter->addWidget(right);
    layout->addWidget(splitter, 1);
    layout->addWidget(okCancel(this));
    m_items->setCurrentItem(m_items->topLevelItem(0));
    selectItem(0);
}

void TfrmCubeSelector::selectItem(int index)
{
    if (index < 0)
        return;
    m_pages->setCurrentIndex(index);
    // The toolbar's actions act on a dimension list, so they are shown only on dimension pages.
    m_tools->setVisible(index > 0);
}

void TfrmCubeSelector::updateItem(int dim)
{
    QListWidget* list = m_lists[size_t(dim)];
    int checked = 0;
    for (int i = 0; i < list->count(); ++i)
        checked += list->item(i)->checkState() == Qt::Checked;
    QTreeWidgetItem* item = m_items->topLevelItem(dim + 1);
    item->setText(1, QString::number(checked));
    item->setText(2, QString::number(list->count()));
    item->setTextAlignment(1, Qt::AlignRight);
    item->setTextAlignment(2, Qt::AlignRight);
    // Bold marks a dimension that filters.
    QFont f = item->font(0);
    // Example: 3 of 5 values checked shows "3" and "5" with the caption in bold; 5 of 5 shows it
    // in normal weight.
    f.setBold(checked != list->count());
    item->setFont(0, f);
}

// Mode 0 unchecks, 1 checks and 2 inverts each item; for example {on, off} inverted becomes {off,
// on}.
void TfrmCubeSelector::setAllChecks(int mode)
{
    const int page = m_pages->currentIndex();
    if (page <= 0)
        return;
    QListWidget* list = m_lists[size_t(page - 1)];
    // Signals are blocked so itemChanged does not recount the list once per item; the counts are
    // refreshed once at the end instead.
    QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const bool on = mode == 2 ? item->checkState() != Qt::Checked : mode == 1;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    updateItem(page - 1);
}

void TfrmCubeSelector::dimensionChanged()
{
    // The fact, aggregation, condition and bounds only mean something when a case dimension is
    // chosen, and row 0 is bold while that filter is on.
    const bool on = m_dimension->currentIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_fact, m_condition, m_min, m_max})
        w->setEnabled(on);
    for (QAbstractButton* b : m_aggregation->buttons())
        b->setEnabled(on);
    QFont f = m_items->topLevelItem(0)->font(0);
    f.setBold(on);
    m_items->topLevelItem(0)->setFont(0, f);
}

void TfrmCubeSelector::conditionChanged()
{
    // Index 0 is the interval, the only condition that uses both bounds; the others read the
    // minimum field alone and hide the maximum.
    const bool interval = m_condition->currentIndex() == 0;
    m_minLabel->setText(interval ? cubeText(TCubeText::lblCubeSelectorIntervalMinCaption)
                                 : cubeText(TCubeText::lblCubeSelectorMinCaption));
    m_maxLabel->setText(cubeText(TCubeText::lblCubeSelectorIntervalMaxCaption));
    m_maxLabel->setVisible(interval);
    m_max->setVisible(interval);
}

void TfrmCubeSelector::chooseByCondition()
{
    const int page = m_pages->currentIndex();
    if (page <= 0)
        return;
    QListWidget* list = m_lists[size_t(page - 1)];
    TfrmCubeSelectorDim form(m_initial.dims[size_t(page - 1)].caption, list, this);
    {
        // The condition form sets many check states; blocking the list's signals during exec
        // avoids a recount per item, and the single updateItem below refreshes the row.
        QSignalBlocker block(list);
        form.exec();
    }
    updateItem(page - 1);
}

TCubeSelectorState TfrmCubeSelector::state() const
{
    // Starts from the snapshot so the field names and values stay the ones the lists were built
    // from, with only the check marks replaced.
    TCubeSelectorState s = m_initial;
    for (size_t d = 0; d < s.dims.size(); ++d)
        for (int i = 0; i < m_lists[d]->count(); ++i)
            s.dims[d].checked[size_t(i)] = m_lists[d]->item(i)->checkState() == Qt::Checked;
    // The "none" entry at index 0 becomes -1, which CubeSelectorApply reads as no case filter.
    s.caseDim = m_dimension->currentIndex() - 1;
    s.caseFact = m_fact->currentIndex();
    // qMax turns an unchecked group or an empty combo, which give -1, into the first aggregation
    // or condition.
    s.aggregation = TAggregationType(qMax(0, m_aggregation->checkedId()));
    s.filterType = caseConditions()[size_t(qMax(0, m_condition->currentIndex()))].second;
    s.minText = m_min->text();
    s.maxText = m_max->text();
    return s;
}

void TfrmCubeSelector::accept()
{
    QString error;
    if (!CubeSelectorApply(m_engine, state(), &error)) {
        uiService().error(error);
        // The parse error is shown and the form stays open on the bad bound; a valid state has
        // already been applied and the cube rebuilt.
        return;   // the form stays open on the bad bound
    }
    QDialog::accept();
}

// ---- TfrmCubeAggType ----

TfrmCubeAggType::TfrmCubeAggType(TCubeEngine& engine, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_items(CubeFactsRead(engine))
{
    setWindowTitle(QStringLiteral("Рассчитанные факты"));
    resize(393, 198);
    setMinimumSize(342, 198);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const TCubeFactItem& f : m_items) {
        // Each row shows the fact's caption with its aggregation name in parentheses, and its
        // check mark is the fact's visibility.
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(f.caption, aggregationNames()[f.aggregation]), m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(f.visible ? Qt::Checked : Qt::Unchecked);
    }
    row->addWidget(m_list, 1);
    auto* box = new QGroupBox(QStringLiteral(" Тип агрегации "), this);
    auto* boxLayout = new QVBoxLayout(box);
    m_group = radioGroup(box, boxLayout, aggregationNames());
    m_group->setExclusive(true);
    row->addWidget(box);
    layout->addLayout(row, 1);
    layout->addWidget(okCancel(this));
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { setAggregation(id); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int i = m_list->row(item);
        // A double-click moves the fact to the next of the five aggregations, wrapping from the
        // last to the first.
        m_items[size_t(i)].aggregation = TAggregationType((m_items[size_t(i)].aggregation + 1) % 5);
        item->setText(QStringLiteral("%1 (%2)").arg(m_items[size_t(i)].caption, aggregationNames()[m_items[size_t(i)].aggregation]));
        selectionChanged();
    });
    // The first row is selected so the radio group starts showing its aggregation.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    selectionChanged();
}

void TfrmCubeAggType::selectionChanged()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    for (QAbstractButton* b : m_group->buttons())
        b->setEnabled(!selected.isEmpty());
    // Common ends as -1 with no selection, the shared aggregation when all selected facts agree,
    // or -2 when they differ. Example: aggregations {0, 0} give 0, {0, 2} give -2.
    int common = -1;
    for (QListWidgetItem* item : selected) {
        const int a = m_items[size_t(m_list->row(item))].aggregation;
        common = common == -1 || common == a ? a : -2;
    }
    // An exclusive group keeps one button checked, so exclusivity is dropped while the states are
    // set, letting every button be cleared for no common value.
    m_group->setExclusive(false);
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(m_group->id(b) == common);
    m_group->setExclusive(true);
}

void TfrmCubeAggType::setAggregation(int type)
{
    // The clicked aggregation goes to every selected fact, with the row text updated to match.
    for (QListWidgetItem* item : m_list->selectedItems()) {
        const int i = m_list->row(item);
        m_items[size_t(i)].aggregation = TAggregationType(type);
        item->setText(QStringLiteral("%1 (%2)").arg(m_items[size_t(i)].caption, aggregationNames()[type]));
    }
}

std::vector<TCubeFactItem> TfrmCubeAggType::items() const
{
    std::vector<TCubeFactItem> out = m_items;
    // Visibility comes from the check marks at the time of the call, while aggregations come from
    // the edited copy.
    for (int i = 0; i < m_list->count(); ++i)
        out[size_t(i)].visible = m_list->item(i)->checkState() == Qt::Checked;
    return out;
}

void TfrmCubeAggType::accept()
{
    // The facts are written whether or not anything changed; CubeFactsApply refreshes the engine
    // only on a real change.
    CubeFactsApply(m_engine, items());
    QDialog::accept();
}

// ---- dialog components ----

bool TCubeSelectorDialog::Execute(QWidget* parent)
{
    // With no engine assigned no form opens and the result is false, as it is on Cancel.
    if (!cubeEngine)
        return false;
    TfrmCubeSelector form(*cubeEngine, parent);
    return form.exec() == QDialog::Accepted;
}

bool TCubeAggDialog::Execute(QWidget* parent)
{
    if (!cubeEngine)
        return false;
    // With no facts to edit an error message is shown instead of the form.
    if (cubeEngine->cases().count() == 0) {
        uiService().error(cubeText(TCubeText::msgCubeAggNoCases));
        return false;
    }
    TfrmCubeAggType form(*cubeEngine, parent);
    return form.exec() == QDialog::Accepted;
}

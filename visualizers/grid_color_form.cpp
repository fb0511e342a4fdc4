/*
 * Edits a grid's colouring rules in a dialog with two tabs: a rule list beside the selected rule's
 * condition controls, and the fixed-column and focus-column options. Every edit writes straight
 * into m_colors, the working copy. showRule copies a rule into the controls and storeRule copies
 * the controls back. m_showing is raised while code fills controls, so the change signals this
 * causes do not write half-filled values into a rule. SetFields should come before the dialog is
 * shown, because the first show calls Initialize, which builds the list labels from the data set's
 * fields.
 */
#include "visualizers/grid_color_form.h"
#include "foundation/system_utils.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/slot_guard.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/ui/ui_service.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a 16 by 12 square of the colour for combo lines; a colour that is not valid gets a
// transparent square.
QIcon swatch(const QColor& c)
{
    QPixmap pm(16, 12);
    pm.fill(c.isValid() ? c : QColor(Qt::transparent));
    return QIcon(pm);
}

// What the user reads for a standard colour; the rules keep its code.
QString russianName(qint32 code)
{
    using namespace colour_codes;
    switch (code) {
    case clBlack: return QStringLiteral("Чёрный");
    case clMaroon: return QStringLiteral("Бордовый");
    case clGreen: return QStringLiteral("Зелёный");
    case clOlive: return QStringLiteral("Оливковый");
    case clNavy: return QStringLiteral("Тёмно-синий");
    case clPurple: return QStringLiteral("Фиолетовый");
    case clTeal: return QStringLiteral("Сине-зелёный");
    case clGray: return QStringLiteral("Серый");
    case clSilver: return QStringLiteral("Серебристый");
    case clRed: return QStringLiteral("Красный");
    case clLime: return QStringLiteral("Салатовый");
    case clYellow: return QStringLiteral("Жёлтый");
    case clBlue: return QStringLiteral("Синий");
    case clFuchsia: return QStringLiteral("Розовый");
    case clAqua: return QStringLiteral("Голубой");
    case clWhite: return QStringLiteral("Белый");
    case clNone: return QStringLiteral("Нет цвета");
    case clDefault: return QStringLiteral("По умолчанию");
    case clWindow: return QStringLiteral("Фон окна");
    case clWindowText: return QStringLiteral("Текст окна");
    case clBtnFace: return QStringLiteral("Фон кнопки");
    case clHighlight: return QStringLiteral("Выделение");
    case clHighlightText: return QStringLiteral("Текст выделения");
    default: break;
    }
    // Codes with no name here give an empty string; setColourBox then shows the colour's #rrggbb
    // text instead.
    return QString();
}

// What the sign combo shows for a code without a sign: such a rule never
// matches.
QString inactiveConditionCaption(int condition)
{
    return QStringLiteral("Не действует (код %1)").arg(condition);
}

// Builds a colour combo with one line per standard colour, in the order standardColours gives
// them. Each line carries its code as item data, so findData and currentData map between lines and
// codes.
QComboBox* colourBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    int count = 0;
    const colour_codes::NamedColour* colours = colour_codes::standardColours(&count);
    for (int i = 0; i < count; ++i)
        box->addItem(swatch(colour_codes::toColor(colours[i].code)), russianName(colours[i].code),
                     QVariant(colours[i].code));
    return box;
}

} // namespace

// Builds both pages and the command panel, then wires every control to showRule, storeRule or a
// direct write into m_colors. No rule is shown until Initialize runs on the first show.
TfrmGridColor::TfrmGridColor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка цветов"));
    resize(460, 380);
    m_pages = new QTabWidget(this);

    // "Раскраска": tool bar, rule list, condition group.
    auto* rulesPage = new QWidget;
    auto* toolBar = new QToolBar(rulesPage);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // One row per command: its caption, its shortcut, its hint for both tool tip and status bar,
    // what it runs, and whether it appears on the tool bar and in the list's context menu.
    struct Command { const char* caption; const char* shortcut; const char* hint; std::function<void()> run; bool visible; };
    const Command commands[] = {
        {"Добавить", "Ctrl+F2", "Добавить вариант для раскрашивания", [this] { addRule(); }, true},
        {"Добавить по образцу", "Shift+F2", "Добавить похожий вариант для раскрашивания", nullptr, true},
        {"Удалить", "F8", "Удалить вариант для раскрашивания", [this] { deleteRule(); }, true},
        {"Удалить все", "Ctrl+F8", "Удалить все варианты для раскрашивания", [this] { deleteAllRules(); }, true},
        {"Поднять", "Ctrl+Up", "Поднять вариант выше", [this] { moveUp(); }, true},
        {"Опустить", "Ctrl+Down", "Опустить вариант ниже", [this] { moveDown(); }, true},
        {"Общий фон", "Ctrl+B", "Настроить общий фон", [this] { chooseCommonBackground(); }, false},
        {"Экспорт цветов", "Ctrl+E", "Экспортировать цветовую схему в файл", [this] { exportScheme(); }, true},
        {"Импорт цветов", "Ctrl+I", "Импортировать цветовую схему из файла", [this] { importScheme(); }, true},
    };
    // Each action is added to the dialog itself, so its shortcut works while focus is anywhere
    // inside it. It is also kept in m_actions, hidden ones included, so action() can find it by
    // caption.
    for (const Command& c : commands) {
        auto* a = new QAction(QString::fromUtf8(c.caption), this);
        a->setShortcut(QKeySequence(QString::fromLatin1(c.shortcut)));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(QString::fromUtf8(c.hint));
        a->setStatusTip(QString::fromUtf8(c.hint));
        a->setVisible(c.visible);
        if (c.run)
            connect(a, &QAction::triggered, this, [run = c.run] { guardedCall(run); });
        addAction(a);
        if (c.visible)
            toolBar->addAction(a);
        m_actions << a;
    }
    m_list = new QListWidget(rulesPage);
    // ActionsContextMenu makes the list's right-click menu show exactly the actions added to it
    // below, which are the visible commands.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* a : m_actions)
        if (a->isVisible())
            m_list->addAction(a);

    auto* group = new QGroupBox(QStringLiteral("Условие"), rulesPage);
    m_condition = group;
    m_field = new QComboBox(group);
    m_field->setEditable(false);
    m_sign = new QComboBox(group);
    // The sign combo starts with exactly the captions of conditionCaptions(); showRule trims it
    // back to that count before adding any extra line.
    m_sign->addItems(conditionCaptions());
    m_value = new QLineEdit(group);
    m_wholeRow = new QCheckBox(QStringLiteral("Раскрашивать всю запись"), group);
    m_font = colourBox(group);
    m_background = colourBox(group);
    auto* pickFont = new QToolButton(group);
    pickFont->setText(QStringLiteral("..."));
    pickFont->setToolTip(QStringLiteral("Выбрать цвет в окне"));
    auto* pickBackground = new QToolButton(group);
    pickBackground->setText(QStringLiteral("..."));
    pickBackground->setToolTip(QStringLiteral("Выбрать цвет в окне"));
    m_sample = new QLabel(group);
    m_sample->setAutoFillBackground(true);
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_sample->setMinimumHeight(28);
    m_sample->setToolTip(QStringLiteral("Пример"));

    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Колонка"), m_field);
    form->addRow(QStringLiteral("Знак"), m_sign);
    form->addRow(QStringLiteral("Значение"), m_value);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(m_font, 1);
    fontRow->addWidget(pickFont);
    form->addRow(QStringLiteral("Цвет шрифта"), fontRow);
    auto* backRow = new QHBoxLayout;
    backRow->addWidget(m_background, 1);
    backRow->addWidget(pickBackground);
    form->addRow(QStringLiteral("Цвет фона"), backRow);
    form->addRow(m_wholeRow);
    form->addRow(QStringLiteral("Пример"), m_sample);

    auto* rulesLayout = new QVBoxLayout(rulesPage);
    rulesLayout->setContentsMargins(2, 2, 2, 2);
    rulesLayout->addWidget(toolBar);
    auto* split = new QHBoxLayout;
    split->addWidget(m_list, 2);
    split->addWidget(group, 3);
    rulesLayout->addLayout(split, 1);
    m_pages->addTab(rulesPage, QStringLiteral("Раскраска"));

    // "Колонки".
    auto* columnsPage = new QWidget;
    m_fixedCols = new QLineEdit(columnsPage);
    m_focusColumn = new QComboBox(columnsPage);
    auto* columnsForm = new QFormLayout(columnsPage);
    columnsForm->addRow(QStringLiteral("Фиксировать колонок"), m_fixedCols);
    columnsForm->addRow(QStringLiteral("Сразу выбрать колонку"), m_focusColumn);
    m_pages->addTab(columnsPage, QStringLiteral("Колонки"));

    m_panel = new TQnComPanel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_panel);

    // Changing the selected row shows that rule. An edit in any condition control stores the whole
    // set of controls into the current rule through storeRule.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { guardedCall([this] { showRule(); }); });
    auto store = [this] { guardedCall([this] { storeRule(); }); };
    connect(m_font, &QComboBox::currentIndexChanged, this, store);
    connect(m_background, &QComboBox::currentIndexChanged, this, store);
    connect(m_sign, &QComboBox::currentIndexChanged, this, store);
    // textEdited fires only on typing, not on setText. The combos' currentIndexChanged also fires
    // when showRule sets them, which is why storeRule checks m_showing.
    connect(m_value, &QLineEdit::textEdited, this, store);
    connect(m_field, &QComboBox::currentIndexChanged, this, store);
    // The whole-row box writes only its own flag and skips showRule, since the flag does not
    // change the sample. A toggle made by showRule itself, or made with no rule selected, is
    // ignored.
    connect(m_wholeRow, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing || currentRule() < 0)
            return;
        m_colors.GetRule(currentRule())->WholeRow = on;
    });
    connect(pickFont, &QToolButton::clicked, this, [this] { guardedCall([this] { pickColour(m_font); }); });
    connect(pickBackground, &QToolButton::clicked, this,
            [this] { guardedCall([this] { pickColour(m_background); }); });
    // Text that is not a whole number stores 0: " 3 " stores 3, while "abc" or an empty edit
    // stores 0.
    connect(m_fixedCols, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        m_colors.FixedCols = ok ? n : 0;
    });
    // activated fires only on a user's choice; the index is a position among the visible fields
    // that SetFields listed.
    connect(m_focusColumn, &QComboBox::activated, this, [this](int index) { m_colors.FocusColumn = index; });
    // Wide enough for every command of the tool bar, none hidden behind its extension.
    resize(size().expandedTo(sizeHint()));
}

// Looks an action up by its caption as shown, hidden commands included; returns nullptr when no
// caption matches.
QAction* TfrmGridColor::action(const QString& caption) const
{
    for (QAction* a : m_actions)
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Remembers the data set for labelOf and showRule, and refills both field combos with its visible
// fields. m_field carries each field's name as item data, while m_focusColumn holds only the
// label, so its index is a position in that list. m_showing keeps the cleared field combo from
// storing an empty field into the current rule.
void TfrmGridColor::SetFields(TDataSet* dataSet)
{
    m_dataSet = dataSet;
    m_showing = true;
    m_field->clear();
    m_focusColumn->clear();
    if (dataSet) {
        for (TField* f : dataSet->fields()) {
            if (!f->visible())
                continue;
            m_field->addItem(f->displayLabel(), f->fieldName());
            m_focusColumn->addItem(f->displayLabel());
        }
    }
    m_showing = false;
}

void TfrmGridColor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Initialize runs on the first show only. It sets m_initialized at its start, so later shows
    // keep whatever the user has done.
    if (!m_initialized)
        guardedCall([this] { Initialize(); });
}

void TfrmGridColor::Initialize()
{
    m_initialized = true;
    m_pages->setCurrentIndex(0);
    // An empty scheme gets one default rule so the condition controls have something to edit;
    // otherwise the first rule is selected.
    if (m_colors.Count() == 0)
        addRule();
    else
        fillList(0);
    m_showing = true;
    m_fixedCols->setText(QString::number(m_colors.FixedCols));
    // A stored focus column outside the current list leaves the combo as it is, e.g. 5 when only 3
    // fields are visible.
    if (m_colors.FocusColumn >= 0 && m_colors.FocusColumn < m_focusColumn->count())
        m_focusColumn->setCurrentIndex(m_colors.FocusColumn);
    m_showing = false;
}

// Turns a rule's field name into the line shown in the rule list; without a data set the name
// itself is shown.
QString TfrmGridColor::labelOf(const QString& fieldName) const
{
    // A rule whose field is not in the data set raises the data set's error.
    if (!m_dataSet)
        return fieldName;
    return m_dataSet->fieldByName(fieldName)->displayLabel();
}

int TfrmGridColor::currentRule() const
{
    // A list row counts only while it indexes a rule. An empty list or no selection gives -1, so
    // callers test i < 0 before GetRule.
    const int row = m_list->currentRow();
    return row >= 0 && row < m_colors.Count() ? row : -1;
}

// Rebuilds the list labels from the rules and selects the row nearest to select: after deleting
// the last of three rules, select 2 becomes row 1. The clear and refill run under m_showing, so
// the row changes they signal do not show a half-built list. setCurrentRow then shows the chosen
// rule. The closing showRule covers cases where no row change is signalled, such as an empty list
// that must disable the condition group.
void TfrmGridColor::fillList(int select)
{
    m_showing = true;
    m_list->clear();
    for (int i = 0; i < m_colors.Count(); ++i)
        m_list->addItem(labelOf(m_colors.Line(i)));
    m_showing = false;
    if (m_colors.Count() > 0)
        m_list->setCurrentRow(std::clamp(select, 0, m_colors.Count() - 1));
    showRule();
}

// Selects the line carrying code, adding a line for a code the box does not yet have. A later call
// with the same code finds that added line instead of adding another.
void TfrmGridColor::setColourBox(QComboBox* box, qint32 code)
{
    int index = box->findData(QVariant(code));
    if (index < 0) {
        // A colour outside the standard ones: one custom line at the end.
        const QColor c = colour_codes::toColor(code);
        const QString name = russianName(code);
        // A named system colour keeps its Russian name; any other colour shows QColor's #rrggbb
        // text.
        box->addItem(swatch(c), !name.isEmpty() ? name : c.name(), QVariant(code));
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

qint32 TfrmGridColor::colourOf(QComboBox* box) const
{
    // An empty selection reads as clNone; otherwise the result is the code stored as item data.
    return box->currentIndex() < 0 ? colour_codes::clNone : qint32(box->currentData().toLongLong());
}

// Copies the selected rule into every condition control and into the sample under m_showing, so
// none of the resulting change signals calls storeRule back.
void TfrmGridColor::showRule()
{
    if (m_showing)
        return;
    const int i = currentRule();
    // Without a rule nothing is shown and nothing can be typed.
    m_condition->setEnabled(i >= 0);
    if (i < 0) {
        m_showing = true;
        m_value->clear();
        m_sample->clear();
        m_sample->setPalette(palette());
        m_wholeRow->setChecked(false);
        m_showing = false;
        return;
    }
    const TRecordColor* rule = m_colors.GetRule(i);
    m_showing = true;
    setColourBox(m_font, rule->FontColor);
    setColourBox(m_background, rule->BackgroundColor);
    // The field is looked up through the data set, so the combo is searched with the data set's
    // own spelling of the name. Without a data set, or when the field is not found, the stored
    // name is used as is.
    const TField* ruleField = m_dataSet ? m_dataSet->findField(rule->FieldName) : nullptr;
    const QString fieldName = ruleField ? ruleField->fieldName() : rule->FieldName;
    int fieldIndex = m_field->findData(fieldName);
    // With an empty field name nothing is added and fieldIndex stays -1, which clears the combo's
    // selection.
    if (fieldIndex < 0 && !fieldName.isEmpty()) {
        // A rule on a field the grid hides shows and keeps that field.
        m_field->addItem(labelOf(fieldName), fieldName);
        fieldIndex = m_field->count() - 1;
    }
    m_field->setCurrentIndex(fieldIndex);
    // A code without a sign (a stored 4 to 6, say) never matches: the sign
    // combo says so in one line of its own, gone once another rule shows,
    // rather than keep the sign of the rule shown before.
    const int signs = int(conditionCaptions().size());
    while (m_sign->count() > signs)
        m_sign->removeItem(m_sign->count() - 1);
    const QString sign = conditionCaption(rule->Condition);
    if (!sign.isEmpty()) {
        m_sign->setCurrentIndex(m_sign->findText(sign));
    } else {
        m_sign->addItem(inactiveConditionCaption(rule->Condition));
        m_sign->setCurrentIndex(m_sign->count() - 1);
    }
    m_sign->setToolTip(sign.isEmpty() ? QStringLiteral("Условие с кодом %1 не выполняется ни для одного значения: "
                                                       "правило ничего не раскрашивает")
                                            .arg(rule->Condition)
                                      : QString());
    m_value->setText(rule->Value);
    m_wholeRow->setChecked(rule->WholeRow);
    // The sample takes the rule's colours and shows the value typed for the rule. A code that
    // toColor cannot turn into a valid colour falls back to the dialog's text or base colour.
    QPalette pal = m_sample->palette();
    const QColor font = colour_codes::toColor(rule->FontColor);
    const QColor back = colour_codes::toColor(rule->BackgroundColor);
    pal.setColor(QPalette::WindowText, font.isValid() ? font : palette().color(QPalette::WindowText));
    pal.setColor(QPalette::Window, back.isValid() ? back : palette().color(QPalette::Base));
    m_sample->setPalette(pal);
    m_sample->setText(rule->Value);
    m_showing = false;
}

// Writes every condition control into the selected rule, then calls showRule so the sample, sign
// line and tool tip follow the edit. It does nothing while controls are being filled or when no
// rule is selected.
void TfrmGridColor::storeRule()
{
    if (m_showing)
        return;
    const int i = currentRule();
    if (i < 0)
        return;
    TRecordColor* rule = m_colors.GetRule(i);
    rule->FontColor = colourOf(m_font);
    rule->BackgroundColor = colourOf(m_background);
    // With no field selected, the rule keeps its field name; the list line is renamed only when a
    // field is chosen.
    if (m_field->currentIndex() >= 0) {
        rule->FieldName = m_field->currentData().toString();
        m_list->item(i)->setText(m_field->currentText());
    }
    // Only a caption that maps to a code of 0 or more replaces the stored condition, so a negative
    // result leaves the rule's code as it was.
    const int condition = conditionOfCaption(m_sign->currentText());
    if (condition >= 0)
        rule->Condition = condition;
    rule->Value = m_value->text();
    showRule();
}

void TfrmGridColor::pickColour(QComboBox* box)
{
    // Opens the colour dialog on the box's current colour; cancelling gives an invalid colour and
    // changes nothing.
    const QColor chosen = QColorDialog::getColor(colour_codes::toColor(colourOf(box)), this);
    if (!chosen.isValid())
        return;
    setColourBox(box, colour_codes::fromColor(chosen));
    // When the line changes, setColourBox already stores through the index-change signal. This
    // call also stores when the chosen colour maps to the line already selected.
    storeRule();
}

void TfrmGridColor::addRule()
{
    // A new rule starts on the first listed field, or on none when no fields were set. It has an
    // empty value, condition code 0 and the colour codes clWhite and clBlue, and is selected at
    // the end of the list.
    const QString field = m_field->count() > 0 ? m_field->itemData(0).toString() : QString();
    m_colors.AddRule(field, QString(), 0, colour_codes::clWhite, colour_codes::clBlue);
    fillList(m_colors.Count() - 1);
}

void TfrmGridColor::deleteRule()
{
    const int i = currentRule();
    // With nothing selected, or with the question declined, the rules stay untouched. Afterwards
    // the rule that moved into the deleted row is selected, or the new last one.
    if (i < 0 || !ConfirmOk(QStringLiteral("Удалить запись")))
        return;
    m_colors.Delete(i);
    fillList(i);
}

void TfrmGridColor::deleteAllRules()
{
    // An empty scheme does not ask; after clearing, fillList(0) finds no rules and disables the
    // condition group.
    if (m_colors.Count() == 0 || !ConfirmOk(QStringLiteral("Удалить все?")))
        return;
    m_colors.ClearRules();
    fillList(0);
}

void TfrmGridColor::moveUp()
{
    const int i = currentRule();
    // i <= 0 covers both no selection and the top rule; the moved rule stays selected at its new
    // row.
    if (i <= 0)
        return;
    m_colors.Exchange(i, i - 1);
    fillList(i - 1);
}

void TfrmGridColor::moveDown()
{
    const int i = currentRule();
    // With three rules, row 2 cannot move down, since 2 + 1 >= 3; the moved rule stays selected.
    if (i < 0 || i + 1 >= m_colors.Count())
        return;
    m_colors.Exchange(i, i + 1);
    fillList(i + 1);
}

void TfrmGridColor::chooseCommonBackground()
{
    // Cancelling the colour dialog keeps the old common background.
    const QColor chosen = QColorDialog::getColor(colour_codes::toColor(m_colors.CommonBackground), this);
    if (chosen.isValid())
        m_colors.CommonBackground = colour_codes::fromColor(chosen);
}

void TfrmGridColor::exportScheme()
{
    // The save request suggests a file name, filters on *.color and asks before overwriting. The
    // scheme is written under kColorSchemeSection only when the user confirms a file.
    UiFileRequest request;
    request.fileName = QStringLiteral("Цветовая схема");
    request.filter = QStringLiteral("Цветовые схемы|*.color");
    request.defaultExt = QStringLiteral("color");
    request.overwritePrompt = true;
    if (!uiService().saveFile(request))
        return;
    m_colors.SaveToFile(request.fileName, kColorSchemeSection);
}

void TfrmGridColor::importScheme()
{
    UiFileRequest request;
    request.filter = QStringLiteral("Цветовые схемы|*.color");
    request.defaultExt = QStringLiteral("color");
    if (!uiService().openFile(request))
        return;
    m_colors.LoadFromFile(request.fileName, kColorSchemeSection);
    // Initialize refreshes the list, the rule shown and both column options from the loaded
    // scheme, adding a default rule when the file held none.
    Initialize();
}

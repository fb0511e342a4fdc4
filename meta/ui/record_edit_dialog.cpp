/*
 * Builds and runs the modal dialog that edits one record of a meta source. Prepare turns the
 * source's meta fields into a plan of pages, lines and cells, and gives each cell an editor tied
 * to the edit source. Add, AddMaket, Edit and Delete put the edit data set into the needed state,
 * run the source's scripts and execute the window. Every close of the window goes through
 * CloseQuery, which writes pending editor values, checks required fields, applies the AFTEROK,
 * POSITION, ASKOK, BEFOREOK and FILENAME switches, and then posts or cancels. Each edit in a cell
 * reaches cellChanged, which records the changed field and text for ReplaceScriptText and runs the
 * on-change script; TuneWindow sizes the window and fills defaults each time it is shown.
 */
#include "meta/ui/record_edit_dialog.h"
#include "foundation/data_utils.h"
#include "foundation/sql_text_utils.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/slot_guard.h"
#include "meta/field_switch.h"
#include "meta/record_edit_plan.h"
#include "meta/script_runner.h"
#include "meta/ui/field_binding.h"
#include "meta/ui/record_edit_layout.h"
#include "platform/dataset/dataset.h"
#include "platform/text/date_time.h"
#include "platform/ui/ui_service.h"
#include "foundation/ui/desktop_open.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Shown by Prepare when there is no source, and thrown by requireEditDataSet when there is no
// table to write to.
const QString kNoSource = QStringLiteral("Не указан источник");

// Gives the editor's text area the button colour, which is how this dialog marks read-only
// editors; it changes only the palette, not whether the editor accepts input.
void paintReadOnly(QWidget* editor)
{
    QPalette p = editor->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    editor->setPalette(p);
}

// Values the dialog itself puts in (defaults, codes, values on OK) go into
// fields that are read-only for the user too.
template <class F>
void writeProgramValue(TField* field, F&& write)
{
    // The flag is saved so it can be restored on both paths: after a normal write, and before the
    // exception is rethrown.
    const bool readOnly = field->readOnly();
    field->setReadOnly(false);
    try {
        write();
    } catch (...) {
        field->setReadOnly(readOnly);
        throw;
    }
    field->setReadOnly(readOnly);
}

// The width an editor needs to show its formatted values whole: a combo
// edit's text (a date also as a sample of its format) beside its button,
// a list's items beside its arrow, a check box's caption; a plain edit of
// a number as many digits as the field's width in characters, and its value.
int editorWidthFor(QWidget* editor, const TField* field, bool withTime, int chars)
{
    // A plain edit asks for a width only for numeric fields; any other plain edit returns 0, the
    // value used here for no width of its own.
    if (auto* e = qobject_cast<TQnDBEdit*>(editor)) {
        if (!field || !isNumericType(field->dataType()))
            return 0;
        const QFontMetrics fm(e->font());
        // For example, chars 10 measures "0000000000"; chars of 0 or less still measures one
        // digit.
        int text = fm.horizontalAdvance(QString(std::max(chars, 1), QLatin1Char('0')));
        // The current value counts only while the data set is open and the field holds a value,
        // and only when it is wider than the digits.
        if (field->dataSet()->active() && !field->isNull())
            text = std::max(text, fm.horizontalAdvance(field->displayText()));
        // The edit's own margins and cursor, and its frame.
        const QMargins m = e->textMargins();
        // 6 pixels for the cursor and slack, plus the text margins and the frame on both sides.
        return text + 6 + m.left() + m.right() + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    }
    if (auto* c = qobject_cast<TQnDBComboEdit*>(editor)) {
        QStringList texts;
        if (field && field->dataSet()->active() && !field->isNull())
            texts << field->displayText();
        // A date measures a sample of its format, the longer one when the time is shown too.
        if (c->editType() == TDBEditType::etDate)
            texts << (withTime ? QStringLiteral("00.00.0000 00:00:00") : QStringLiteral("00.00.0000"));
        else if (c->editType() != TDBEditType::etCalculator)
            return 0;
        const QFontMetrics fm(c->dbEdit()->font());
        int text = 0;
        for (const QString& t : std::as_const(texts))
            text = std::max(text, fm.horizontalAdvance(t));
        // The line edit's own margins and cursor, the frame and the button.
        const QMargins m = c->dbEdit()->textMargins();
        // For example, text 70, margins 2 and 2 and a frame of 1 give 70 + 6 + 4 + 2 plus the
        // button's width.
        return text + 6 + m.left() + m.right() + 2 * c->frameWidth() + c->button()->width();
    }
    // A list measures its items again (it measured none when placed).
    if (auto* list = qobject_cast<QComboBox*>(editor))
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Lists and check boxes give their own size hint, which for a list now follows its items.
    if (qobject_cast<QComboBox*>(editor) || qobject_cast<QCheckBox*>(editor))
        return editor->sizeHint().width();
    return 0;
}

} // namespace

// ---- the window ----

TQnDBEditWindow::TQnDBEditWindow(TQnDBEditDlg* owner)
    : m_owner(owner)
{
    setObjectName(QStringLiteral("EditDlg"));
    // Removes the minimize button from the dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
}

// Every way of closing (OK, Cancel, Esc, the title bar) passes here; when CloseQuery refuses, the
// window stays open with its values.
void TQnDBEditWindow::done(int result)
{
    if (!m_owner->CloseQuery(result == mrOk))
        return;
    QDialog::done(result);
}

void TQnDBEditWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window is tuned on each show, inside guardedCall like the other steps here that may
    // throw.
    guardedCall([this] { m_owner->TuneWindow(); });
}

// ---- the dialog ----

TQnDBEditDlg::TQnDBEditDlg(QObject* owner)
    : QObject(owner)
    , m_window(new TQnDBEditWindow(this))
    , m_panel(new TQnComPanel(m_window))
    , m_pages(new QTabWidget(m_window))
{
    // The pages take all spare height, with the command panel under them.
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_panel);
    // A click on Cancel leaves the focus in the editor, so that leaving it
    // writes nothing: Cancel neither writes nor checks a value.
    m_panel->btnCancel()->setFocusPolicy(Qt::TabFocus);
    // Ctrl+PageDown and Ctrl+PageUp cycle through the pages through nextPage.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), m_window);
    connect(next, &QShortcut::activated, this, [this] { nextPage(1); });
    auto* prior = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), m_window);
    connect(prior, &QShortcut::activated, this, [this] { nextPage(-1); });
}

TQnDBEditDlg::~TQnDBEditDlg()
{
    // The source must not call back into a dialog that is gone.
    if (m_prepared && m_source)
        m_source->SetOnReplaceScriptTextEvent(nullptr);
    // The window is owned here and deleted explicitly; the panel and pages go with it as its
    // children.
    delete m_window;
}

// The lists are emptied before the pages are deleted, so none of them keeps a pointer into the
// deleted cells and editors.
void TQnDBEditDlg::clearBuild()
{
    m_bindings.clear();
    m_cells.clear();
    while (m_pages->count() > 0) {
        QWidget* page = m_pages->widget(0);
        // The tab is removed before its page is deleted so the tab widget no longer refers to it.
        m_pages->removeTab(0);
        delete page;
    }
    m_sheets.clear();
    // A reset plan means a Prepare that stops early leaves an empty dialog.
    m_plan = {};
}

// Each call rebuilds everything from scratch; each early return shows its message and leaves the
// dialog empty without marking it prepared.
void TQnDBEditDlg::Prepare()
{
    clearBuild();
    if (!m_source) {
        uiService().showMessage(kNoSource);
        return;
    }
    if (!m_source->dataSet()) {
        uiService().showMessage(QStringLiteral("Не указана таблица редактирования"));
        return;
    }
    TDataSet* edit = m_source->EditDataSet();
    // A null edit data set does not stop the build; only one that exists but is closed does.
    if (edit && !edit->active()) {
        uiService().showMessage(QStringLiteral("Источник неактивен"));
        return;
    }
    // The planner learns which names exist in the edit data set; with no edit data set every name
    // is reported missing.
    m_plan = PlanRecordEdit(m_source->Fields(),
                            [edit](const QString& name) { return edit && edit->findField(name); });
    for (const TRecordPagePlan& page : m_plan.pages) {
        auto* sheet = new TQnDBTabSheet;
        m_pages->addTab(sheet, page.caption);
        m_sheets.push_back(sheet);
        // Plan lines are numbered from 1; sheet lines are reached from 0 in buildCells.
        for (int i = 0; i < page.lineCount; ++i)
            sheet->addLine();
    }
    m_pages->tabBar()->setVisible(m_plan.tabsVisible);
    if (m_pages->count() > 0)
        m_pages->setCurrentIndex(0);
    buildCells();
    // The guarded pointer makes the callback hand back the text unchanged once the dialog is gone.
    QPointer<TQnDBEditDlg> self(this);
    m_source->SetOnReplaceScriptTextEvent([self](const QString& text) {
        return self ? self->ReplaceScriptText(text) : text;
    });
    // Tells the destructor that the replace-text callback must be removed.
    m_prepared = true;
}

void TQnDBEditDlg::buildCells()
{
    TDataSet* edit = m_source->EditDataSet();
    for (const TRecordCellPlan& plan : m_plan.cells) {
        const TQnMetaField& meta = *m_source->Fields()[plan.fieldIndex];
        // FindPlanPage maps the cell's page caption to an index; the result is used here without a
        // check.
        const int pageIndex = FindPlanPage(m_plan, plan.page);
        TQnDBTabSheet* sheet = m_sheets[size_t(pageIndex)];
        QWidget* line = sheet->line(plan.line - 1);
        auto* cell = new TQnDBCell(meta, m_source, plan.line, plan.page, line);
        // The field may be absent from the edit data set; then the caption stays uncoloured and
        // the editor is chosen as for a string.
        TField* field = edit->findField(plan.dataField);
        // Required fields get a blue caption, the mark CloseQuery's missing-field check goes with.
        if (field && field->required()) {
            QPalette p = cell->label()->palette();
            p.setColor(QPalette::WindowText, Qt::blue);
            cell->label()->setPalette(p);
        }
        QWidget* editor = makeEditor(cell, meta, field);
        editor->setObjectName(TQnMetaSource::MakeDataSetName(QStringLiteral("edt"), plan.dataField));
        // The width hint takes the meta width through RecordCellWidth divided by 8 as a count of
        // digits, e.g. 80 gives 10; DATETIME picks the longer date sample.
        cell->fitContents(editorWidthFor(editor, field, HasSwitch(meta.Switch, QStringLiteral("DATETIME")),
                                         RecordCellWidth(meta.Width) / 8));
        auto* layout = static_cast<QHBoxLayout*>(line->layout());
        // The cell goes in before the line layout's last item, so that item stays last on the
        // line.
        layout->insertWidget(layout->count() - 1, cell, 0, Qt::AlignTop);
        m_cells.push_back(cell);
    }
}

QWidget* TQnDBEditDlg::makeEditor(TQnDBCell* cell, const TQnMetaField& meta, TField* field)
{
    // Every editor is tied to the edit source by the meta field's data field name.
    TDataSource* source = m_source->EditSource();
    const QString name = meta.GetDataFieldName();
    const QString& s = meta.Switch;
    const bool readOnly = HasSwitch(s, QStringLiteral("READONLY"));
    // Without a field the editor kind is chosen as for a string field.
    const auto kind = ChooseRecordEditor(s, field ? field->dataType() : TFieldType::ftString);
    auto comboEdit = [&](TDBEditType type) {
        auto* e = new TQnDBComboEdit;
        e->setEditType(type);
        e->setDataSource(source);
        e->setDataField(name);
        if (readOnly) {
            e->setReadOnly(true);
            e->setColor(e->palette().color(QPalette::Button));
        }
        cell->setEditor(e);
        // Only date, file and calculator edits report typing here; a complex edit reports through
        // its execute handler instead, and text set while reformatting is not a change.
        if (type == TDBEditType::etDate || type == TDBEditType::etFile || type == TDBEditType::etCalculator)
            connect(e->dbEdit(), &QLineEdit::textChanged, this, [this, cell, e] {
                if (!e->dbEdit()->reformatting())
                    cellChanged(cell);
            });
        return e;
    };
    // Bindings are collected so CloseQuery can write them, and cellChanged and fillingEditor can
    // find the binding of an editor.
    auto bind = [&](TQnFieldBinding* b) {
        b->setDataReadOnly(readOnly);
        b->setOnChange([this, cell] { cellChanged(cell); });
        m_bindings.push_back(b);
    };
    switch (kind) {
    case TRecordEditorKind::Plain: {
        auto* e = new TQnDBEdit;
        e->setDataSource(source);
        e->setDataField(name);
        if (readOnly) {
            e->setDataReadOnly(true);
            paintReadOnly(e);
        }
        // Reformatting a value alone does not count as a change.
        connect(e, &QLineEdit::textChanged, this, [this, cell, e] {
            if (!e->reformatting())
                cellChanged(cell);
        });
        cell->setEditor(e);
        return e;
    }
    case TRecordEditorKind::Memo: {
        auto* e = new QPlainTextEdit;
        e->setFixedHeight(RecordMemoHeight(s));
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (readOnly)
            paintReadOnly(e);
        cell->setEditor(e);
        bind(new TQnMemoBinding(e, source, name));
        return e;
    }
    case TRecordEditorKind::Date: {
        auto* e = comboEdit(TDBEditType::etDate);
        e->setUseTime(HasSwitch(s, QStringLiteral("DATETIME")));
        return e;
    }
    case TRecordEditorKind::CheckBox: {
        auto* e = new QCheckBox(meta.Caption);
        cell->label()->hide();
        cell->setEditor(e);
        // The box carries the caption itself, so the cell's label is hidden; the texts for checked
        // and unchecked come from the dialog.
        bind(new TQnCheckBoxBinding(e, source, name, m_valueChecked, m_valueUnChecked));
        return e;
    }
    case TRecordEditorKind::Lookup: {
        auto* e = new QComboBox;
        cell->setEditor(e);
        bind(new TQnLookupComboBinding(e, source, name));
        return e;
    }
    case TRecordEditorKind::File:
        return comboEdit(TDBEditType::etFile);
    case TRecordEditorKind::Reference:
    case TRecordEditorKind::PickWindow: {
        auto* e = comboEdit(TDBEditType::etComplex);
        const bool window = kind == TRecordEditorKind::PickWindow;
        // A pick-window edit opens CallModalWindow; a reference uses the dialog's chooser if set,
        // else the source's own lookup choice; either way the cell is then reported changed.
        e->setOnExecute([this, e, cell, window] {
            if (window)
                CallModalWindow(e);
            else if (m_onChooseLookup)
                m_onChooseLookup(e);
            else
                m_source->ChooseLookupValue(e->dataField());
            cellChanged(cell);
        });
        // A drop-list handler set on the dialog replaces the default one below.
        if (m_onFillDropList) {
            e->setOnFillDropList(m_onFillDropList);
        } else {
            QPointer<TQnMetaSource> source = m_source;
            // The default fills the list only when the sender is a combo box and the source still
            // exists, passing the edit's current text; otherwise it returns false.
            e->setOnFillDropList([source, e](QObject* sender, const QString& field, QStringList& keyCodes) {
                auto* list = qobject_cast<QComboBox*>(sender);
                if (!source || !list)
                    return false;
                QStringList items;
                source->FillDropList(field, e->dbEdit()->text(), items, keyCodes);
                list->addItems(items);
                return true;
            });
        }
        e->setFastChoose(m_fastChoose);
        return e;
    }
    case TRecordEditorKind::ListBox: {
        auto* e = new QComboBox;
        e->setEditable(true);
        // A read-only list is greyed and gets no items, so it only shows what its binding puts in.
        if (readOnly)
            paintReadOnly(e);
        else
            e->addItems(ListBoxItems(GetSwitchValue(s, QStringLiteral("LISTBOX"))));
        cell->setEditor(e);
        bind(new TQnComboBinding(e, source, name));
        return e;
    }
    case TRecordEditorKind::Calculator:
        return comboEdit(TDBEditType::etCalculator);
    }
    return nullptr;
}

TQnDBCell* TQnDBEditDlg::Cell(const QString& dataField) const
{
    // Field names compare without case, and the first matching cell wins.
    for (TQnDBCell* c : m_cells)
        if (c->metaField()->GetDataFieldName().compare(dataField, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QWidget* TQnDBEditDlg::Editor(const QString& dataField) const
{
    TQnDBCell* c = Cell(dataField);
    return c ? c->editor() : nullptr;
}

TQnDBTabSheet* TQnDBEditDlg::Page(int index) const
{
    // Any index outside the pages gives nullptr.
    return index >= 0 && index < PageCount() ? m_sheets[size_t(index)] : nullptr;
}

bool TQnDBEditDlg::isEditing() const
{
    TDataSet* edit = m_source ? m_source->EditDataSet() : nullptr;
    // Editing means the edit data set is in edit or insert state; no source or no edit data set
    // means not editing.
    return edit && (edit->state() == TDataSetState::dsEdit || edit->state() == TDataSetState::dsInsert);
}

QString TQnDBEditDlg::replaceVariables(const QString& text) const
{
    // Without a handler the text comes back unchanged.
    return m_onReplaceVariables ? m_onReplaceVariables(text) : text;
}

// ---- change handling and scripts ----

void TQnDBEditDlg::cellChanged(TQnDBCell* cell)
{
    // Changes while the window is hidden, as during the build, or when no record is being edited,
    // run nothing.
    if (!m_window->isVisible() || !isEditing())
        return;
    const TQnMetaField& meta = *cell->metaField();
    TDataSet* edit = m_source->EditDataSet();
    guardedCall([&] {
        if (meta.HasSwitch(QStringLiteral("AFTERCHANGE"))) {
            // SplitDashValue gives a head, the name of the field to set, and a tail, the text
            // written into it; a failure here does not stop the steps after it.
            const TDashPair pair = SplitDashValue(meta.GetSwitchValue(QStringLiteral("AFTERCHANGE")), false);
            edit->fieldByName(pair.head)->setAsString(pair.tail);
        }
    });
    QWidget* editor = cell->editor();
    // ReplaceScriptText uses this name and text, so a script sees what was just typed even before
    // the editor writes it into the field.
    m_changedField = meta.GetDataFieldName();
    if (auto* e = qobject_cast<TQnDBEdit*>(editor)) {
        m_changedText = e->text();
    } else if (auto* c = qobject_cast<TQnDBComboEdit*>(editor)) {
        // A complex combo edit leaves the recorded text as it was.
        if (c->editType() != TDBEditType::etComplex)
            m_changedText = c->dbEdit()->text();
    } else if (auto* b = qobject_cast<QCheckBox*>(editor)) {
        // What the box wrote: its text, or the number or truth a field of
        // another kind holds.
        TField* f = edit->findField(m_changedField);
        // With a field, its stored string (text, number or truth); without one, the dialog's
        // checked or unchecked text.
        m_changedText = f ? f->asString() : b->isChecked() ? m_valueChecked : m_valueUnChecked;
    } else if (auto* l = qobject_cast<QComboBox*>(editor)) {
        // An editable list gives its text; a lookup list keeps the text but names its key field as
        // the changed one.
        if (l->isEditable())
            m_changedText = l->currentText();
        else
            for (TQnFieldBinding* binding : m_bindings)
                if (binding->editor() == l)
                    if (auto* lookup = qobject_cast<TQnLookupComboBinding*>(binding))
                        m_changedField = lookup->keyFieldName();
    }
    // The on-change script may change fields and so reach this method again; nested calls still
    // record the change but do not rerun the script.
    if (m_inChangeScript)
        return;
    m_inChangeScript = true;
    guardedCall([this] { runScript(skOnChange); });
    m_inChangeScript = false;
}

bool TQnDBEditDlg::runScript(TQnMetaScriptKind kind)
{
    const auto& run = m_source->OnExecuteScriptEvent();
    // Without a script runner the script counts as succeeded.
    if (!run)
        return true;
    if (m_source->OnBeforeExecuteScript())
        m_source->OnBeforeExecuteScript()(m_source);
    // The runner gets the source and the script name the source keeps for this kind.
    return run(m_source, m_source->ScriptName(kind));
}

QString TQnDBEditDlg::ReplaceScriptText(const QString& text) const
{
    // Each meta field's macro is replaced without regard to case: the changed field by the
    // recorded text, any other by its value in the edit data set; names absent there stay as they
    // are.
    QString out = text;
    TDataSet* edit = m_source ? m_source->EditDataSet() : nullptr;
    if (!m_source)
        return out;
    for (const auto& f : m_source->Fields()) {
        const QString name = f->GetDataFieldName();
        if (name.compare(m_changedField, Qt::CaseInsensitive) == 0 && !m_changedField.isEmpty())
            out = ReplaceMacroIgnoringCase(out, name, m_changedText);
        else if (TField* field = edit ? edit->findField(name) : nullptr)
            out = ReplaceMacroIgnoringCase(out, name, field->asString());
    }
    return out;
}

// ---- showing ----

void TQnDBEditDlg::TuneWindow()
{
    // With no pages there is nothing to size, and no defaults are written or focus set either.
    if (m_sheets.empty())
        return;
    int widest = 0;
    // A line's width is the sum of the widths of the cells whose page caption and line match; a
    // page's width is its widest line.
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        int pageWidth = 0;
        for (int l = 0; l < m_sheets[i]->lineCount(); ++l) {
            int right = 0;
            for (TQnDBCell* c : m_cells)
                if (c->page() == m_plan.pages[i].caption && c->line() == l + 1)
                    right += c->width();
            pageWidth = std::max(pageWidth, right);
        }
        widest = std::max(widest, pageWidth);
        // Each sheet gets the largest width found on it and on every sheet before it.
        m_sheets[i]->setContentWidth(widest);
    }
    // Never narrower than its buttons ask, also with no cell to show.
    const QSize least = m_window->minimumSizeHint();
    // For example, widest 600 gives 695 unless the window's own minimum is wider; then both sizes
    // are cut to 90 % and 80 % of the screen's available area, so 1920 pixels allow at most 1728.
    int width = std::max(widest + 95, least.width());
    // The height follows the lines of the first page only.
    int height = std::max(m_sheets.front()->linesBottom() + m_panel->height() + 120, least.height());
    if (QScreen* screen = m_window->screen()) {
        const QRect area = screen->availableGeometry();
        width = std::min(width, qRound(area.width() * 0.9));
        height = std::min(height, qRound(area.height() * 0.8));
    }
    m_window->resize(width, height);
    // Defaults are written after sizing, while the window is already visible.
    SetFieldValues();
    const auto& fields = m_source->Fields();
    // The first field's editor is focused first, then each FOCUS field's in turn, so the last
    // FOCUS field with an editor keeps the focus.
    for (int i = 0; i < fields.Count(); ++i) {
        const TQnMetaField& f = *fields[i];
        if (i != 0 && !f.HasSwitch(QStringLiteral("FOCUS")))
            continue;
        if (QWidget* editor = Editor(f.GetDataFieldName()))
            focusEditor(editor);
    }
    if (m_onShowDialog)
        m_onShowDialog(m_window);
}

void TQnDBEditDlg::focusEditor(QWidget* editor)
{
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        e->selectAll();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(editor))
        m->selectAll();
    TQnDBCell* cell = qobject_cast<TQnDBCell*>(editor->parentWidget());
    // The page is switched only when there are several; a cell whose page caption the plan lacks
    // throws.
    if (cell && m_sheets.size() > 1) {
        const int page = FindPlanPage(m_plan, cell->page());
        if (page < 0)
            throw EQnError(QStringLiteral("Не найдена закладка: ") + cell->page());
        m_pages->setCurrentIndex(page);
    }
    // A combo edit's focus goes to its inner line edit, where typing happens.
    if (auto* c = qobject_cast<TQnDBComboEdit*>(editor))
        editor = c->dbEdit();
    editor->setFocus(Qt::OtherFocusReason);
}

void TQnDBEditDlg::nextPage(int step)
{
    const int count = m_pages->count();
    if (count < 2)
        return;
    // The index wraps both ways: with 3 pages, step 1 from page 2 gives 0, and step -1 from page 0
    // gives (0 - 1 + 3) % 3 = 2.
    m_pages->setCurrentIndex((m_pages->currentIndex() + step + count) % count);
}

void TQnDBEditDlg::SetFieldValues()
{
    TDataSet* edit = m_source ? m_source->EditDataSet() : nullptr;
    // Defaults are written only into a record being inserted.
    if (!edit || edit->state() != TDataSetState::dsInsert)
        return;
    for (const auto& meta : m_source->Fields()) {
        TField* field = edit->findField(meta->GetDataFieldName());
        if (!field)
            continue;
        // A field copied from the sample keeps the sample's value; only an
        // empty one is filled.
        const bool sampled = m_mode == mdAddMaket && m_sampledFields.contains(field->fieldName(), Qt::CaseInsensitive);
        // The defaults of a field's switch are applied in their order, so a later one overwrites
        // an earlier one.
        for (const TRecordDefault& d : RecordDefaults(meta->Switch)) {
            if (sampled && d.kind != TRecordDefault::IfEmpty)
                continue;
            switch (d.kind) {
            case TRecordDefault::Today: writeProgramValue(field, [&] { field->setAsDateTime(Date()); }); break;
            case TRecordDefault::Value:
                writeProgramValue(field, [&] { field->setAsString(replaceVariables(d.value)); });
                break;
            case TRecordDefault::NumberInYear: {
                // The next number comes from the source, asked with the meta field's FieldName and
                // the default's value.
                const int next = m_source->NextNumberInYear(meta->FieldName, d.value);
                writeProgramValue(field, [&] { field->setAsInteger(next); });
                break;
            }
            case TRecordDefault::Zero: writeProgramValue(field, [&] { field->setAsString(QStringLiteral("0")); }); break;
            case TRecordDefault::IfEmpty:
                // IfEmpty writes only into a field that still holds no value, which is also the
                // only kind applied to sampled fields.
                if (field->isNull())
                    writeProgramValue(field, [&] { field->setAsString(replaceVariables(d.value)); });
                break;
            }
        }
    }
}

// ---- the operations ----

void TQnDBEditDlg::requireEditDataSet() const
{
    // A query alone has no table that records could be written to.
    if (!m_source || !m_source->EditDataSet() || m_source->DataType() == dtQuery)
        throw EQnError(kNoSource);
}

bool TQnDBEditDlg::execute(TMode mode)
{
    // The mode indexes the captions, so its enumerators must keep this order.
    m_mode = mode;
    static const char* const captions[] = {"", "Добавление", "Добавление по образцу", "Редактирование"};
    m_window->setWindowTitle(QString::fromUtf8(captions[mode]));
    // The result of the before script does not stop the window from opening.
    runScript(mode == mdEdit ? skBeforeEdit : skBeforeInsert);
    // Lookup indexes are set for the window's lifetime; CloseQuery restores them only on a
    // successful OK.
    m_source->SetLookupIndexes();
    // True only when the window closed with OK, which CloseQuery allowed.
    return m_window->exec() == mrOk;
}

void TQnDBEditDlg::goAfterInsert(bool addMaket, bool queryTable)
{
    TDataSet* ds = m_source->dataSet();
    // aiLast moves to the last record: of the edit data set after a sample, else of the shown data
    // set.
    switch (m_source->GoAfterInsert()) {
    case aiLast:
        (addMaket ? m_source->EditDataSet() : ds)->last();
        break;
    case aiInserted:
        if (queryTable && !addMaket) {
            const QString keys = m_source->GetEditKeyValues();
            // Key values are joined by '|'; a string of separators only, such as "|", means no key
            // value to locate by.
            if (!QString(keys).remove(QLatin1Char('|')).isEmpty()) {
                m_source->LocateByKeyValues(keys);
                break;
            }
        }
        // Otherwise the POSITION fields and the values saved at OK place the cursor.
        if (!m_positionFields.isEmpty())
            m_source->LocateValues(m_positionFields.join(QLatin1Char(';')), m_positionValues);
        break;
    default:
        break;
    }
}

bool TQnDBEditDlg::Add(TQnRecordDialogGrid* grid)
{
    requireEditDataSet();
    // requireEditDataSet throws before anything changes when there is no table to write to.
    return insertRecord(grid, m_source->DataType() == dtQueryTable, nullptr);
}

bool TQnDBEditDlg::insertRecord(TQnRecordDialogGrid* grid, bool queryTable, const QVariantList* sample)
{
    TDataSet* edit = m_source->EditDataSet();
    // For a query table the grid's columns are saved and the edit data set takes the shown data
    // set's filter, filtering only when that filter is not empty.
    if (queryTable) {
        if (grid)
            grid->StoreColumns();
        edit->setFilter(m_source->dataSet()->filter());
        edit->setFiltered(!edit->filter().isEmpty());
    }
    // Preset values go in first, then the sample overwrites them.
    edit->insert();
    m_source->ApplyPresetValues();
    m_sampledFields.clear();
    if (sample) {
        // Only writable data fields are copied, matched by position, so the sample must list the
        // edit data set's fields in the same order, as AddMaket's does.
        for (size_t i = 0; i < edit->fields().size(); ++i) {
            TField* f = edit->fields()[i];
            if (!f->readOnly() && f->fieldKind() == TFieldKind::fkData) {
                f->setValue(sample->value(int(i)));
                // SetFieldValues reads this list to keep sampled values.
                m_sampledFields << f->fieldName();
            }
        }
    }
    // A cancelled window returns false with no refresh or repositioning.
    if (!execute(sample ? mdAddMaket : mdAdd))
        return false;
    m_source->RefreshData();
    if (queryTable && grid)
        grid->RestoreColumns();
    // The sample case moves differently after insert, see goAfterInsert.
    goAfterInsert(sample != nullptr, queryTable);
    return true;
}

bool TQnDBEditDlg::AddMaket(TQnRecordDialogGrid* grid)
{
    requireEditDataSet();
    TDataSet* edit = m_source->EditDataSet();
    // An empty shown data set has no record to take a sample from.
    if (m_source->dataSet()->isEmpty()) {
        uiService().showMessage(QStringLiteral("Нет ни одной записи для добавления по образцу."));
        return false;
    }
    const bool queryTable = m_source->DataType() == dtQueryTable;
    // Without key fields the sample would be whatever record comes first.
    if (queryTable && !m_source->FilterByKeyFields())
        return false;
    QVariantList sample;
    // Null fields become invalid variants, so the copy writes them as null.
    for (TField* f : edit->fields())
        sample << (f->isNull() ? QVariant() : f->value());
    return insertRecord(grid, queryTable, &sample);
}

bool TQnDBEditDlg::Edit(TQnRecordDialogGrid* grid)
{
    requireEditDataSet();
    TDataSet* edit = m_source->EditDataSet();
    const TDataType type = m_source->DataType();
    // A table is edited on its current record directly.
    if (type == dtTable) {
        if (edit->isEmpty()) {
            uiService().showMessage(QStringLiteral("Нет ни одной записи для редактирования."));
            return false;
        }
        edit->edit();
        return execute(mdEdit);
    }
    // Any type other than table and query table edits nothing and shows no message.
    if (type != dtQueryTable)
        return false;
    TDataSet* ds = m_source->dataSet();
    if (ds->isEmpty()) {
        uiService().showMessage(QStringLiteral("Нет ни одной записи для редактирования."));
        return false;
    }
    // The keys are read before filtering so the cursor can return to this record afterwards.
    const QString keys = m_source->GetKeyValues();
    // Without key fields the edited table cannot be brought to the chosen record.
    if (!m_source->FilterByKeyFields())
        return false;
    if (grid)
        grid->StoreColumns();
    // The filtered edit data set can be empty even when the shown one is not.
    if (edit->isEmpty()) {
        uiService().showMessage(QStringLiteral("Нет ни одной записи для редактирования."));
        return false;
    }
    edit->edit();
    if (!execute(mdEdit))
        return false;
    // After OK the grid is refreshed, the record found again by its keys, and the columns
    // restored.
    if (grid)
        grid->Refresh();
    m_source->LocateByKeyValues(keys);
    if (grid)
        grid->RestoreColumns();
    return true;
}

bool TQnDBEditDlg::Delete(TQnRecordDialogGrid* grid)
{
    // The before-delete script runs first, even before the check that a table exists.
    if (m_source)
        runScript(skBeforeDelete);
    requireEditDataSet();
    TDataSet* edit = m_source->EditDataSet();
    if (m_onDeleteRecord)
        m_onDeleteRecord(m_window);
    bool deleted = false;
    // A table deletes its current record; a query table needs a grid, and without one nothing is
    // deleted.
    if (m_source->DataType() == dtTable) {
        edit->deleteRecord();
        deleted = true;
    } else if (m_source->DataType() == dtQueryTable && grid) {
        grid->StoreColumns();
        // Without key fields the filter would be empty and the first record
        // of the whole table would go: nothing is deleted then.
        if (m_source->FilterByKeyFields() && !edit->isEmpty()) {
            edit->deleteRecord();
            deleted = true;
        }
        grid->Refresh();
        grid->RestoreColumns();
    }
    // The after-delete script runs whether or not a record went, and the result tells which.
    runScript(skAfterDelete);
    return deleted;
}

// ---- closing ----

bool TQnDBEditDlg::CloseQuery(bool ok)
{
    // With nothing to write, closing is always allowed.
    if (!m_source || !m_source->EditDataSet())
        return true;
    TDataSet* edit = m_source->EditDataSet();
    if (ok) {
        // Pending typed values go into their fields first.
        for (TQnDBCell* c : m_cells) {
            QWidget* e = c->editor();
            if (auto* c2 = qobject_cast<TQnDBComboEdit*>(e))
                e = c2->dbEdit();
            if (auto* dbEdit = qobject_cast<TQnDBEdit*>(e))
                if (!guardedCall([dbEdit] { dbEdit->updateRecord(); }))
                    return false;
        }
        for (TQnFieldBinding* b : m_bindings)
            if (!guardedCall([b] { b->updateRecord(); }))
                return false;
        if (isEditing()) {
            TField* missing = nullptr;
            const auto& fields = edit->fields();
            // The scan runs backwards, so the field reported is the first missing one in data-set
            // order; only fields whose meta field has an Order are checked.
            for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
                TField* f = *it;
                const TQnMetaField* meta = m_source->Fields().FindDataField(f->fieldName());
                if (f->required() && meta && !meta->Order.isEmpty() && f->isNull())
                    missing = f;
            }
            if (missing) {
                // fillingEditor gives the caption to name and the editor to focus, which may be
                // null.
                const auto [label, editor] = fillingEditor(missing);
                uiService().showMessage(QStringLiteral("Не указано поле: ") + label);
                if (editor)
                    guardedCall([&, editor = editor] { focusEditor(editor); });
                return false;
            }
        }
    }
    // A record not being edited needs neither post nor cancel.
    if (!isEditing())
        return true;
    if (!ok) {
        edit->cancel();
        return true;
    }
    QString message;
    try {
        // The steps run in this order: AFTEROK values, the POSITION snapshot, the on-post values,
        // which may end with false and no message, then the filter check, the after script and the
        // post.
        FillValuesAfterOk();
        WritePositionFields();
        if (!SetFieldValuesOnPost())
            return false;
        if (m_source->CheckFilter() && !RecordPassesFilter(edit))
            throw EQnError(QStringLiteral("Не выполняется условие фильтрации. Исправте данные."));
        runScript(m_mode == mdEdit ? skAfterEdit : skAfterInsert);
        // A query table is posted before the shown data set is reopened and the lookup indexes
        // restored; any other type restores the indexes first and then posts.
        if (m_source->DataType() == dtQueryTable) {
            edit->post();
            m_source->dataSet()->close();
            m_source->dataSet()->open();
        }
        m_source->RestoreLookupIndexes();
        if (m_source->DataType() != dtQueryTable)
            edit->post();
        if (m_onCloseDialog)
            m_onCloseDialog(m_window);
        if (m_source->RefreshAfterPost())
            m_source->RefreshData();
        return true;
    } catch (const EQnError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // Any failure is logged and shown, and the window stays open with the record still in edit
    // state.
    uiLog(QStringLiteral("Ошибка: ") + message);
    uiService().error(message);
    return false;
}

std::pair<QString, QWidget*> TQnDBEditDlg::fillingEditor(TField* field) const
{
    // The field's own editor is preferred; then a lookup list whose key is this field; then a cell
    // whose table alias a relation from this field points to.
    if (QWidget* own = Editor(field->fieldName()))
        return {field->displayLabel(), own};
    // A key the window has no editor for is filled in through a lookup of
    // its table: a lookup list that writes it, or a field of the table it
    // points to.
    TDataSet* edit = m_source->EditDataSet();
    // The caption comes from the cell's field in the edit data set, or from the meta field when
    // the data set has no such field.
    const auto named = [edit](const TQnDBCell* cell) {
        const TField* f = edit->findField(cell->metaField()->GetDataFieldName());
        return f ? f->displayLabel() : cell->metaField()->Caption;
    };
    for (TQnDBCell* cell : m_cells) {
        QWidget* editor = cell->editor();
        if (!editor)
            continue;
        for (TQnFieldBinding* binding : m_bindings)
            if (auto* lookup = qobject_cast<TQnLookupComboBinding*>(binding))
                if (lookup->editor() == editor
                    && lookup->keyFieldName().compare(field->fieldName(), Qt::CaseInsensitive) == 0)
                    return {named(cell), editor};
        const QString alias = cell->metaField()->GetTableAlias().trimmed();
        if (alias.isEmpty())
            continue;
        const TQnMetaTableRelations& relations = m_source->Relations();
        for (int i = 0; i < relations.Count(); ++i)
            if (relations[i]->ToAlias.compare(alias, Qt::CaseInsensitive) == 0
                && relations[i]->FromField.compare(field->fieldName(), Qt::CaseInsensitive) == 0)
                return {named(cell), editor};
    }
    // With no editor found, only the label is given and nothing is focused.
    return {field->displayLabel(), nullptr};
}

void TQnDBEditDlg::FillValuesAfterOk()
{
    TDataSet* edit = m_source->EditDataSet();
    // AFTEROK values are written as they stand, with no variable replacement, into read-only
    // fields too.
    for (const auto& meta : m_source->Fields())
        if (meta->HasSwitch(QStringLiteral("AFTEROK")))
            if (TField* f = edit->findField(meta->GetDataFieldName()))
                writeProgramValue(f, [&] { f->setAsString(meta->GetSwitchValue(QStringLiteral("AFTEROK"))); });
}

void TQnDBEditDlg::WritePositionFields()
{
    TDataSet* edit = m_source->EditDataSet();
    // The names and values saved here are used by goAfterInsert once the record is posted.
    m_positionFields.clear();
    for (const auto& meta : m_source->Fields())
        if (meta->HasSwitch(QStringLiteral("POSITION")) && edit->findField(meta->GetDataFieldName()))
            m_positionFields << meta->GetDataFieldName();
    m_positionValues.clear();
    for (const QString& name : m_positionFields) {
        const TField* f = edit->fieldByName(name);
        m_positionValues << (f->isNull() ? QVariant() : f->value());
    }
}

// Each meta field is handled in order: AUTOCODE in insert, ASKOK, BEFOREOK, FILENAME; fields are
// found by FieldName.
bool TQnDBEditDlg::SetFieldValuesOnPost()
{
    TDataSet* edit = m_source->EditDataSet();
    bool result = true;
    // Shared by all fields, so a field already holding the previous copy's target is not copied
    // again.
    QString lastTarget;
    for (const auto& meta : m_source->Fields()) {
        TField* field = edit->findField(meta->FieldName);
        const QString& s = meta->Switch;
        if (HasSwitch(s, QStringLiteral("AUTOCODE")) && edit->state() == TDataSetState::dsInsert && field) {
            const int next = m_source->NextKeyValue(meta->FieldName);
            writeProgramValue(field, [&] { field->setAsInteger(next); });
        }
        if (HasSwitch(s, QStringLiteral("ASKOK"))) {
            const TDashPair pair = SplitDashValue(GetSwitchValue(s, QStringLiteral("ASKOK")), true);
            const QString question = replaceVariables(pair.head);
            const QString value = replaceVariables(pair.tail);
            // An empty value ends the whole pass with the result so far, and later fields are not
            // handled.
            if (value.trimmed().isEmpty())
                return result;
            if (!HasSwitch(s, QStringLiteral("READONLY"))) {
                // Yes writes the value, No leaves the field, and Cancel makes the result false
                // while the pass goes on.
                const int answer = uiService().askYesNoCancel(question);
                if (answer == mrYes && field)
                    writeProgramValue(field, [&] { field->setAsString(value); });
                else if (answer == mrCancel)
                    result = false;
            } else if (!uiService().confirmOk(question)) {
                result = false;
            }
        }
        if (HasSwitch(s, QStringLiteral("BEFOREOK"))) {
            QString value = GetSwitchValue(s, QStringLiteral("BEFOREOK"));
            // Variables are replaced only when the value contains a '['; an empty value writes
            // nothing.
            if (value.contains(QLatin1Char('[')))
                value = replaceVariables(value);
            if (!value.isEmpty() && field)
                writeProgramValue(field, [&] { field->setAsString(value); });
        }
        if (HasSwitch(s, QStringLiteral("FILENAME")) && field
            && !GetSwitchValue(s, QStringLiteral("FILENAME")).isEmpty())
            copyChosenFile(*meta, field, lastTarget);
    }
    return result;
}

void TQnDBEditDlg::copyChosenFile(const TQnMetaField& meta, TField* field, QString& lastTarget)
{
    const QString chosen = field->asString();
    const QFileInfo chosenInfo(chosen);
    // Nothing happens for an empty value, a value that is not an existing file, or the path the
    // previous field copied to.
    if (chosen.isEmpty() || !chosenInfo.isFile() || chosen == lastTarget)
        return;
    const QString pattern = replaceVariables(meta.GetSwitchValue(QStringLiteral("FILENAME")));
    TDataSet* edit = m_source->EditDataSet();
    // Record values become plain name parts: no folders, no climbing out.
    QString name = SubstituteFieldValues(
        pattern,
        [edit](const QString& fieldName, QString& value) {
            TField* f = edit->findField(fieldName);
            if (!f)
                return false;
            value = f->asString();
            // For example, "a/../b" becomes "a_.._b" and then "a___b".
            for (QChar& c : value)
                if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32)
                    c = QLatin1Char('_');
            value.replace(QStringLiteral(".."), QStringLiteral("_"));
            return true;
        },
        true);
    // Only the last suffix is kept, so "x.tar.gz" adds ".gz".
    if (!chosenInfo.suffix().isEmpty())
        name += QLatin1Char('.') + chosenInfo.suffix();
    const QString folder = meta.HasSwitch(QStringLiteral("FILEPATH"))
                               ? replaceVariables(meta.GetSwitchValue(QStringLiteral("FILEPATH")))
                               : QString();
    QString target = FileCopyTarget(name, folder);
    // An empty target copies nothing and leaves the field as it was.
    if (target.isEmpty())
        return;
    target = replaceVariables(target);
    // The field gets the new name, not the full target path, before the copy is done.
    field->setAsString(name);
    lastTarget = target;
    // A target that is the chosen file itself needs no copy.
    if (QFileInfo(target).absoluteFilePath() == chosenInfo.absoluteFilePath())
        return;
    if (QFileInfo::exists(target)) {
        // Refusal keeps the existing file, while the field already holds the new name.
        if (!uiService().confirmOk(QStringLiteral("Файл уже существует: ") + target + QStringLiteral(". Заменить?")))
            return;
        QFile::remove(target);
    }
    // A failed copy throws, and CloseQuery shows the message and keeps the window open.
    if (!QFile::copy(chosen, target))
        throw EQnError(QStringLiteral("Не удалось скопировать файл: ") + target);
}

/*
 * Shows lines of an in-memory data set as an editable grid whose columns are declared by
 * addColumn, each with a caption, a width in characters, a kind and a ';'-separated pick text. The
 * kind picks the cell editor: kinds 0 and 1 with choices get an editable drop-down, kinds 2 and 3
 * get a text with an ellipsis button that opens a choice dialog through runColumnEditor, and kind
 * 4 makes a hidden memo field. The column lists are kept parallel to the field definitions, so
 * open must follow the addColumn calls made after clearColumns. The view's current cell and the
 * data set's cursor follow each other both ways.
 */
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/ellipsis_cell_editor.h"
#include "foundation/ui/grid_layout.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace CoolGridChoices {

// Splits the pick text at ';' and stops at the first empty piece, so "A;B;;C" gives A and B, and
// an empty pick text gives an empty list, which means no drop-down.
QStringList dropDown(const QString& pickText)
{
    QStringList result;
    for (const QString& piece : pickText.split(QLatin1Char(';'))) {
        if (piece.isEmpty())
            break;
        result << piece;
    }
    return result;
}

// Unlike dropDown, keeps every piece, empty ones included, so an index into the result counts each
// piece of the pick text.
QStringList editorChoices(const QString& pickText)
{
    return pickText.split(QLatin1Char(';'));
}

// Takes the word before '=' of a choice line, or the whole line without one; kind 3 appends it to
// the field's text after the separator, and any other kind replaces the text. For example, kind 3
// with field text "A", line "B=meaning" and separator ',' gives "A,B".
QString apply(int kind, const QString& fieldText, const QString& line, QChar separator)
{
    const int eq = line.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? line : line.left(eq);
    return kind == 3 ? fieldText + separator + name : name;
}

} // namespace CoolGridChoices

namespace {

// The cell editors: a drop-down of the column's choices, or a text with an
// ellipsis button that runs the grid's choice editor.
class CoolGridDelegate : public QStyledItemDelegate
{
public:
    explicit CoolGridDelegate(TQnCoolDBGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // The kind and pick text are looked up by view column, which the grid maps to its field
        // definition.
        const int kind = m_grid->columnKind(index.column());
        const QString pick = m_grid->columnPickText(index.column());
        if ((kind == 0 || kind == 1) && !CoolGridChoices::dropDown(pick).isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(CoolGridChoices::dropDown(pick));
            // The list shows every choice whole, however narrow the cell.
            QAbstractItemView* list = combo->view();
            list->setTextElideMode(Qt::ElideNone);
            // The minimum width is the widest choice plus both frame edges plus a scroll bar's
            // width, so a long list that shows a scroll bar still shows whole texts.
            list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                                  + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
            return combo;
        }
        if (kind == 2 || kind == 3) {
            // setEditorData and setModelData reach the text of this frame through a child line
            // edit named "text".
            const TEllipsisCellEditor cell = makeEllipsisCellEditor(parent);
            TQnCoolDBGrid* grid = m_grid;
            // The button runs the grid's choice editor, which commits and closes this editor
            // before it writes the choice.
            QObject::connect(cell.button, &QToolButton::clicked, grid, [grid] { grid->runColumnEditor(); });
            return cell.frame;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setEditText(text);
            return;
        }
        // Editors other than the combo are searched for a line edit named "text"; one without it
        // falls to the default handling.
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("text"))) {
            edit->setText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            text = combo->currentText();
        else if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("text")))
            text = edit->text();
        else {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // Only a changed text is written, so opening and leaving a cell unchanged calls no
        // setData.
        if (model->data(index, Qt::EditRole).toString() != text)
            guardedCall([&] { model->setData(index, text, Qt::EditRole); });
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Enter inside an open editor runs the choice editor and is consumed, so the
            // editor never sees it.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (key->modifiers() & Qt::ControlModifier)) {
                m_grid->runColumnEditor();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TQnCoolDBGrid* m_grid;
};

} // namespace

TQnCoolDBGrid::TQnCoolDBGrid(QWidget* parent)
    : QTableView(parent)
{
    // The grid owns its table, the source over it and the model over the source; the columns come
    // from the table's field definitions.
    m_table = new TMemTable(this);
    m_source = new TDataSource(this);
    m_source->setDataSet(m_table);
    m_model = new DataSetModel(m_source, this);
    setModel(m_model);
    setItemDelegate(new CoolGridDelegate(this));
    // AllEditTriggers includes CurrentChanged, so moving to a cell opens its editor; the
    // model-cursor handler below masks that trigger while it moves the view.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(20);
    // A cell the user moves to makes its row the data set's current row; the comparison skips the
    // call when the rows already agree, which also ends the round trip with the handler below.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.row() != m_model->currentRow())
            guardedCall([&] { m_model->setCurrentRow(current.row()); });
    });
    // The cursor moved by the form's commands (a line added, moved or
    // deleted) is the view's current line too.
    connect(m_model, &DataSetModel::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= m_model->rowCount() || row == currentIndex().row())
            return;
        // Keeps the view's column, or column 0 when there was no current cell and the column is
        // -1.
        const int column = std::max(currentIndex().column(), 0);
        if (column >= m_model->columnCount())
            return;
        // Following the cursor opens no cell editor: only the user's own move does.
        const EditTriggers triggers = editTriggers();
        setEditTriggers(triggers & ~QAbstractItemView::CurrentChanged);
        setCurrentIndex(m_model->index(row, column));
        setEditTriggers(triggers);
    });
}

TQnCoolDBGrid::~TQnCoolDBGrid() = default;

TFieldDef& TQnCoolDBGrid::addColumn(const QString& name, const QString& caption, int width,
                                    const QString& pickText, int kind)
{
    // Kind 4 makes a memo field and every other kind a string field of size 100; each call adds
    // one entry to each of the four lists, so their positions match the order of the field
    // definitions.
    TFieldDef& def = kind == 4 ? m_table->fieldDefs().add(name, TFieldType::ftMemo, 0, false)
                               : m_table->fieldDefs().add(name, TFieldType::ftString, 100, false);
    m_captions << caption;
    m_widths << QString::number(width);
    m_kinds << QString::number(kind);
    m_pickTexts << pickText;
    return def;
}

void TQnCoolDBGrid::clearColumns()
{
    // The table is closed before its definitions and fields are dropped; open must be called again
    // after new columns are added.
    m_table->close();
    m_table->fieldDefs().clear();
    m_table->clearFields();
    m_captions.clear();
    m_widths.clear();
    m_kinds.clear();
    m_pickTexts.clear();
}

int TQnCoolDBGrid::columnKind(int column) const
{
    // The lists follow definition order, so the view column's field is looked up among the
    // definitions by name; a column without a field or a position past the lists gives kind 0.
    TField* field = m_model->fieldAt(column);
    const int index = field ? m_table->fieldDefs().indexOf(field->fieldName()) : -1;
    return index >= 0 && index < m_kinds.size() ? m_kinds[index].toInt() : 0;
}

QString TQnCoolDBGrid::columnPickText(int column) const
{
    // Same mapping as columnKind; no match gives an empty text, which means no choices.
    TField* field = m_model->fieldAt(column);
    const int index = field ? m_table->fieldDefs().indexOf(field->fieldName()) : -1;
    return index >= 0 && index < m_pickTexts.size() ? m_pickTexts[index] : QString();
}

void TQnCoolDBGrid::open()
{
    m_table->close();
    m_table->createDataSet();
    // The fields made by createDataSet take the caption, width and visibility of their column in
    // the order addColumn declared them; a kind 4 column stays hidden.
    for (int i = 0; i < m_table->fieldCount() && i < m_captions.size(); ++i) {
        TField* field = m_table->field(i);
        field->setDisplayLabel(m_captions[i]);
        field->setDisplayWidth(m_widths[i].toInt());
        field->setVisible(m_kinds[i].toInt() != 4);
    }
    if (!m_table->active())
        m_table->open();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        TField* field = m_model->fieldAt(column);
        const int index = field ? m_table->fieldDefs().indexOf(field->fieldName()) : -1;
        // The width is in characters: 10 characters at an average width of 7 pixels give 70
        // pixels, and never less than 20 pixels.
        if (index >= 0 && index < m_widths.size())
            setColumnWidth(column, qMax(20, m_widths[index].toInt() * fontMetrics().averageCharWidth()));
        // A column of choices fits its drop-down showing the longest one.
        const int kind = columnKind(column);
        const QStringList choices = CoolGridChoices::dropDown(columnPickText(column));
        if ((kind == 0 || kind == 1) && !choices.isEmpty()) {
            // A throwaway editable combo sized to its contents in the grid's font measures the
            // width the drop-down needs; the column only grows to it, never shrinks.
            QComboBox sample;
            sample.setFont(font());
            sample.setEditable(true);
            sample.setSizeAdjustPolicy(QComboBox::AdjustToContents);
            sample.addItems(choices);
            setColumnWidth(column, qMax(columnWidth(column), sample.sizeHint().width()));
        }
    }
    // A width in characters never hides part of the column's title.
    WidenColumnsToTitles(this);
}

void TQnCoolDBGrid::addLine()
{
    // A blank record is appended and posted at once, so the line exists before any cell is edited.
    m_table->append();
    m_table->post();
}

void TQnCoolDBGrid::deleteLine()
{
    // A closed or empty table is left alone.
    if (m_table->active() && !m_table->isEmpty())
        m_table->deleteRecord();
}

void TQnCoolDBGrid::deleteAll()
{
    if (!m_table->active())
        return;
    // Starts from the first record and deletes the current one until none is left.
    m_table->first();
    while (!m_table->isEmpty())
        m_table->deleteRecord();
}

void TQnCoolDBGrid::exchangeWithNeighbour(int direction)
{
    if (!m_table->active() || m_table->recordCount() <= 1)
        return;
    m_table->checkBrowseMode();
    const int recNo = m_table->recNo();
    // Record numbers start at 1, so the last record cannot move down nor the first up. For 3
    // records at record 2 going down, records 2 and 3 swap their texts and the cursor ends on
    // record 3, following the moved line.
    if ((direction > 0 && recNo >= m_table->recordCount()) || (direction < 0 && recNo <= 1))
        return;
    // Lines are swapped by copying every field's text both ways, not by moving records; each field
    // is written in its own edit and post.
    auto values = [this] {
        QStringList result;
        for (TField* field : m_table->fields())
            result << field->asString();
        return result;
    };
    auto write = [this](const QStringList& texts) {
        const auto& fields = m_table->fields();
        for (size_t i = 0; i < fields.size() && int(i) < texts.size(); ++i) {
            m_table->edit();
            fields[i]->setAsString(texts[int(i)]);
            m_table->post();
        }
    };
    const QStringList mine = values();
    m_table->setRecNo(recNo + direction);
    const QStringList theirs = values();
    write(mine);
    m_table->setRecNo(recNo);
    write(theirs);
    m_table->setRecNo(recNo + direction);
}

void TQnCoolDBGrid::moveLineDown()
{
    exchangeWithNeighbour(1);
}

void TQnCoolDBGrid::moveLineUp()
{
    exchangeWithNeighbour(-1);
}

void TQnCoolDBGrid::addMaketLine()
{
    if (!m_table->active())
        return;
    m_table->checkBrowseMode();
    // Copies the text of each writable field of the current line into a newly appended line; on an
    // empty table the new line stays blank.
    QList<QPair<TField*, QString>> copy;
    if (!m_table->isEmpty())
        for (TField* field : m_table->fields())
            if (!field->readOnly())
                copy.append({field, field->asString()});
    m_table->append();
    m_table->post();
    for (const auto& [field, text] : copy) {
        m_table->edit();
        field->setAsString(text);
        m_table->post();
    }
}

void TQnCoolDBGrid::runColumnEditor()
{
    guardedCall([this] {
        // A set column-editor handler replaces the built-in dialog entirely.
        if (m_onColumnEditor) {
            m_onColumnEditor(this);
            return;
        }
        // An open cell editor is committed and closed first, so that its
        // old text cannot overwrite the choice afterwards.
        if (QWidget* editor = indexWidget(currentIndex())) {
            emit itemDelegate()->commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        const int column = currentIndex().column();
        TField* field = m_model->fieldAt(column);
        const int kind = columnKind(column);
        const QString pick = columnPickText(column);
        // Only kinds 2 and 3 with a pick text on a column that has a field open a dialog.
        if (!field || pick.isEmpty() || (kind != 2 && kind != 3))
            return;
        QStringList choices = CoolGridChoices::editorChoices(pick);
        TQnStringsDialog dialog(this);
        // Choices are words with what they mean ("INPUTSTRING=Ввод строки"): both show.
        dialog.setShowHints(true);
        // The cell's own word ("WINDOW" of "WINDOW ORDERS") is the one chosen at first.
        int index = -1;
        const QString current = field->asString().section(QLatin1Char(' '), 0, 0);
        // Only kind 2 preselects, because kind 3 appends to the text and no single word of it
        // stands for the current choice; index stays -1 when the word matches no choice name.
        for (int i = 0; kind == 2 && !current.isEmpty() && i < choices.size() && index < 0; ++i)
            if (CoolGridChoices::apply(kind, QString(), choices[i], m_separator) == current)
                index = i;
        // A false result from the dialog writes nothing.
        if (!dialog.execute(index, choices, QStringLiteral("Выберите из списка")))
            return;
        // An empty table in browse mode has no record to write to, while a line being inserted
        // still takes the choice.
        if (m_table->isEmpty() && m_table->state() == TDataSetState::dsBrowse)
            return;
        // An edit or insert already in progress is reused rather than started again.
        if (m_table->state() != TDataSetState::dsEdit && m_table->state() != TDataSetState::dsInsert)
            m_table->edit();
        field->setAsString(CoolGridChoices::apply(kind, field->asString(), choices[index], m_separator));
        m_table->post();
    });
}

void TQnCoolDBGrid::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Enter on the grid while no editor is open runs the choice editor instead of the view's
    // own key handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ControlModifier)) {
        runColumnEditor();
        return;
    }
    QTableView::keyPressEvent(event);
}

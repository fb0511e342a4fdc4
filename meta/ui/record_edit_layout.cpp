#include "meta/ui/record_edit_layout.h"
#include "meta/meta_field.h"
#include "meta/meta_source.h"
#include "meta/record_edit_plan.h"
#include "foundation/ui/db_combo_edit.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

TQnDBCell::TQnDBCell(const TQnMetaField& field, TQnMetaSource* source, int line, const QString& page,
                     QWidget* parent)
    : QFrame(parent)
    , m_label(new QLabel(field.Caption, this))
    , m_layout(new QVBoxLayout(this))
    , m_field(&field)
    , m_source(source)
    , m_line(line)
    , m_page(page)
{
    setFrameShape(QFrame::NoFrame);
    setFixedWidth(RecordCellWidth(field.Width));
    m_layout->setContentsMargins(5, 5, 5, 5);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_label);
    m_layout->addStretch(1);
    setMinimumHeight(50);
}

void TQnDBCell::setEditor(QWidget* editor)
{
    m_editor = editor;
    editor->setParent(this);
    editor->setFixedWidth(width() - 10);
    m_layout->insertWidget(1, editor);
}

namespace {

// A text wider than this many digits scrolls in its edit: a long field must
// not push the window past the screen.
constexpr int kMaxTextChars = 40;

// The width a plain edit of a text field needs to show as many characters
// as the field holds (its declared size) and its current value whole, both
// up to kMaxTextChars; 0 for any other editor.
int textEditorWidth(QWidget* editor)
{
    auto* e = qobject_cast<TQnDBEdit*>(editor);
    const TField* field = e ? e->field() : nullptr;
    if (!field || (!isStringType(field->dataType()) && field->dataType() != TFieldType::ftMemo))
        return 0;
    const QFontMetrics fm(e->font());
    const int limit = fm.horizontalAdvance(QString(kMaxTextChars, QLatin1Char('0')));
    int text = fm.horizontalAdvance(QString(std::min(field->size(), kMaxTextChars), QLatin1Char('0')));
    if (field->dataSet() && field->dataSet()->active() && !field->isNull())
        text = std::max(text, std::min(limit, fm.horizontalAdvance(field->displayText())));
    if (text == 0)
        return 0;
    // The edit's own margins and cursor, and its frame.
    const QMargins m = e->textMargins();
    return text + 6 + m.left() + m.right() + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
}

} // namespace

void TQnDBCell::fitContents(int editorWidth)
{
    const int label = m_label->isHidden() ? 0 : m_label->sizeHint().width();
    const int inner = std::max({label, editorWidth, textEditorWidth(m_editor)});
    if (inner <= width() - 10)
        return;
    setFixedWidth(inner + 10);
    if (m_editor)
        m_editor->setFixedWidth(inner);
}

TQnDBTabSheet::TQnDBTabSheet(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_spacer(new QWidget(m_content))
    , m_linesLayout(new QVBoxLayout(m_content))
{
    auto* outer = new QVBoxLayout(this);
    // The 20-pixel top margin and 40-pixel left margin of the page.
    outer->setContentsMargins(40, 20, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(0);
    m_spacer->setFixedHeight(0);
    m_linesLayout->addWidget(m_spacer);
    m_linesLayout->addStretch(1);
    m_scroll->setWidget(m_content);
}

QWidget* TQnDBTabSheet::addLine()
{
    auto* line = new QWidget(m_content);
    line->setProperty("tag", 100);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    m_linesLayout->insertWidget(m_linesLayout->count() - 1, line);
    m_lines << line;
    return line;
}

void TQnDBTabSheet::setContentWidth(int width) { m_spacer->setFixedWidth(width); }

int TQnDBTabSheet::linesBottom() const
{
    int bottom = 20;
    for (QWidget* line : m_lines)
        bottom += line->sizeHint().height();
    return bottom;
}

TQnMetaSource* TQnDBCell::metaSource() const
{
    return m_source;
}

/*
 * Lets the user describe a text search on one field and runs it over a dataset's rows. The
 * dialog's combos hold condition and case as indices in the same order as TSearchRequest's
 * numbers, so request() hands them back unchanged. SearchMatches turns those numbers into a Qt
 * string test, and FindGridRow applies it to each row's display text from a start row on.
 */
#include "visualizers/search_dialog.h"
#include "platform/dataset/dataset.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

bool SearchMatches(const QString& value, const TSearchRequest& request)
{
    // Only caseMode 1 ignores case; every other value, including out-of-range ones, compares
    // case-sensitively.
    const Qt::CaseSensitivity cs = request.caseMode == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (request.condition) {
    case 1: return value.startsWith(request.text, cs);
    case 2: return value.compare(request.text, cs) == 0;
    // Condition 0 and any unknown value test containment.
    default: return value.contains(request.text, cs);
    }
}

int FindGridRow(TDataSet* dataSet, const TField* field, const TSearchRequest& request, int fromRow)
{
    if (!dataSet || !field || !dataSet->active())
        return -1;
    const int n = dataSet->recordCount();
    // A negative fromRow starts at row 0. A fromRow at or past recordCount skips the loop and
    // gives -1.
    for (int row = qMax(0, fromRow); row < n; ++row)
        if (SearchMatches(dataSet->displayTextAt(row, field), request))
            return row;
    return -1;
}

TSearchDialog::TSearchDialog(const QString& caption, const QStringList& fieldLabels,
                             const TSearchRequest& initial, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    auto* form = new QFormLayout;
    m_field = new QComboBox(this);
    m_field->addItems(fieldLabels);
    // A label not in the list gives indexOf -1, which is clamped to the first field.
    m_field->setCurrentIndex(qMax(0, fieldLabels.indexOf(initial.fieldLabel)));
    m_text = new QLineEdit(initial.text, this);
    m_condition = new QComboBox(this);
    m_condition->addItems({QStringLiteral("Внутри строки"), QStringLiteral("С начала строки"),
                           QStringLiteral("Полное совпадение")});
    // Out-of-range initial values are clamped so each combo has a selection; for example,
    // condition 5 shows index 2.
    m_condition->setCurrentIndex(qBound(0, initial.condition, 2));
    m_case = new QComboBox(this);
    m_case->addItems({QStringLiteral("Учитывать регистр"), QStringLiteral("Не учитывать регистр")});
    m_case->setCurrentIndex(qBound(0, initial.caseMode, 1));
    form->addRow(QStringLiteral("Поле"), m_field);
    form->addRow(QStringLiteral("Текст"), m_text);
    form->addRow(QStringLiteral("Совпадение"), m_condition);
    form->addRow(QStringLiteral("Регистр"), m_case);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_text->setFocus();
    // With initial text, the cursor goes to its end without selecting it.
    if (!initial.text.isEmpty())
        m_text->end(false);
}

TSearchRequest TSearchDialog::request() const
{
    // Each combo index is returned as the number it was shown for.
    return {m_field->currentText(), m_text->text(), m_condition->currentIndex(), m_case->currentIndex()};
}

#include "viewer/property_form.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/ui/com_panel.h"
#include "platform/text/format.h"

namespace {

// Captions indexed by TRow, so their order must match the enum; the constructor reads kRowCount
// entries from the array.
const char* const kRowNames[] = {"Автор", "Copyright", "Версия файла", "Программа создатель", "Дата модификации",
                                 "Время модификации"};

// The version as "%2.1f" with the display decimal separator.
QString versionText(double value)
{
    // asprintf always writes a point, which is then replaced by the display separator: 2.5 shows
    // as "2,5" where that separator is a comma.
    return QString::asprintf("%2.1f", value).replace(QLatin1Char('.'), formatSettings().decimalSeparator);
}

} // namespace

TfrmProperty::TfrmProperty(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmProperty"));
    setWindowTitle(QStringLiteral("Свойства"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(kRowCount, 2, this);
    m_grid->setObjectName(QStringLiteral("grdProperties"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Значение")});
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 150);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any trigger opens an editor, but only cells flagged editable below accept one.
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int row = 0; row < kRowCount; ++row) {
        auto* name = new QTableWidgetItem(QString::fromUtf8(kRowNames[row]));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_grid->setItem(row, 0, name);
        auto* value = new QTableWidgetItem;
        value->setFlags(rowEditable(row) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_grid->setItem(row, 1, value);
    }
    // Height is the header plus kRowCount rows of the 20-pixel section size set above, plus 4
    // pixels, so all rows show without scrolling and the memo gets the spare height.
    m_grid->setFixedHeight(m_grid->horizontalHeader()->sizeHint().height() + kRowCount * 20 + 4);
    layout->addWidget(m_grid);

    auto* label = new QLabel(QStringLiteral("Описание"), this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("mmDescription"));
    label->setBuddy(m_memo);
    layout->addWidget(label);
    // Stretch factor 1 gives the memo whatever height the fixed-height grid leaves.
    layout->addWidget(m_memo, 1);

    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);
    resize(400, 360);
}

void TfrmProperty::setValues(const TDocumentPropertyValues& values)
{
    m_grid->item(rowAuthor, 1)->setText(values.author);
    m_grid->item(rowCopyright, 1)->setText(values.copyright);
    m_grid->item(rowVersion, 1)->setText(versionText(values.version));
    m_grid->item(rowGenerator, 1)->setText(values.generator);
    m_grid->item(rowDate, 1)->setText(DateToStr(values.dateModify));
    m_grid->item(rowTime, 1)->setText(TimeToStr(values.timeModify));
    m_memo->setPlainText(values.description);
}

QString TfrmProperty::valueText(TRow row) const
{
    return m_grid->item(row, 1)->text();
}

QString TfrmProperty::author() const
{
    return valueText(rowAuthor);
}

QString TfrmProperty::copyright() const
{
    return valueText(rowCopyright);
}

QString TfrmProperty::description() const
{
    return m_memo->toPlainText();
}

void TfrmProperty::done(int result)
{
    // Until commitData writes it into the item, an open editor's text lives only in the editor
    // widget, and valueText reads the item.
    if (QWidget* editor = m_grid->indexWidget(m_grid->currentIndex()))
        emit m_grid->itemDelegate()->commitData(editor);
    QDialog::done(result);
}

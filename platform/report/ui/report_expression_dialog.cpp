/*
 * Builds the expression dialog: a data-set list, a field list, a function list, a description
 * label and the text editor. Choosing a data set refills the field list through fieldNames.
 * Choosing a function shows the "category: description" text stored in that item's Qt::UserRole. A
 * double click on any list inserts the item's text at the cursor. Built-in functions are listed
 * before the report's own functions, and expression() returns the editor's text.
 */
#include "platform/report/ui/report_expression_dialog.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {
// Each row holds a name, a category and a description. The constructor joins the last two as
// "category: description" for the description label.
const char* const kBuiltIns[][3] = {
    {"IF", "Логические", "IF(условие, значение-да, значение-нет)"},
    {"FORMATFLOAT", "Строковые", "FORMATFLOAT(формат, число)"},
    {"FORMATDATETIME", "Строковые", "FORMATDATETIME(формат, дата)"},
    {"SUM", "Итоговые", "SUM(выражение): сумма по записям полосы данных"},
    {"COUNT", "Итоговые", "COUNT: число записей полосы данных"},
    {"DATE", "Переменные", "Текущая дата"},
    {"TIME", "Переменные", "Текущее время"},
    {"PAGE#", "Переменные", "Номер страницы"},
    {"TOTALPAGES", "Переменные", "Число страниц"},
    {"LINE#", "Переменные", "Номер записи"},
};
}

TReportExpressionDialog::TReportExpressionDialog(const TReport& report, const QString& expression, QWidget* parent)
    : QDialog(parent), m_report(report)
{
    setWindowTitle(QStringLiteral("Выражение"));
    auto* grid = new QGridLayout(this);
    m_dataSets = new QListWidget(this);
    m_fields = new QListWidget(this);
    m_functions = new QListWidget(this);
    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    m_text = new QPlainTextEdit(expression, this);
    grid->addWidget(new QLabel(QStringLiteral("Наборы данных"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Поля"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Функции"), this), 0, 2);
    grid->addWidget(m_dataSets, 1, 0);
    grid->addWidget(m_fields, 1, 1);
    grid->addWidget(m_functions, 1, 2);
    grid->addWidget(m_description, 2, 0, 1, 3);
    grid->addWidget(m_text, 3, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The data-set list is filled once here. The field list stays empty until a data set is
    // chosen.
    m_dataSets->addItems(dataSetNames(report));
    for (const auto& b : kBuiltIns) {
        auto* item = new QListWidgetItem(QString::fromUtf8(b[0]), m_functions);
        item->setData(Qt::UserRole, QString::fromUtf8(b[1]) + QStringLiteral(": ") + QString::fromUtf8(b[2]));
    }
    for (const TReportFunction& fn : report.functions()) {
        auto* item = new QListWidgetItem(fn.name, m_functions);
        item->setData(Qt::UserRole, fn.category + QStringLiteral(": ") + fn.description);
    }
    // Each change of the chosen data set replaces the whole field list. An alias with no data set
    // behind it leaves the list empty.
    connect(m_dataSets, &QListWidget::currentTextChanged, this, [this](const QString& alias) {
        m_fields->clear();
        m_fields->addItems(fieldNames(m_report, alias));
    });
    connect(m_functions, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The item is null when the current item is lost, for example when the list is cleared, so
        // the description is emptied instead of read.
        m_description->setText(item ? item->data(Qt::UserRole).toString() : QString());
    });
    connect(m_dataSets, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { insert(i->text()); });
    connect(m_fields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { insert(i->text()); });
    connect(m_functions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) {
        const QString name = i->text();
        // Names of variables and of COUNT are inserted bare, and every other function gets "()".
        // For example, PAGE# ends with '#' and goes in as "PAGE#", while IF goes in as "IF()". A
        // report function whose name ends with '#' is also inserted bare.
        const bool variable = name.endsWith(QLatin1Char('#')) || name == QLatin1String("TOTALPAGES") ||
                              name == QLatin1String("COUNT") || name == QLatin1String("DATE") ||
                              name == QLatin1String("TIME");
        insert(variable ? name : name + QStringLiteral("()"));
    });
    resize(640, 420);
}

QString TReportExpressionDialog::expression() const
{
    return m_text->toPlainText();
}

void TReportExpressionDialog::insert(const QString& text)
{
    // The text goes in at the editor's cursor. Focus returns to the editor so typing can go on
    // after a double click in a list.
    m_text->insertPlainText(text);
    m_text->setFocus();
}

QStringList TReportExpressionDialog::dataSetNames(const TReport& report)
{
    QStringList names;
    for (const auto& e : report.dictionary().dataSets())
        names << e.name;
    // A field alias is listed only when its key names no data set, its value is not empty, the key
    // is not already listed or disabled, and the key has exactly one dot. So "A.B" with a value is
    // added, while "A" or "A.B.C" is skipped.
    for (const auto& [key, value] : report.dictionary().fieldAliases())
        if (report.dictionary().findDataSet(key) == nullptr && !value.isEmpty() && !names.contains(key) &&
            report.dictionary().disabledDataSets().contains(key) == false && key.count(QLatin1Char('.')) == 1)
            names << key;
    return names;
}

QStringList TReportExpressionDialog::fieldNames(const TReport& report, const QString& alias)
{
    QStringList names;
    // An alias without a data set gives an empty list. Each field is quoted after its alias, for
    // example Alias."Name", so that field names with spaces stay whole.
    if (TDataSet* ds = report.dictionary().findDataSet(alias)) {
        for (TField* f : ds->fields())
            names << QStringLiteral("%1.\"%2\"").arg(alias, f->fieldName());
    }
    return names;
}

/*
 * Shows and edits the settings of a TQnRTFExport in a two-tab dialog. Values pass through
 * TRtfExportCfgValues, all held as edit texts: rtfExportCfgValues reads the builder, fillControls
 * shows the result, controls reads the edits back and applyRtfExportCfgValues stores them. OK
 * stores them once. Choosing an orientation stores them at once and refills the edits so the page
 * can recompute its sizes, and a later Cancel does not undo that. The second tab lists the date
 * functions with their help and the external data set's field placeholders.
 */
#include "visualizers/rtf_export_dialog.h"

#include "foundation/ui/combo_edit.h"
#include "platform/dataset/field.h"
#include "platform/ui/ui_service.h"
#include "visualizers/rtf_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Text is trimmed before conversion, and an empty or non-numeric text leaves target unchanged: "
// 12 " stores 12, while "" keeps the old margin.
void storeNumber(const QString& text, int& target)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        target = v;
}

QLineEdit* digitEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // Only digits are accepted and empty text is allowed, so negative numbers cannot be typed but
    // an empty text can reach storeNumber.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    return edit;
}

TQnComboEdit* fileEdit(QWidget* parent)
{
    auto* edit = new TQnComboEdit(parent);
    // A file-choosing edit filtered to RTF files, used for the title, footer and output paths.
    edit->setEditType(TEditType::etFile);
    edit->setFilter(QStringLiteral("RTF Формат|*.rtf|Все файлы|*.*"));
    return edit;
}

} // namespace

TRtfExportCfgValues rtfExportCfgValues(TQnRTFExport& builder)
{
    TRTFPage& page = builder.Page();
    TRtfExportCfgValues v;
    v.top = QString::number(page.MarginTop);
    v.left = QString::number(page.MarginLeft);
    v.right = QString::number(page.MarginRight);
    v.bottom = QString::number(page.MarginBottom);
    v.width = QString::number(page.pageWidth());
    v.height = QString::number(page.pageHeight());
    // The orientation's integer value is used directly as the combo index.
    v.orientation = int(page.pageOrientation());
    v.title = builder.TitlePath;
    v.footer = builder.FooterPath;
    v.output = builder.OutPutFile;
    v.global = builder.GlobalPath();
    v.maxWidth = QString::number(builder.MaxColumnWidth);
    v.autoSize = builder.AutoSize;
    return v;
}

void applyRtfExportCfgValues(TQnRTFExport& builder, const TRtfExportCfgValues& v)
{
    TRTFPage& page = builder.Page();
    storeNumber(v.top, page.MarginTop);
    storeNumber(v.left, page.MarginLeft);
    storeNumber(v.right, page.MarginRight);
    storeNumber(v.bottom, page.MarginBottom);
    // Width and height go through locals so a text that does not convert keeps the page's current
    // size; they are set before the orientation, which may then replace them.
    int width = page.pageWidth();
    int height = page.pageHeight();
    storeNumber(v.width, width);
    storeNumber(v.height, height);
    page.setPageWidth(width);
    page.setPageHeight(height);
    // Indexes 0 and 1 name the two standard orientations; any other index, including -1 for no
    // selection, becomes poCustom.
    page.setPageOrientation(v.orientation == 0   ? TPageOrientation::poBook
                            : v.orientation == 1 ? TPageOrientation::poAlbum
                                                 : TPageOrientation::poCustom);
    builder.TitlePath = v.title;
    builder.FooterPath = v.footer;
    builder.OutPutFile = v.output;
    bool ok = false;
    // Unlike the margins, a maximum width that does not convert becomes 0 rather than keeping its
    // old value; v.global is never stored.
    const int maxWidth = v.maxWidth.trimmed().toInt(&ok);
    builder.MaxColumnWidth = ok ? maxWidth : 0;
    builder.AutoSize = v.autoSize;
}

TFormRTFExportCfg::TFormRTFExportCfg(TQnRTFExport& builder, QWidget* parent) : QDialog(parent), m_builder(builder)
{
    setWindowTitle(QStringLiteral("Параметры RTF-экспорта"));
    auto* tabs = new QTabWidget(this);

    auto* docPage = new QWidget(tabs);
    auto* form = new QFormLayout(docPage);
    m_top = digitEdit(docPage);
    m_left = digitEdit(docPage);
    m_right = digitEdit(docPage);
    m_bottom = digitEdit(docPage);
    m_width = digitEdit(docPage);
    m_height = digitEdit(docPage);
    m_orientation = new QComboBox(docPage);
    m_orientation->addItems({QStringLiteral("Книжная"), QStringLiteral("Альбомная"), QStringLiteral("Другая")});
    form->addRow(QStringLiteral("Отступ сверху"), m_top);
    form->addRow(QStringLiteral("Отступ слева"), m_left);
    form->addRow(QStringLiteral("Отступ справа"), m_right);
    form->addRow(QStringLiteral("Отступ снизу"), m_bottom);
    form->addRow(QStringLiteral("Длина"), m_width);
    form->addRow(QStringLiteral("Высота"), m_height);
    form->addRow(QStringLiteral("Ориентация"), m_orientation);
    m_title = fileEdit(docPage);
    m_footer = fileEdit(docPage);
    m_output = fileEdit(docPage);
    form->addRow(QStringLiteral("Документ перед экспортом"), m_title);
    form->addRow(QStringLiteral("Документ после экспорта"), m_footer);
    form->addRow(QStringLiteral("Путь к документу"), m_output);
    auto* globalRow = new QHBoxLayout;
    m_global = new QLineEdit(docPage);
    // The global path is shown but cannot be edited here; the builder's SetGlobalPath changes it.
    m_global->setReadOnly(true);
    auto* info = new QToolButton(docPage);
    info->setText(QStringLiteral("?"));
    connect(info, &QToolButton::clicked, this, [] {
        uiService().info(QStringLiteral("ВНИМАНИЕ!\rЕсли задан глобальный путь, в пути к документам, подключаемым до и\r"
                                        "после экспорта используется только название файла."));
    });
    globalRow->addWidget(m_global);
    globalRow->addWidget(info);
    form->addRow(QStringLiteral("Глобальный путь"), globalRow);
    m_maxWidth = digitEdit(docPage);
    m_autoSize = new QCheckBox(QStringLiteral("Авторазмер"), docPage);
    form->addRow(QStringLiteral("Максимальная ширина"), m_maxWidth);
    form->addRow(m_autoSize);
    tabs->addTab(docPage, QStringLiteral("Параметры документа"));

    auto* extraPage = new QWidget(tabs);
    auto* extra = new QVBoxLayout(extraPage);
    m_functions = new QTreeWidget(extraPage);
    m_functions->setHeaderHidden(true);
    m_help = new QPlainTextEdit(extraPage);
    m_help->setReadOnly(true);
    m_fields = new QPlainTextEdit(extraPage);
    m_fields->setReadOnly(true);
    extra->addWidget(m_functions);
    extra->addWidget(m_help);
    extra->addWidget(m_fields);
    tabs->addTab(extraPage, QStringLiteral("Дополнительно"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormRTFExportCfg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFormRTFExportCfg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    // Typing a size makes the page one of its own.
    for (QLineEdit* size : {m_width, m_height})
        connect(size, &QLineEdit::textEdited, this, [this] { m_orientation->setCurrentIndex(2); });
    // textEdited above and activated here fire only on user action, not on setText or
    // setCurrentIndex, so fillControls neither switches the page to "Другая" nor re-enters
    // orientationChosen.
    connect(m_orientation, &QComboBox::activated, this, &TFormRTFExportCfg::orientationChosen);

    QStringList names;
    m_builder.GetFunctionNames(names);
    // One top-level item per function name, in the builder's order.
    for (const QString& name : names)
        new QTreeWidgetItem(m_functions, {name});
    connect(m_functions, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        QString help = item ? m_builder.GetFunctionHelp(item->text(0)) : QString();
        // Help texts separate lines with \r and are shown with \n; a null item, meaning no current
        // function, clears the help.
        m_help->setPlainText(help.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    });
    // With an external data set each field is listed as the "[Name]" placeholder that FillFields
    // replaces; otherwise a red notice is shown instead.
    if (TDataSet* ds = m_builder.ExternalDataSet()) {
        QStringList fields;
        for (int i = 0; i < ds->fieldCount(); ++i)
            fields << QLatin1Char('[') + ds->field(i)->fieldName() + QLatin1Char(']');
        m_fields->setPlainText(fields.join(QLatin1Char('\n')));
    } else {
        m_fields->setStyleSheet(QStringLiteral("color: red"));
        m_fields->setPlainText(QStringLiteral("Внешний источник данных не подключен."));
    }
    // The controls are filled last, after the connections, which setText and setCurrentIndex do
    // not trigger.
    fillControls();
}

TRtfExportCfgValues TFormRTFExportCfg::controls() const
{
    TRtfExportCfgValues v;
    v.top = m_top->text();
    v.left = m_left->text();
    v.right = m_right->text();
    v.bottom = m_bottom->text();
    v.width = m_width->text();
    v.height = m_height->text();
    v.orientation = m_orientation->currentIndex();
    v.title = m_title->text();
    v.footer = m_footer->text();
    v.output = m_output->text();
    // The global path is read back as well, though applyRtfExportCfgValues ignores it.
    v.global = m_global->text();
    v.maxWidth = m_maxWidth->text();
    v.autoSize = m_autoSize->isChecked();
    return v;
}

void TFormRTFExportCfg::fillControls()
{
    const TRtfExportCfgValues v = rtfExportCfgValues(m_builder);
    m_top->setText(v.top);
    m_left->setText(v.left);
    m_right->setText(v.right);
    m_bottom->setText(v.bottom);
    m_width->setText(v.width);
    m_height->setText(v.height);
    m_orientation->setCurrentIndex(v.orientation);
    m_title->setText(v.title);
    m_footer->setText(v.footer);
    m_output->setText(v.output);
    m_global->setText(v.global);
    m_maxWidth->setText(v.maxWidth);
    m_autoSize->setChecked(v.autoSize);
}

void TFormRTFExportCfg::orientationChosen()
{
    // The sizes follow the chosen orientation at once.
    applyRtfExportCfgValues(m_builder, controls());
    // Refilling shows the sizes the page now reports and puts back the stored value for any text
    // that did not convert.
    fillControls();
}

void TFormRTFExportCfg::accept()
{
    // All edits are stored before the dialog closes as Accepted.
    applyRtfExportCfgValues(m_builder, controls());
    QDialog::accept();
}

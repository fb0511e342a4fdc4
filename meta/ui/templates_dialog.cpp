/*
 * Builds a dialog that works over a TQnMetaScript in one of two modes. In Templates mode it lists
 * the component's templates for the chosen language and previews the selected one as read-only
 * text. In Links mode it lists the component's extra links and shows the selected link's filter
 * parameters in an in-memory table, with toolbar actions to add, rename, delete and edit links.
 * Both fill methods rebuild the list with its signals blocked and then call showSelected once,
 * which refreshes whichever page is active from the current row. result() then reads back either
 * the preview text or a bracketed link.parameter reference.
 */
#include "meta/ui/templates_dialog.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/com_panel.h"
#include "meta/editor_states.h"
#include "meta/extra_link.h"
#include "meta/meta_script.h"
#include "meta/ui/data_set_panel.h"
#include "meta/ui/extra_link_editor.h"
#include "meta/ui/script_colouring.h"
#include "platform/core/error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/ui_service.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Describes one column of the parameter table: field name, display title, type, string size and
// display width, where a width of zero hides the column.
struct ParamField
{
    const char* name;
    const char* title;
    TFieldType type;
    int size;
    int width;
};

// Column order matters: showSelected appends values in exactly this order and truncates them to
// these sizes (20, 30, 50). NUMBER has width 0, so it is a hidden row counter.
const ParamField kParamFields[] = {
    {"NUMBER", "", TFieldType::ftInteger, 0, 0},
    {"NAME", "Имя", TFieldType::ftString, 20, 17},
    {"TYPE", "Тип", TFieldType::ftString, 20, 7},
    {"FIELDFROM", "Поле извлечения", TFieldType::ftString, 20, 15},
    {"FIELDTO", "Поле вставки", TFieldType::ftString, 20, 15},
    {"SIGN", "Знак", TFieldType::ftString, 20, 5},
    {"VALUE", "Значение", TFieldType::ftString, 30, 10},
    {"SWITCH", "Переключатели", TFieldType::ftString, 50, 15},
};

} // namespace

TfrmTemplates::TfrmTemplates(TQnMetaScript* component, Mode mode, int language, QWidget* parent)
    : QDialog(parent), m_component(component), m_mode(mode)
{
    // Rejected before any widget is built, because every fill and show method dereferences
    // m_component.
    if (!component)
        throw EQnError(QStringLiteral("Не задан компонент."));
    setWindowTitle(mode == Mode::Templates ? QStringLiteral("Вставка шаблона") : QStringLiteral("Связи"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_language = new QComboBox(left);
    m_language->addItems({QStringLiteral("Паскаль"), QStringLiteral("SQL")});
    // Any value other than 1 falls back to index 0, so the combo index, which templates are
    // matched against, is only ever 0 or 1.
    m_language->setCurrentIndex(language == 1 ? 1 : 0);
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel(QStringLiteral("Язык"), left));
    languageRow->addWidget(m_language, 1);
    leftLayout->addLayout(languageRow);
    m_linkBar = new QToolBar(left);
    m_add = m_linkBar->addAction(QStringLiteral("Добавить связь"), this, [this] { addLink(); });
    m_rename = m_linkBar->addAction(QStringLiteral("Переименовать связь"), this, [this] { renameLink(); });
    m_delete = m_linkBar->addAction(QStringLiteral("Удалить связь"), this, [this] { deleteLink(); });
    m_edit = m_linkBar->addAction(QStringLiteral("Редактировать связь"), this, [this] { editLink(); });
    leftLayout->addWidget(m_linkBar);
    m_list = new QListWidget(left);
    leftLayout->addWidget(m_list, 1);
    m_pages = new QStackedWidget(splitter);
    m_preview = new TQnRichEdit(m_pages);
    SetupScriptColouring(*m_preview, component);
    m_preview->edit()->setReadOnly(true);
    m_pages->addWidget(m_preview);
    // Fields must be defined and createDataSet called before fieldByName can return them for
    // labels and widths.
    m_params = std::make_unique<TMemTable>();
    for (const ParamField& f : kParamFields)
        m_params->fieldDefs().add(QString::fromLatin1(f.name), f.type, f.size);
    m_params->createDataSet();
    for (const ParamField& f : kParamFields) {
        TField* field = m_params->fieldByName(QString::fromLatin1(f.name));
        field->setDisplayLabel(QString::fromUtf8(f.title));
        field->setDisplayWidth(f.width);
        if (f.width == 0)
            field->setVisible(false);
    }
    m_grid = new TQnDataSetPanel(m_pages);
    m_grid->setDataSet(m_params.get());
    m_pages->addWidget(m_grid);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);

    // Templates mode hides the link actions, rebuilds the list on a language change, and accepts
    // on double-click of a template.
    if (mode == Mode::Templates) {
        m_linkBar->hide();
        m_pages->setCurrentWidget(m_preview);
        fillTemplates();
        connect(m_language, &QComboBox::currentIndexChanged, this, [this] { fillTemplates(); });
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    } else {
        // Links mode hides the language combo and every label in the left pane. Double-click
        // accepts only when the parameter table has a row, so result() has a NAME to read.
        m_language->hide();
        for (QWidget* w : left->findChildren<QLabel*>())
            w->hide();
        m_pages->setCurrentWidget(m_grid);
        fillLinks();
        connect(m_grid->view(), &QAbstractItemView::doubleClicked, this, [this] {
            if (!m_params->isEmpty())
                accept();
        });
    }
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { showSelected(); });
    // Called once directly so the active page and, in links mode, the action states match the
    // initial row.
    showSelected();
}

TfrmTemplates::~TfrmTemplates()
{
    m_grid->setDataSet(nullptr);
}

void TfrmTemplates::fillTemplates()
{
    // With signals blocked, clear, addItem and setCurrentRow don't each trigger showSelected; it
    // runs once at the end instead. Row 0 is selected when any template matches the language, else
    // -1.
    const QSignalBlocker block(m_list);
    m_list->clear();
    const int language = m_language->currentIndex();
    for (int i = 0; i < m_component->GetTemplateCount(); ++i)
        if (m_component->GetTemplate(i).Language == language)
            m_list->addItem(m_component->GetTemplate(i).Name);
    m_list->setCurrentRow(m_list->count() > 0 ? 0 : -1);
    showSelected();
}

// Rebuilds the list, attaching the component's DataInputDlg to each link on the way. It selects
// the last row whose text equals select, or row 0 when none matches, or -1 on an empty list. The
// blocker's scope ends before showSelected runs.
void TfrmTemplates::fillLinks(const QString& select)
{
    {
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (int i = 0; i < m_component->GetExtraLinkCount(); ++i) {
            TQnExtraLink* link = m_component->GetExtraLink(i);
            link->SetDataInputDlg(m_component->DataInputDlg());
            m_list->addItem(link->objectName());
        }
        int row = m_list->count() > 0 ? 0 : -1;
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->text() == select)
                row = i;
        m_list->setCurrentRow(row);
    }
    showSelected();
}

TQnExtraLink* TfrmTemplates::selectedLink() const
{
    QListWidgetItem* item = m_list->currentItem();
    // The lookup goes by the row's text, so the list text must stay equal to the link names.
    return item ? m_component->FindExtraLink(item->text()) : nullptr;
}

void TfrmTemplates::showSelected()
{
    if (m_mode == Mode::Templates) {
        QString text;
        QListWidgetItem* item = m_list->currentItem();
        const int language = m_language->currentIndex();
        // Matches on both language and name; if several templates match, the last one wins. With
        // no current item the preview is cleared.
        for (int i = 0; item && i < m_component->GetTemplateCount(); ++i)
            if (m_component->GetTemplate(i).Language == language && m_component->GetTemplate(i).Name == item->text())
                text = m_component->GetTemplate(i).Text;
        m_preview->setText(text);
        m_preview->runRepaint();
        return;
    }
    // Controls are disabled while the table is rebuilt and syncView refreshes the grid once at the
    // end. n numbers the rows from 0 into the hidden NUMBER column.
    m_params->disableControls();
    m_params->emptyDataSet();
    if (TQnExtraLink* link = selectedLink()) {
        const auto rows = ExtraLinkEditing::rowsOf(link->FilterParameters());
        int n = 0;
        for (const TQnExtraLinkRow& r : rows)
            m_params->appendRecord({n++, r.name.left(20), r.type.left(20), r.from.left(20), r.to.left(20),
                                    r.sign.left(20), r.value.left(30), r.switchText.left(50)});
    }
    m_params->first();
    m_params->enableControls();
    m_grid->syncView();
    updateLinkActions();
}

void TfrmTemplates::updateLinkActions()
{
    // Action states depend only on whether a link is selected.
    const TExtraLinkActionStates s = ExtraLinkActionStates(selectedLink() != nullptr);
    m_add->setEnabled(s.add);
    m_rename->setEnabled(s.rename);
    m_delete->setEnabled(s.remove);
    m_edit->setEnabled(s.edit);
}

QString TfrmTemplates::result() const
{
    if (m_mode == Mode::Templates)
        return m_preview->text();
    // Links mode: if link "Orders" is selected and the current parameter row has NAME "Id", the
    // result is "[Orders.Id]".
    QListWidgetItem* item = m_list->currentItem();
    if (!item || m_params->isEmpty())
        return QString();
    return QLatin1Char('[') + item->text() + QLatin1Char('.')
         + m_params->fieldByName(QStringLiteral("NAME"))->asString() + QLatin1Char(']');
}

void TfrmTemplates::addLink()
{
    QString name;
    if (!uiService().inputQuery(QStringLiteral("Добавить связь"), QStringLiteral("Имя связи"), name))
        return;
    // The list is rebuilt and the row is selected by the name the component returned, which is not
    // necessarily the typed name.
    if (TQnExtraLink* link = m_component->AddExtraLink(name))
        fillLinks(link->objectName());
}

void TfrmTemplates::renameLink()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    QString name = item->text();
    // The prompt starts with the current name. The row text changes only when the component
    // reports success, which keeps the list text and link names in step.
    if (!uiService().inputQuery(QStringLiteral("Переименовать связь"), QStringLiteral("Имя связи"), name))
        return;
    if (m_component->RenameExtraLink(item->text(), name))
        item->setText(name);
}

void TfrmTemplates::deleteLink()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !uiService().confirmOk(QStringLiteral("Удалить связь '") + item->text() + QStringLiteral("'?")))
        return;
    // After a deletion the list is rebuilt with its default selection.
    if (m_component->DeleteExtraLink(item->text()))
        fillLinks();
}

void TfrmTemplates::editLink()
{
    // The parameter table is refreshed only when EditComponent returns true.
    if (TQnExtraLink* link = selectedLink(); link && link->EditComponent())
        showSelected();
}

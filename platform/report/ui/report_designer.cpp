/*
 * A dialog that edits a copy of a report's template through a tree and a property form. The tree
 * shows the page, its bands and their objects. Each item stores its band index under Qt::UserRole
 * (-1 for the page) and its object index under UserRole + 1 (-1 for a band). Selecting an item
 * rebuilds the form, whose editors write straight into m_template and call markChanged. Each
 * structural change rebuilds the tree, which reselects the page and so replaces editors holding
 * pointers into bands that ensureBand or erase may have moved.
 */
#include "platform/report/ui/report_designer.h"
#include "platform/dataset/dataset.h"
#include "platform/report/ui/report_expression_dialog.h"
#include "platform/ui/ui_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Order of the add-band menu, the same as the order bands are kept in within a template.
const TReportBandKind kKinds[] = {TReportBandKind::ReportTitle, TReportBandKind::PageHeader,
                                  TReportBandKind::GroupHeader, TReportBandKind::MasterData,
                                  TReportBandKind::GroupFooter, TReportBandKind::PageFooter,
                                  TReportBandKind::Summary};

QString objectCaption(const TReportObject& o)
{
    switch (o.kind) {
    case TReportObjectKind::Line: return QStringLiteral("Линия");
    case TReportObjectKind::Picture: return QStringLiteral("Рисунок");
    // A text's caption shows at most its first 40 characters.
    default: return o.text.isEmpty() ? QStringLiteral("Текст") : o.text.left(40);
    }
}

// Spin box for a length in tenths of a millimetre, 0 to max with one decimal; the default max of
// 10000 is one metre.
QDoubleSpinBox* lengthBox(QWidget* parent, double value, double max = 10000)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0, max);
    box->setDecimals(1);
    box->setValue(value);
    return box;
}

} // namespace

TReportDesigner::TReportDesigner(const TReport& report, QWidget* parent)
    : QDialog(parent), m_report(report), m_template(report.reportTemplate())
{
    setWindowTitle(QStringLiteral("Дизайнер отчёта"));
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    auto* addBandButton = new QToolButton(this);
    addBandButton->setText(QStringLiteral("Добавить полосу"));
    addBandButton->setPopupMode(QToolButton::InstantPopup);
    auto* bandMenu = new QMenu(addBandButton);
    for (TReportBandKind kind : kKinds)
        bandMenu->addAction(bandKindCaption(kind), this, [this, kind] { addBand(kind); });
    addBandButton->setMenu(bandMenu);
    tools->addWidget(addBandButton);
    const std::pair<const char*, TReportObjectKind> objects[] = {{"Текст", TReportObjectKind::Text},
                                                                 {"Линия", TReportObjectKind::Line},
                                                                 {"Рисунок", TReportObjectKind::Picture}};
    for (const auto& [caption, kind] : objects) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        connect(b, &QPushButton::clicked, this, [this, kind = kind] { addObject(kind); });
        tools->addWidget(b);
    }
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    connect(remove, &QPushButton::clicked, this, &TReportDesigner::removeCurrent);
    tools->addWidget(remove);
    auto* automatic = new QToolButton(this);
    automatic->setText(QStringLiteral("Автоматический отчёт"));
    automatic->setPopupMode(QToolButton::InstantPopup);
    auto* autoMenu = new QMenu(automatic);
    // A data set known under several names (the report's own and its
    // source's) is listed once; a closed one has nothing to build from.
    QList<const TDataSet*> listed;
    for (const auto& e : report.dictionary().dataSets()) {
        if (!e.dataSet || !e.dataSet->active() || listed.contains(e.dataSet.data()))
            continue;
        listed << e.dataSet.data();
        // The menu shows the caption when there is one, but the action passes the entry's name,
        // which makeAutomaticTable looks up again.
        autoMenu->addAction(e.caption.isEmpty() ? e.name : e.caption, this,
                            [this, name = e.name] { makeAutomaticTable(name); });
    }
    automatic->setMenu(autoMenu);
    tools->addWidget(automatic);
    tools->addStretch();
    layout->addLayout(tools);

    auto* split = new QSplitter(this);
    m_tree = new QTreeWidget(split);
    m_tree->setHeaderHidden(true);
    m_form = new QWidget(split);
    m_formLayout = new QFormLayout(m_form);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Cancel goes through the overridden reject so that unsaved changes can be confirmed; OK
    // accepts without asking.
    connect(buttons, &QDialogButtonBox::rejected, this, &TReportDesigner::reject);
    layout->addWidget(buttons);
    // Every change of current item, including those made by rebuildTree, rebuilds the property
    // form.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { showProperties(); });
    rebuildTree();
    resize(760, 520);
}

void TReportDesigner::markChanged()
{
    // Set on each edit and never cleared here; reject reads it.
    m_changed = true;
}

void TReportDesigner::reject()
{
    // With closeQuery off, or nothing changed, the dialog closes at once.
    if (closeQuery && m_changed &&
        !uiService().confirmOk(QStringLiteral("Изменения отчёта не будут сохранены. Закрыть дизайнер?")))
        return;
    QDialog::reject();
}

void TReportDesigner::rebuildTree()
{
    // Clearing deletes every item, so band and object indexes from before the change never survive
    // a rebuild.
    m_tree->clear();
    auto* page = new QTreeWidgetItem(m_tree, {QStringLiteral("Страница")});
    // -1 marks the page; currentBand and showProperties read this role first.
    page->setData(0, Qt::UserRole, -1);
    for (int b = 0; b < int(m_template.bands.size()); ++b) {
        const TReportBand& band = m_template.bands[size_t(b)];
        auto* bi = new QTreeWidgetItem(page, {bandKindCaption(band.kind)});
        bi->setData(0, Qt::UserRole, b);
        // -1 under the object role marks the band item itself.
        bi->setData(0, Qt::UserRole + 1, -1);
        for (int o = 0; o < int(band.objects.size()); ++o) {
            auto* oi = new QTreeWidgetItem(bi, {objectCaption(band.objects[size_t(o)])});
            oi->setData(0, Qt::UserRole, b);
            oi->setData(0, Qt::UserRole + 1, o);
        }
    }
    m_tree->expandAll();
    // Selecting the page makes currentItemChanged rebuild the form for it, so after any structural
    // edit the page is selected.
    m_tree->setCurrentItem(page);
}

TReportBand* TReportDesigner::currentBand(int* objectIndex)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (objectIndex)
        *objectIndex = -1;
    if (!item)
        return nullptr;
    // The page's -1 and an index beyond bands both give no band.
    const int b = item->data(0, Qt::UserRole).toInt();
    if (b < 0 || b >= int(m_template.bands.size()))
        return nullptr;
    if (objectIndex)
        *objectIndex = item->data(0, Qt::UserRole + 1).toInt();
    return &m_template.bands[size_t(b)];
}

void TReportDesigner::addBand(TReportBandKind kind)
{
    m_template.ensureBand(kind);
    markChanged();
    rebuildTree();
}

void TReportDesigner::addObject(TReportObjectKind kind)
{
    // With the page selected there is no current band, so the object goes to a MasterData band,
    // created if needed.
    TReportBand* band = currentBand();
    if (!band)
        band = &m_template.ensureBand(TReportBandKind::MasterData);
    TReportObject o;
    o.kind = kind;
    // A new line is a 50 mm horizontal stroke (height 0, so top left to top right); texts and
    // pictures start 40 mm wide, and texts 5 mm high.
    o.rect = QRectF(0, 0, kind == TReportObjectKind::Line ? 500 : 400, kind == TReportObjectKind::Line ? 0 : 50);
    if (kind == TReportObjectKind::Picture) {
        UiFileRequest request;
        request.caption = QStringLiteral("Рисунок");
        request.filter = QStringLiteral("Рисунки|*.png;*.jpg;*.jpeg;*.bmp|Все файлы|*.*");
        // A cancelled dialog or an unreadable file adds nothing and leaves the changed flag as it
        // was.
        if (!uiService().openFile(request))
            return;
        QFile file(request.fileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // The bytes are stored as read; their image format is not checked here.
        o.picture = file.readAll();
        // Pictures start 30 mm high.
        o.rect.setHeight(300);
    }
    band->objects.push_back(o);
    markChanged();
    rebuildTree();
}

void TReportDesigner::removeCurrent()
{
    int object = -1;
    TReportBand* band = currentBand(&object);
    if (!band)
        return;
    // An object index in range removes that object; a band item, with -1, removes the band.
    if (object >= 0 && object < int(band->objects.size())) {
        band->objects.erase(band->objects.begin() + object);
    } else {
        const TReportBandKind kind = band->kind;
        // Removing by kind removes just the selected band, as a template holds at most one band of
        // each kind.
        std::erase_if(m_template.bands, [kind](const TReportBand& b) { return b.kind == kind; });
    }
    markChanged();
    rebuildTree();
}

bool TReportDesigner::makeAutomaticTable(const QString& alias)
{
    // A data set that is missing or closed by now leaves the template untouched, and the method
    // returns false.
    TDataSet* ds = m_report.dictionary().findDataSet(alias);
    if (!ds || !ds->active())
        return false;
    QString title;
    // The title is the caption of the last entry whose name matches the alias ignoring case; it
    // stays empty when none matches.
    for (const auto& e : m_report.dictionary().dataSets())
        if (e.name.compare(alias, Qt::CaseInsensitive) == 0)
            title = e.caption;
    // Replaces the whole template, page setup included, so earlier edits are discarded.
    m_template = TReportTemplate::automaticTable(*ds, alias, title);
    markChanged();
    rebuildTree();
    return true;
}

void TReportDesigner::showProperties()
{
    // A form layout warns when asked for a row it does not have.
    while (m_formLayout->count() > 0) {
        QLayoutItem* item = m_formLayout->takeAt(0);
        // Deleting the widget also removes its connections, so old editors stop writing into the
        // template.
        delete item->widget();
        delete item;
    }
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    // The target is captured by reference, so each spin change writes straight into m_template.
    auto bind = [this](QDoubleSpinBox* box, double& target) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, &target](double v) {
            target = v;
            markChanged();
        });
    };
    // The page item stores -1 as its band index.
    if (item->data(0, Qt::UserRole).toInt() < 0) {
        TReportPageSetup& p = m_template.page;
        const std::pair<const char*, double*> fields[] = {
            {"Ширина, 0,1 мм", &p.width},       {"Высота, 0,1 мм", &p.height},
            {"Поле слева", &p.leftMargin},      {"Поле сверху", &p.topMargin},
            {"Поле справа", &p.rightMargin},    {"Поле снизу", &p.bottomMargin}};
        for (const auto& [caption, target] : fields) {
            auto* box = lengthBox(m_form, *target);
            bind(box, *target);
            m_formLayout->addRow(QString::fromUtf8(caption), box);
        }
        return;
    }
    int objectIndex = -1;
    TReportBand* band = currentBand(&objectIndex);
    if (!band)
        return;
    // An object index of -1 means the band item itself.
    if (objectIndex < 0) {
        auto* height = lengthBox(m_form, band->height);
        bind(height, band->height);
        m_formLayout->addRow(QStringLiteral("Высота"), height);
        if (band->kind == TReportBandKind::MasterData) {
            auto* combo = new QComboBox(m_form);
            // Editable, so an alias that dataSetNames does not list can still be typed.
            combo->setEditable(true);
            combo->addItems(TReportExpressionDialog::dataSetNames(m_report));
            combo->setCurrentText(band->dataSet);
            // band points into bands. Any change that moves bands also rebuilds the tree, and with
            // it this form and this connection.
            connect(combo, &QComboBox::currentTextChanged, this, [this, band](const QString& t) {
                band->dataSet = t;
                markChanged();
            });
            m_formLayout->addRow(QStringLiteral("Набор данных"), combo);
        }
        if (band->kind == TReportBandKind::GroupHeader) {
            auto* edit = new QLineEdit(band->condition, m_form);
            connect(edit, &QLineEdit::textChanged, this, [this, band](const QString& t) {
                band->condition = t;
                markChanged();
            });
            m_formLayout->addRow(QStringLiteral("Условие группы"), edit);
        }
        return;
    }
    TReportObject& o = band->objects[size_t(objectIndex)];
    auto rectBox = [&](const char* caption, int part) {
        // part selects x, y, width or height, and the same index chooses which setter a change
        // applies.
        const double values[] = {o.rect.x(), o.rect.y(), o.rect.width(), o.rect.height()};
        auto* box = lengthBox(m_form, values[part]);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, &o, part](double v) {
            QRectF r = o.rect;
            // moveLeft and moveTop keep the size, while setWidth and setHeight keep the top left
            // corner, so each box changes one value only.
            if (part == 0) r.moveLeft(v);
            if (part == 1) r.moveTop(v);
            if (part == 2) r.setWidth(v);
            if (part == 3) r.setHeight(v);
            o.rect = r;
            markChanged();
        });
        m_formLayout->addRow(QString::fromUtf8(caption), box);
    };
    rectBox("Слева", 0);
    rectBox("Сверху", 1);
    rectBox("Ширина", 2);
    rectBox("Высота", 3);
    // Lines and pictures have only geometry to edit.
    if (o.kind != TReportObjectKind::Text)
        return;
    auto* text = new QPlainTextEdit(o.text, m_form);
    text->setMaximumHeight(80);
    connect(text, &QPlainTextEdit::textChanged, this, [this, text, &o, item] {
        o.text = text->toPlainText();
        // The caption is updated in place rather than by rebuildTree, which would move the
        // selection to the page while typing.
        item->setText(0, objectCaption(o));
        markChanged();
    });
    m_formLayout->addRow(QStringLiteral("Текст"), text);
    auto* expr = new QPushButton(QStringLiteral("Вставить выражение..."), m_form);
    connect(expr, &QPushButton::clicked, this, [this, text] {
        TReportExpressionDialog dialog(m_report, QString(), this);
        if (dialog.exec() == QDialog::Accepted && !dialog.expression().isEmpty())
            text->insertPlainText(QLatin1Char('[') + dialog.expression() + QLatin1Char(']'));
    });
    m_formLayout->addRow(QString(), expr);
    auto* font = new QFontComboBox(m_form);
    font->setCurrentFont(QFont(o.font.family));
    connect(font, &QFontComboBox::currentFontChanged, this, [this, &o](const QFont& f) {
        o.font.family = f.family();
        markChanged();
    });
    m_formLayout->addRow(QStringLiteral("Шрифт"), font);
    // Font size in points, 0 to 200 with one decimal.
    auto* size = lengthBox(m_form, o.font.size, 200);
    bind(size, o.font.size);
    m_formLayout->addRow(QStringLiteral("Размер"), size);
    // No box is offered for underline, so the form leaves the template's value as it is.
    const std::pair<const char*, bool*> flags[] = {{"Жирный", &o.font.bold},
                                                   {"Курсив", &o.font.italic},
                                                   {"Рамка", &o.frame},
                                                   {"Перенос слов", &o.wordWrap}};
    for (const auto& [caption, target] : flags) {
        auto* box = new QCheckBox(m_form);
        box->setChecked(*target);
        connect(box, &QCheckBox::toggled, this, [this, target = target](bool on) {
            *target = on;
            markChanged();
        });
        m_formLayout->addRow(QString::fromUtf8(caption), box);
    }
    auto* align = new QComboBox(m_form);
    align->addItems({QStringLiteral("Слева"), QStringLiteral("По центру"), QStringLiteral("Справа")});
    // AlignRight is tested first, then AlignHCenter; anything else, for example AlignJustify,
    // shows as left.
    align->setCurrentIndex(o.alignment & Qt::AlignRight ? 2 : (o.alignment & Qt::AlignHCenter ? 1 : 0));
    connect(align, &QComboBox::currentIndexChanged, this, [this, &o](int i) {
        const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        // Only the horizontal part changes. For example, the default AlignLeft | AlignVCenter with
        // the centre entry chosen becomes AlignHCenter | AlignVCenter.
        o.alignment = h[i] | (o.alignment & Qt::AlignVertical_Mask);
        markChanged();
    });
    m_formLayout->addRow(QStringLiteral("Выравнивание"), align);
}

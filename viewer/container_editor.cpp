/*
 * Builds the visualizer dialog in code: a source combo with a tune button, a caption edit, four
 * radio buttons in one button group, and a command panel. The accessors read and write these
 * widgets. The buttons' ids 0 to 3 are what GetKind and SetKind treat as kind values. The document
 * window fills the combo through addMetaSource, assigns OnTuneSource, and reads back the caption,
 * the kind and the selected source.
 */
#include "viewer/container_editor.h"

#include "foundation/ui/com_panel.h"
#include "meta/meta_source.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmContainerEditor::TfrmContainerEditor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Визуализатор"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Источник"), this));
    auto* sourceRow = new QHBoxLayout;
    cbxMetaSource = new QComboBox(this);
    cbxMetaSource->setEditable(false);
    sourceRow->addWidget(cbxMetaSource, 1);
    btnTuneSource = new QToolButton(this);
    btnTuneSource->setText(QStringLiteral("..."));
    sourceRow->addWidget(btnTuneSource);
    layout->addLayout(sourceRow);
    layout->addWidget(new QLabel(QStringLiteral("Подпись"), this));
    edtCaption = new QLineEdit(this);
    layout->addWidget(edtCaption);

    auto* box = new QGroupBox(QStringLiteral("Тип визуализатора"), this);
    auto* boxLayout = new QVBoxLayout(box);
    rgrType = new QButtonGroup(this);
    const char* const items[] = {"Таблица", "График", "Куб", "Отчёт"};
    // Each button's id is its position in items, so checkedId and button(kind) map straight
    // between a radio button and a kind value.
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(items[i]), box);
        rgrType->addButton(radio, i);
        boxLayout->addWidget(radio);
    }
    // The first item starts checked, so GetKind already has a checked button before SetKind is
    // called.
    rgrType->button(0)->setChecked(true);
    layout->addWidget(box);
    comPanel = new TQnComPanel(this);
    layout->addWidget(comPanel);

    connect(btnTuneSource, &QToolButton::clicked, this, [this] { btnTuneSourceClick(); });
    // Never smaller than its rows need: squeezed, the type buttons overlap
    // and cut the tops of their letters («Отчёт» read as «Отчет»).
    setFixedSize(QSize(264, 263).expandedTo(sizeHint()));
}

QString TfrmContainerEditor::GetCaption() const
{
    return edtCaption->text();
}

void TfrmContainerEditor::SetCaption(const QString& caption)
{
    edtCaption->setText(caption);
}

TQnExtContainerKind TfrmContainerEditor::GetKind() const
{
    const int index = rgrType->checkedId();
    // An id from ekChart through ekReport is cast back to the kind. Any other id, including -1
    // when no button is checked, yields ekGrid.
    return index >= ekChart && index <= ekReport ? TQnExtContainerKind(index) : ekGrid;
}

void TfrmContainerEditor::SetKind(int kind)
{
    // Out-of-range kinds are skipped because button() returns null for an id the group does not
    // hold.
    if (kind >= ekGrid && kind <= ekReport)
        rgrType->button(kind)->setChecked(true);
}

void TfrmContainerEditor::addMetaSource(const QString& caption, TQnMetaSource* source)
{
    // The source travels as a QObject pointer in the item's data so that selectedMetaSource can
    // cast it back.
    cbxMetaSource->addItem(caption, QVariant::fromValue(static_cast<QObject*>(source)));
}

TQnMetaSource* TfrmContainerEditor::selectedMetaSource() const
{
    // Null when the combo is empty, because currentData is then invalid, or when the stored object
    // is not a TQnMetaSource.
    return qobject_cast<TQnMetaSource*>(cbxMetaSource->currentData().value<QObject*>());
}

void TfrmContainerEditor::btnTuneSourceClick()
{
    // Does nothing without a handler or without a current item. The handler receives the item's
    // text, not the source object.
    if (OnTuneSource && cbxMetaSource->currentIndex() >= 0)
        OnTuneSource(this, cbxMetaSource->currentText());
}

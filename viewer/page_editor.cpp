/*
 * Builds the page-properties dialog in code as a fixed-size window. It stacks a caption edit, a
 * visibility box checked by default, and a column-count spin box limited to 1..10 that starts at
 * 2. A command panel sits at the bottom.
 */
#include "viewer/page_editor.h"

#include "foundation/ui/com_panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmPageEditor::TfrmPageEditor(QWidget* parent) : QDialog(parent)
{
    setFixedSize(264, 187);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Подпись"), this));
    edtPageCaption = new QLineEdit(this);
    layout->addWidget(edtPageCaption);
    cbxVisible = new QCheckBox(QStringLiteral("Видимость"), this);
    cbxVisible->setChecked(true);
    layout->addWidget(cbxVisible);
    auto* columns = new QHBoxLayout;
    columns->addWidget(new QLabel(QStringLiteral("Количество столбцов"), this));
    edtColCount = new QSpinBox(this);
    edtColCount->setRange(1, 10);
    edtColCount->setValue(2);
    columns->addWidget(edtColCount);
    layout->addLayout(columns);
    // The stretch takes up the spare height, which keeps the command panel at the bottom of the
    // fixed-size dialog.
    layout->addStretch();
    comPanel = new TQnComPanel(this);
    layout->addWidget(comPanel);
}

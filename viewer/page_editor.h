#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TQnComPanel;

// The dialog of a layout page's caption, visibility and column count; the
// document window fills it, shows it and reads it.
class TfrmPageEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPageEditor(QWidget* parent = nullptr);

    QLineEdit* edtPageCaption;
    QCheckBox* cbxVisible;
    QSpinBox* edtColCount;
    TQnComPanel* comPanel;
};

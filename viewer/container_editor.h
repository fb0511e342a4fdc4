#pragma once
#include "viewer/ext_container.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QToolButton;
class TQnComPanel;
class TQnMetaSource;

// The dialog of a visualizer: its meta source, caption and kind.
class TfrmContainerEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmContainerEditor(QWidget* parent = nullptr);

    QString GetCaption() const;
    void SetCaption(const QString& caption);
    // Items 1 to 3 give their index; any other gives the grid.
    TQnExtContainerKind GetKind() const;
    // Kinds 0 to 3 select their item; other values change nothing.
    void SetKind(int kind);

    // The meta sources offered, each with its object.
    void addMetaSource(const QString& caption, TQnMetaSource* source);
    TQnMetaSource* selectedMetaSource() const;

    // Opens the selected source's editor (assigned by the document window).
    std::function<void(QObject* sender, const QString& sourceName)> OnTuneSource;
    void btnTuneSourceClick();

    QComboBox* cbxMetaSource;
    QToolButton* btnTuneSource;
    QLineEdit* edtCaption;
    QButtonGroup* rgrType;
    TQnComPanel* comPanel;
};

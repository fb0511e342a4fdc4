#pragma once
#include <QFileDialog>
#include <QPointer>

class QLineEdit;

// Qt's own file dialog that takes a typed name holding a double quote as one
// name: Qt reads quotes as the marks around several names ("a" "b") and
// would look for the pieces instead. A name so typed is resolved here, in the
// dialog's folder and with its default suffix, as Qt resolves any other.
class TQnTypedNameFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;

    // The name chosen by typing a name with a quote; empty when Qt's own
    // selection holds the choice.
    const QString& typedChoice() const { return m_typedChoice; }
    // What the user chose: the typed name, or Qt's selection.
    QStringList chosenFiles() const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The path a typed name holding a quote stands for; empty for any other text.
    QString quotedNamePath() const;
    // The accept button as the typed name allows it.
    void updateAcceptButton();

    QPointer<QLineEdit> m_edit;
    QString m_typedChoice;
};

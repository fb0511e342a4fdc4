#pragma once
#include <QDialog>
#include "platform/text/date_time.h"

class QPlainTextEdit;
class QTableWidget;
class TQnComPanel;

// The document's settings as the properties dialog shows them.
struct TDocumentPropertyValues
{
    QString author;
    QString copyright;
    double version = 0;
    QString generator;
    TDateTime dateModify = 0;
    TDateTime timeModify = 0;
    QString description;
};

// The properties dialog ("Свойства"): a name/value grid of the settings in
// which only the author and the copyright can be changed, and the
// description memo. The caller fills it, runs it and on OK reads back author,
// copyright and description.
class TfrmProperty : public QDialog
{
    Q_OBJECT
public:
    // The rows of the grid, in order.
    enum TRow { rowAuthor, rowCopyright, rowVersion, rowGenerator, rowDate, rowTime, kRowCount };

    explicit TfrmProperty(QWidget* owner = nullptr);

    void setValues(const TDocumentPropertyValues& values);
    QString author() const;
    QString copyright() const;
    QString description() const;
    // The text of a value cell as shown.
    QString valueText(TRow row) const;
    // True for the rows whose value the user may change.
    static bool rowEditable(int row) { return row == rowAuthor || row == rowCopyright; }

    QTableWidget* grdProperties() const { return m_grid; }
    QPlainTextEdit* mmDescription() const { return m_memo; }
    TQnComPanel* comPanel() const { return m_panel; }

    // A cell still being edited is written into the grid before the dialog closes.
    void done(int result) override;

private:
    QTableWidget* m_grid;
    QPlainTextEdit* m_memo;
    TQnComPanel* m_panel;
};

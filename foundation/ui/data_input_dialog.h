#pragma once
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QObject>
#include <QStringList>
#include "foundation/input_kind.h"
#include "foundation/qn_types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TQnComboEdit;
class TQnComPanel;
class TQnDataInputDlg;

// One row of the data input form: a caption and the input control of its kind.
class TQnInputCell : public QFrame
{
    Q_OBJECT
public:
    TQnInputCell(TQnDataInputDlg* dialog, QWidget* parent, int row);

    QString getCaption() const;
    void setCaption(const QString& caption);
    QString getValue() const;
    void setValue(const QString& value);

    int kind() const { return m_kind; }
    void setKind(int kind);
    void applySpec(const TInputKindSpec& spec);  // list items, mask, bounds, window fields

    QString windowCode() const { return m_windowCode; }
    QString keyField() const { return m_keyField; }
    QString displayField() const { return m_displayField; }
    QString displayValue() const { return m_displayValue; }
    void setDisplayValue(const QString& value);

    // The control shown for the row's kind (the one that takes the focus).
    QWidget* control() const;
    QLineEdit* stringEdit() const { return m_string; }
    TQnComboEdit* dateEdit() const { return m_date; }
    QLineEdit* floatEdit() const { return m_float; }
    QCheckBox* checkBox() const { return m_check; }
    TQnComboEdit* windowEdit() const { return m_window; }
    QLineEdit* maskEdit() const { return m_mask; }
    QComboBox* listBox() const { return m_list; }
    QSpinBox* counter() const { return m_counter; }

    // Opens the pick window of a window row.
    void callWindow();

private:
    TQnDataInputDlg* m_dialog;
    QLabel* m_label;
    QLineEdit* m_string;
    TQnComboEdit* m_date;
    QLineEdit* m_float;
    QCheckBox* m_check;
    TQnComboEdit* m_window;
    QLineEdit* m_mask;
    QComboBox* m_list;
    QSpinBox* m_counter;
    int m_kind = ikString;
    QString m_value;  // the key value of a window row
    QString m_windowCode;
    QString m_keyField;
    QString m_displayField;
    QString m_displayValue;
};

// The rows of the data input dialog, one per caption, in order.
class TQnInputCells
{
public:
    explicit TQnInputCells(TQnDataInputDlg* dialog) : m_dialog(dialog) {}
    ~TQnInputCells();

    TQnInputCell* addCell(const QString& caption, const QString& value, const QString& kind);
    void clear();
    TQnInputCell* getCell(int index) const;  // throws EListError out of range
    int count() const { return int(m_cells.size()); }
    QString caption(int index) const;

private:
    TQnDataInputDlg* m_dialog;
    QList<TQnInputCell*> m_cells;
};

// An input form built at run time from typed rows. It remembers the last
// entries per row caption for as long as it lives.
class TQnDataInputDlg : public QObject
{
    Q_OBJECT
public:
    explicit TQnDataInputDlg(QObject* owner = nullptr);
    ~TQnDataInputDlg() override;

    QDialog* form() const { return m_form; }
    TQnComPanel* panel() const { return m_panel; }
    QWidget* cellArea() const { return m_area; }
    TQnInputCells& cells() { return m_cells; }

    void setOnCallWindow(TCallWindowEvent handler) { m_onCallWindow = std::move(handler); }
    const TCallWindowEvent& onCallWindow() const { return m_onCallWindow; }

    void focusFirstCell();
    // Shows the form modally; true on OK.
    bool execute();

    // The memory of the last run: captions, values, window codes and display values.
    const QStringList& rememberedCaptions() const { return m_memCaptions; }
    const QStringList& rememberedValues() const { return m_memValues; }
    const QStringList& rememberedWindowCodes() const { return m_memWindowCodes; }
    const QStringList& rememberedDisplayValues() const { return m_memDisplayValues; }
    // Copies every row into the memory (done when the form closes).
    void remember();

private:
    friend class TQnInputCells;
    void fitForm();

    QDialog* m_form;
    QWidget* m_area;
    TQnComPanel* m_panel;
    TQnInputCells m_cells;
    QStringList m_memCaptions;
    QStringList m_memValues;
    QStringList m_memWindowCodes;
    QStringList m_memDisplayValues;
    TCallWindowEvent m_onCallWindow;
};

#pragma once
#include "visualizers/grid_color.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class TDataSet;
class TQnComPanel;

// "Настройка цветов": the rules of a grid and two column options, edited on a
// working copy (GridColor()); the caller copies it back on OK.
class TfrmGridColor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGridColor(QWidget* parent = nullptr);

    TGridColor& GridColor() { return m_colors; }
    // The fields of the grid's data set: the visible ones fill the two field
    // combos; rule lines show their fields' display labels.
    void SetFields(TDataSet* dataSet);
    // What showing the dialog does: a default rule when there is none, the
    // lists filled, the first rule shown. Raises the data set's field error
    // for a rule whose field is not in it.
    void Initialize();

    // The rule page's commands.
    void addRule();
    void deleteRule();       // asks "Удалить запись"
    void deleteAllRules();   // asks "Удалить все?"
    void moveUp();
    void moveDown();
    void exportScheme();
    void importScheme();
    void chooseCommonBackground();

    // Controls, for tests and for the caller's look.
    QListWidget* ruleList() const { return m_list; }
    QComboBox* fieldCombo() const { return m_field; }
    QComboBox* signCombo() const { return m_sign; }
    QLineEdit* valueEdit() const { return m_value; }
    QCheckBox* wholeRowBox() const { return m_wholeRow; }
    QComboBox* fontColourBox() const { return m_font; }
    QComboBox* backgroundColourBox() const { return m_background; }
    QLabel* samplePanel() const { return m_sample; }
    QLineEdit* fixedColsEdit() const { return m_fixedCols; }
    QComboBox* focusColumnCombo() const { return m_focusColumn; }
    QTabWidget* pages() const { return m_pages; }
    QWidget* conditionGroup() const { return m_condition; }
    QAction* action(const QString& caption) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int currentRule() const;
    void fillList(int select);
    void showRule();
    void storeRule();
    void setColourBox(QComboBox* box, qint32 code);
    qint32 colourOf(QComboBox* box) const;
    void pickColour(QComboBox* box);
    QString labelOf(const QString& fieldName) const;

    TGridColor m_colors;
    TDataSet* m_dataSet = nullptr;
    bool m_showing = false;
    bool m_initialized = false;
    QTabWidget* m_pages;
    QListWidget* m_list;
    QWidget* m_condition;   // the selected rule's controls
    QComboBox* m_field;
    QComboBox* m_sign;
    QLineEdit* m_value;
    QCheckBox* m_wholeRow;
    QComboBox* m_font;
    QComboBox* m_background;
    QLabel* m_sample;
    QLineEdit* m_fixedCols;
    QComboBox* m_focusColumn;
    TQnComPanel* m_panel;
    QList<QAction*> m_actions;
};

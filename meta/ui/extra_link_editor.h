#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>
#include "meta/extra_link.h"

class QLineEdit;
class QTableWidget;
class QTabWidget;
class TQnComPanel;
class TQnDataInputDlg;

// One row of the editor's parameter grids, as the user sees it.
struct TQnExtraLinkRow
{
    QString name, type, from, to, sign, value, switchText;
};

// What the editor decides, without a window.
namespace ExtraLinkEditing {
// TYPE as its word, SIGN as its symbol.
std::vector<TQnExtraLinkRow> rowsOf(const TQnExtraParameters& parameters);
// Rebuilds the parameters from the rows in order; an unknown TYPE or SIGN
// keeps the previous row's (FILTER and "=" for the first).
void storeRows(const std::vector<TQnExtraLinkRow>& rows, TQnExtraParameters& parameters);
// "Name=Value" of the filter rows, then of the external rows.
QStringList parameterChoices(const std::vector<TQnExtraLinkRow>& filter,
                             const std::vector<TQnExtraLinkRow>& external);

// Grid columns, in order.
enum Column { colName, colType, colFrom, colTo, colSign, colValue, colSwitch, colCount };
// The drop-down of TYPE (its words) and SIGN (its symbols); empty elsewhere.
QStringList dropDownChoices(int column);
// What the choice button of FROM (the link's variable names) and SWITCH
// (the switch words as "WORD=hint") offers; empty for columns without one.
QStringList buttonChoices(int column, const QStringList& variables);
} // namespace ExtraLinkEditing

// The editor of an extra link ("Параметры фильтрации"): the filter
// parameters, the external parameters (read-only) and the caption template.
// OK writes the filter parameters and the caption template back.
class TfrmExtraLinkEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExtraLinkEdit(TQnExtraLink& link, QWidget* parent = nullptr);

    QTableWidget* grid() const { return m_grid; }
    QTableWidget* externalGrid() const { return m_external; }
    QLineEdit* captionEdit() const { return m_caption; }
    QLineEdit* resultEdit() const { return m_result; }
    QTabWidget* pages() const { return m_pages; }

    // The grid actions.
    void addParameter();
    void deleteParameter();
    void clearParameters();
    void moveParameter(int delta);
    // Asks to store first ("Осторожно, данные придется сохранить. Проджолжить?").
    void fillValues();
    void showCaption();
    void prepareExternal();
    void showFilter();
    // The choice button of a FROM or SWITCH cell: on OK the cell takes the
    // chosen name. False when cancelled or the column has no choices.
    bool chooseForCell(int row, int column);
    // Writes the grid and the caption template into the link.
    void store();
    // Fills the grids and the caption edit from the link.
    void reload();

private:
    std::vector<TQnExtraLinkRow> gridRows(const QTableWidget* grid) const;
    void fillGrid(QTableWidget* grid, const std::vector<TQnExtraLinkRow>& rows);

    TQnExtraLink& m_link;
    QTabWidget* m_pages;
    QTableWidget* m_grid;
    QTableWidget* m_external;
    QLineEdit* m_caption;
    QLineEdit* m_result;
    TQnComPanel* m_panel;
};

// Installs the editor as the links' EditComponent.
void InstallExtraLinkEditor();

// Shows the rows in the data input dialog (one input row each, the first
// focused); on OK every row takes the value entered. False on Cancel.
bool AskInDataInputDialog(TQnDataInputDlg& dialog, std::vector<TQnInputRow>& rows);
// Makes one data input dialog of the program, remembering the last entries,
// the input form of every link that has none of its own.
void InstallExtraLinkInputForm();

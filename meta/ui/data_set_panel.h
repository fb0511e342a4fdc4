#pragma once
#include "foundation/ui/container.h"

class DataSetModel;
class QTableView;
class TDataSet;
class TDataSource;

// A container showing a data set in a read-only table: the view's current
// row and the data set's cursor move together. Offers the grid's find, find
// again, go to start and go to end as procedures for command lines.
class TQnDataSetPanel : public TQnContainer
{
    Q_OBJECT
public:
    explicit TQnDataSetPanel(QWidget* owner = nullptr);
    ~TQnDataSetPanel() override;

    void setDataSet(TDataSet* dataSet);
    TDataSet* dataSet() const;
    TDataSource* dataSource() const { return m_source; }
    QTableView* view() const { return m_view; }
    DataSetModel* model() const { return m_model; }

    // The grid's command lines with their procedures (find, find again, start, end).
    void addGridNavigation();
    void runFind(QObject* sender = nullptr);
    void runFindAgain(QObject* sender = nullptr);
    void runHome(QObject* sender = nullptr);
    void runEnd(QObject* sender = nullptr);
    // Finds text (ignoring case) in any cell from the row after the current
    // one on; moves there. False when nothing is found.
    bool findNext(const QString& text);
    // The view follows the cursor again (after the rows were rebuilt).
    void syncView();

private:
    TDataSource* m_source;
    QTableView* m_view;
    DataSetModel* m_model;
    QString m_searchText;
};

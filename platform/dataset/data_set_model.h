#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <vector>
#include "platform/dataset/data_source.h"

class TField;

// A table model over a data source: one column per visible field (all fields
// with setShowHiddenFields), one row per record in the data set's current
// order and filter. Rows are handed to views in pages (canFetchMore /
// fetchMore), so a view over a million rows opens at once; values are read
// from the rows without moving the cursor. Editing goes through the cursor
// (move, edit, set text, post).
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(TDataSource* source, QObject* parent = nullptr);
    ~DataSetModel() override;

    TDataSource* dataSource() const { return m_source; }
    void setDataSource(TDataSource* source);
    void setShowHiddenFields(bool on);
    void setPageSize(int rows) { m_pageSize = rows > 0 ? rows : 1; }
    // The field of a column (nullptr out of range).
    TField* fieldAt(int column) const;
    int columnOf(const TField* field) const;
    // The data set's view row that a model row shows, -1 for the record being
    // inserted (it shows the edit buffer): rows below it show the data set's
    // rows one up.
    int recordRow(int row) const;
    // Roles beyond the standard ones.
    enum Roles { FieldValueRole = Qt::UserRole + 1, IsNullRole };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The row of the data set's current record (-1 without one).
    int currentRow() const;
    // Moves the data set's cursor to a row.
    void setCurrentRow(int row);

signals:
    void currentRowChanged(int row);

private:
    void reset();
    void refreshRows();
    void onDataChanged(TField* field);
    void rebuildColumns();
    int totalRows() const;
    // The view row of the record being inserted, -1 when none; rows after it
    // show the data set's rows one up.
    int insertRow() const;

    QPointer<TDataSource> m_source;
    std::vector<QPointer<TField>> m_columns;
    bool m_showHidden = false;
    int m_pageSize = 256;
    int m_fetched = 0;
    int m_knownTotal = 0;
    std::vector<QMetaObject::Connection> m_connections;
};

#pragma once
#include <QDialog>
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>
#include "foundation/qn_types.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class TDataSet;
class TDataSource;
class TField;
class TMemTable;
class TQnComPanel;
class TQnDBComboEdit;
class TQnMetaSource;

// One input of the filter form: the field's name above its edit.
class TQnFilterCell : public QFrame
{
    Q_OBJECT
public:
    explicit TQnFilterCell(QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }
    TQnDBComboEdit* edit() const { return m_edit; }

private:
    QLabel* m_label;
    TQnDBComboEdit* m_edit;
};

// Filters an opened meta source by example: a one-record table with the
// source's fields, one labelled input per visible filterable field in the
// modal form "Фильтрация", and the filled values turned into a filter (the
// source's user filter for tables, the text between the user-filter markers
// for queries).
class TQnMetaFilter : public QObject
{
    Q_OBJECT
public:
    explicit TQnMetaFilter(QObject* owner = nullptr);
    ~TQnMetaFilter() override;

    TQnMetaSource* MetaSource() const;
    void SetMetaSource(TQnMetaSource* source);
    void SetOnCallModal(TCallWindowEvent fn) { m_onCallModal = std::move(fn); }
    // Shows a table for choosing a lookup value; true on OK (its current
    // record is the choice).
    void SetOnShowLookup(std::function<bool(TDataSet*)> fn) { m_onShowLookup = std::move(fn); }

    // Builds the record and the form and remembers the source's filter.
    void Prepare();
    // Shows the form; true when OK filtered the source.
    bool Execute();
    // Filters by the current value of one field of the source's data set.
    bool FilterByField(TField* field);
    // Empties the record and gives the source its unfiltered state back.
    void ClearFilter();
    QString BuildFilterText() const;
    void ApplyToSQL();
    void RemoveFromSQL();

    TMemTable* Record() const { return m_record; }
    TDataSource* RecordSource() const { return m_recordSource; }
    QDialog* Form() const { return m_form; }
    TQnComPanel* ButtonPanel() const { return m_panel; }
    const std::vector<TQnFilterCell*>& Cells() const { return m_cells; }
    TQnFilterCell* CellFor(const QString& fieldName) const;
    // Every field of the record null (the form's "Очистить").
    void ClearRecord();

    void ChooseLookupForFilter(TQnDBComboEdit* edit);
    void CallPickWindow(TQnDBComboEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildRecord();
    void BuildForm();
    void AddCell(TField* field);
    QString queryText() const;
    void setQueryText(const QString& text);

    QPointer<TQnMetaSource> m_source;
    TMemTable* m_record;
    TDataSource* m_recordSource;
    QPointer<QDialog> m_form;
    TQnComPanel* m_panel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_cellsLayout = nullptr;
    std::vector<TQnFilterCell*> m_cells;
    QString m_savedFilter;
    bool m_savedFiltered = false;
    TCallWindowEvent m_onCallModal;
    std::function<bool(TDataSet*)> m_onShowLookup;
};

#pragma once
#include <QDialog>
#include <functional>
#include "foundation/qn_types.h"
#include "meta/meta_source.h"

class QPlainTextEdit;
class TQnContainer;
class TQnDBComboEdit;

// The grid the data-set and lookup windows show over a data source: a
// container whose commands the window replaces. The visualizers install the
// data grid; without a factory the windows show a plain table.
using TMetaWindowGridFactory = std::function<TQnContainer*(QWidget* parent, TDataSource* source)>;
void SetMetaWindowGridFactory(TMetaWindowGridFactory factory);

// Makes TQnMetaSource's windows these forms (called once by the program).
void InstallMetaSourceWindows();

// A modal window of a meta source over one data set: the data window
// ("Esc | Закрыть" ends it with OK), the lookup window ("Выбор из
// справочника": "Return | Выбрать" OK, "Esc | Отмена" Cancel), or the SQL
// window (the query text read-only; Esc closes it). Centred, 90 % of the
// screen's width and 80 % of its height.
class TQnMetaSourceWindow : public QDialog
{
    Q_OBJECT
public:
    TQnMetaSourceWindow(TQnMetaSource& source, TQnMetaSource::TWindowKind kind, TDataSet* dataSet,
                        QWidget* parent = nullptr);
    ~TQnMetaSourceWindow() override;

    // The grid of the data and lookup windows (nullptr in the SQL window).
    QWidget* grid() const { return m_grid; }
    TQnContainer* container() const { return m_container; }
    QPlainTextEdit* memo() const { return m_memo; }

private:
    void addCommand(const QString& line, int result);

    TDataSource* m_source = nullptr;   // child
    QWidget* m_grid = nullptr;
    TQnContainer* m_container = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

// Shows the window modally while the source remembers it; true on OK.
bool ShowMetaSourceWindow(TQnMetaSource& source, TQnMetaSource::TWindowKind kind, TDataSet* dataSet);

// The record dialog's handlers of a lookup field's combo edit: the drop list
// filled by the source (acts only on a combo box), and the choice in the
// lookup window of the edit's field. Failures reach the combo edit, which shows them.
TFillDropListEvent MetaSourceDropListHandler(TQnMetaSource* source);
std::function<void()> MetaSourceLookupChooser(TQnMetaSource* source, TQnDBComboEdit* edit);

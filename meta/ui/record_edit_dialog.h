#pragma once
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <utility>
#include "foundation/notify_event.h"
#include "foundation/qn_types.h"
#include "meta/meta_source.h"
#include "meta/record_edit_plan.h"

class QTabWidget;
class TQnComPanel;
class TQnDBCell;
class TQnDBComboEdit;
class TQnDBEditDlg;
class TQnDBTabSheet;
class TQnFieldBinding;

// What the record dialog asks of the grid it was called from: keep its
// column layout and selected column across a refresh.
class TQnRecordDialogGrid
{
public:
    virtual ~TQnRecordDialogGrid() = default;
    virtual void StoreColumns() = 0;
    virtual void RestoreColumns() = 0;
    virtual void Refresh() = 0;
};

// The window of the record dialog: OK and closing go through the dialog's
// close check.
class TQnDBEditWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TQnDBEditWindow(TQnDBEditDlg* owner);
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TQnDBEditDlg* m_owner;
};

// Adds, copies, edits and deletes one record of a meta source in a dialog
// built from the source's field descriptions: one cell per field with a
// line, lines on pages, editors chosen by the switches, defaults for new
// records, values and questions on OK, and the source's scripts around each
// operation.
class TQnDBEditDlg : public QObject
{
    Q_OBJECT
public:
    enum TMode { mdNone = 0, mdAdd = 1, mdAddMaket = 2, mdEdit = 3 };

    explicit TQnDBEditDlg(QObject* owner = nullptr);
    ~TQnDBEditDlg() override;

    TQnDBEditWindow* EditDlg() const { return m_window; }
    TQnMetaSource* MetaSource() const { return m_source; }
    void SetMetaSource(TQnMetaSource* source) { m_source = source; }
    TQnComPanel* ButtonPanel() const { return m_panel; }
    QTabWidget* PageControl() const { return m_pages; }
    const QString& ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString& v) { m_valueChecked = v; }
    const QString& ValueUnChecked() const { return m_valueUnChecked; }
    void SetValueUnChecked(const QString& v) { m_valueUnChecked = v; }
    bool FastChoose() const { return m_fastChoose; }
    void SetFastChoose(bool on) { m_fastChoose = on; }
    TMode Mode() const { return m_mode; }

    void SetOnCallModal(TCallWindowEvent fn) { m_onCallModal = std::move(fn); }
    void SetOnCallMenu(TCallWindowEvent fn) { m_onCallMenu = std::move(fn); }
    void SetOnCloseDialog(::TNotifyEvent fn) { m_onCloseDialog = std::move(fn); }
    void SetOnShowDialog(::TNotifyEvent fn) { m_onShowDialog = std::move(fn); }
    void SetOnDeleteRecord(::TNotifyEvent fn) { m_onDeleteRecord = std::move(fn); }
    void SetOnReplaceVariables(TReplaceTextEvent fn) { m_onReplaceVariables = std::move(fn); }
    // The choose action and fast-choice list of reference (COMPLEX) editors.
    void SetOnChooseLookupValue(std::function<void(TQnDBComboEdit*)> fn) { m_onChooseLookup = std::move(fn); }
    void SetOnFillDropList(TFillDropListEvent fn) { m_onFillDropList = std::move(fn); }

    // Builds the dialog for the source; problems are shown and leave it empty.
    void Prepare();
    const TRecordEditPlan& Plan() const { return m_plan; }
    // The cell and editor of a data field (nullptr when none).
    TQnDBCell* Cell(const QString& dataField) const;
    QWidget* Editor(const QString& dataField) const;
    TQnDBTabSheet* Page(int index) const;
    int PageCount() const { return int(m_sheets.size()); }

    // The operations; true when the record was saved (or deleted). Raise
    // "Не указан источник" without an edit data set.
    bool Add(TQnRecordDialogGrid* grid = nullptr);
    bool AddMaket(TQnRecordDialogGrid* grid = nullptr);
    bool Edit(TQnRecordDialogGrid* grid = nullptr);
    bool Delete(TQnRecordDialogGrid* grid = nullptr);

    // The choose action of pick-window editors.
    void CallModalWindow(TQnDBComboEdit* editor);
    // Act on the first field with FILENAME, CALLMENU, CALLEMAIL or CALLSITE.
    void OpenFile();
    void CallMenu();
    void CallEmail();
    void CallSite();

    // Steps of building and showing (the window's show event runs TuneWindow).
    void TuneWindow();
    void SetFieldValues();
    // The close check: false keeps the window open (ok: OK was pressed).
    bool CloseQuery(bool ok);
    // OK steps.
    void FillValuesAfterOk();
    void WritePositionFields();
    bool SetFieldValuesOnPost();

    // The macro replacement for the source's scripts: [FIELD] by the value.
    QString ReplaceScriptText(const QString& text) const;

private:
    void clearBuild();
    void buildCells();
    QWidget* makeEditor(TQnDBCell* cell, const TQnMetaField& field, TField* dsField);
    void cellChanged(TQnDBCell* cell);
    bool runScript(TQnMetaScriptKind kind);
    bool execute(TMode mode);
    void goAfterInsert(bool addMaket, bool queryTable);
    // Inserts a record (filled from sample when given), runs the dialog on it
    // and, when it was kept, rereads the source and finds the new record.
    bool insertRecord(TQnRecordDialogGrid* grid, bool queryTable, const QVariantList* sample);
    QString replaceVariables(const QString& text) const;
    void focusEditor(QWidget* editor);
    // The label and editor through which the user fills in field: its own,
    // or, for a key with none, the lookup of its table's; no editor when
    // the window has neither.
    std::pair<QString, QWidget*> fillingEditor(TField* field) const;
    void nextPage(int step);
    void requireEditDataSet() const;
    bool isEditing() const;
    void copyChosenFile(const TQnMetaField& meta, TField* field, QString& lastTarget);

    TQnDBEditWindow* m_window;
    QPointer<TQnMetaSource> m_source;
    TQnComPanel* m_panel;
    QTabWidget* m_pages;
    TRecordEditPlan m_plan;
    std::vector<TQnDBCell*> m_cells;
    std::vector<TQnDBTabSheet*> m_sheets;
    std::vector<TQnFieldBinding*> m_bindings;
    QString m_changedField;
    QString m_changedText;
    TMode m_mode = mdNone;
    QString m_valueChecked = QStringLiteral("Да");
    QString m_valueUnChecked = QStringLiteral("Нет");
    QStringList m_positionFields;
    // The fields of a record added by sample that took the sample's values.
    QStringList m_sampledFields;
    QVariantList m_positionValues;
    bool m_inChangeScript = false;
    bool m_fastChoose = false;
    bool m_prepared = false;
    TCallWindowEvent m_onCallModal;
    TCallWindowEvent m_onCallMenu;
    ::TNotifyEvent m_onCloseDialog;
    ::TNotifyEvent m_onShowDialog;
    ::TNotifyEvent m_onDeleteRecord;
    TReplaceTextEvent m_onReplaceVariables;
    std::function<void(TQnDBComboEdit*)> m_onChooseLookup;
    TFillDropListEvent m_onFillDropList;
};

#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include "data/cds_database.h"
#include "data/cds_table_structure.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QToolBar;
class TQnComPanel;
class TQnCoolDBGrid;

// What the fill button needs of a meta-source list, which lives in a layer
// above this one; the program installs it.
struct TQnFieldSourceAccess
{
    // The captions of the list's sources, in order.
    std::function<QStringList(QObject* list)> captions;
    // The data set of the source with that caption, prepared when it has none
    // yet; nullptr when there is none.
    std::function<TDataSet*(QObject* list, const QString& caption)> dataSet;
};

// "Редактор таблицы": a virtual table's name, its packet size on disk and
// its fields in a grid. OK renames the table and rebuilds it with the grid's
// fields, carrying the records over (ApplyStructure); a failure is shown and
// keeps the form open with the table as it was. Packet settings reach the
// table at once, also when the form is then cancelled.
class TfrmFieldsEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFieldsEditor(QWidget* parent = nullptr);
    ~TfrmFieldsEditor() override;

    // Shows the table's name in the database when the database is another one.
    void SetDatabase(TQnCDSDatabase* database);
    // Loads the form when the table is another one.
    void SetTable(TMemTable* table);
    void setMetaSourceList(QObject* list) { m_metaSourceList = list; }

    void LoadTable();
    // The OK step; raises with the message to show.
    void ApplyStructure();

    // The grid rows as the model's field rows (a row being edited is posted first).
    QList<TQnFieldRow> fieldRows() const;

    // Tool bar.
    void addField();
    void editField();
    void deleteField();
    void moveFieldUp();
    void moveFieldDown();
    // The fields of a meta source's data set replace the grid's rows; those
    // named like a field of the table keep its values.
    void fillFromMetaSource();
    void packetPartClicked();

    QTabWidget* pages() const { return m_pages; }
    QLineEdit* tableNameEdit() const { return m_tableName; }
    QCheckBox* packetPartBox() const { return m_packetPart; }
    QSpinBox* packetSizeEdit() const { return m_packetSize; }
    QToolBar* toolBar() const { return m_toolBar; }
    TQnCoolDBGrid* grid() const { return m_grid; }
    TQnComPanel* panel() const { return m_panel; }

    static void SetFieldSourceAccess(TQnFieldSourceAccess access);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void defineColumns();
    void fillRows(const QList<TQnFieldRow>& rows);

    QPointer<TMemTable> m_table;
    QPointer<TQnCDSDatabase> m_database;
    QPointer<QObject> m_metaSourceList;
    QTabWidget* m_pages;
    QLineEdit* m_tableName;
    QCheckBox* m_packetPart;
    QSpinBox* m_packetSize;
    QToolBar* m_toolBar;
    TQnCoolDBGrid* m_grid;
    TQnComPanel* m_panel;
    bool m_loading = false;
    bool m_shown = false;
};

// Installs this form as the structure editor of the virtual tables.
void InstallCDSTableEditor();

#pragma once
#include <QDialog>
#include "data/sql_dictionary.h"

class QAction;
class QMenu;
class QToolBar;
class TQnComPanel;
class TQnCoolDBGrid;

// The dictionary editor "Настройка словаря": the terms in an editable grid
// (name, group, value, remark) with commands to add, delete, move, fill in
// the default terms and exchange terms with the predefined-dictionaries file.
// It edits a dictionary of its own; OK and any close but Cancel store the grid.
class TfrmQnSQLDictionary : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQnSQLDictionary(QWidget* parent = nullptr);
    ~TfrmQnSQLDictionary() override;

    // The form's own dictionary: the edited one is copied in, the result read back.
    TQnSQLDictionary& dictionary() { return m_dictionary; }
    // Copies source in and shows its terms.
    void setDictionary(const TQnSQLDictionary& source);

    void LoadGrid();
    void FillGrid();
    void StoreGrid();

    // The commands (tool bar, popup menu, shortcuts).
    void addLine();
    void deleteLine();
    void deleteAll();
    void fillDefaults();
    void moveUp();
    void moveDown();
    void importFromReady();
    void exportToReady();
    void manageDictionaries();

    TQnCoolDBGrid* grid() const { return m_grid; }
    QToolBar* toolBar() const { return m_toolBar; }
    QMenu* popupMenu() const { return m_menu; }
    TQnComPanel* panel() const { return m_panel; }
    // The command of that caption; nullptr when none.
    QAction* command(const QString& caption) const;

    void done(int result) override;

private:
    bool readyFileExists() const;
    void readyFileMissing() const;

    TQnSQLDictionary m_dictionary;
    TQnCoolDBGrid* m_grid;
    QToolBar* m_toolBar;
    QMenu* m_menu;
    TQnComPanel* m_panel;
};

// Installs the dictionary editor and the section choice of import and export.
void InstallSqlDictionaryEditor();

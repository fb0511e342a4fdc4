#pragma once
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TMemTable;
class TQnComPanel;
class TQnDataSetPanel;
class TQnFilterStruct;
class TQnMetaCoordinator;

// The editor of one link ("Условие фильтрации"). Every change writes its
// member of the link and sets the controls again; closing, by OK or Cancel
// alike, reads all controls back into the link (the coordinator drops the
// link on Cancel, since it edits a copy).
class TfrmFilterEditor : public QDialog
{
    Q_OBJECT
public:
    // Raises "Координатор связей не инициализирован" / "Фильтр не инициализирован".
    TfrmFilterEditor(TQnMetaCoordinator* coordinator, TQnFilterStruct* link, QWidget* parent = nullptr);

    QComboBox* signCombo() const { return m_sign; }
    QComboBox* masterSourceCombo() const { return m_masterSource; }
    QComboBox* masterFieldCombo() const { return m_masterField; }
    QComboBox* sourceCombo() const { return m_source; }
    QComboBox* fieldCombo() const { return m_field; }
    QCheckBox* activeBox() const { return m_active; }
    QCheckBox* macroBox() const { return m_macro; }
    QLineEdit* macroNameEdit() const { return m_macroName; }
    QCheckBox* directBox() const { return m_direct; }
    QLineEdit* valueEdit() const { return m_value; }
    QCheckBox* nullBox() const { return m_checkNull; }
    QLineEdit* defaultEdit() const { return m_default; }
    QTabWidget* pages() const { return m_pages; }
    TQnComPanel* panel() const { return m_panel; }

    // "Просмотр фильтра": the link as one line, in its own window.
    void showExpression();
    // Reads every control back into the link.
    void readBack();

    void done(int result) override;

private:
    void loadLink();
    void updateControls();
    void changed();
    static void fillCombo(QComboBox* combo, const QStringList& items, const QString& current);

    TQnMetaCoordinator* m_coordinator;
    TQnFilterStruct* m_link;
    bool m_updating = false;
    QTabWidget* m_pages;
    QComboBox* m_sign;
    QComboBox* m_masterSource;
    QComboBox* m_masterField;
    QComboBox* m_source;
    QComboBox* m_field;
    QCheckBox* m_active;
    QPushButton* m_preview;
    QCheckBox* m_macro;
    QLineEdit* m_macroName;
    QCheckBox* m_direct;
    QLineEdit* m_value;
    QCheckBox* m_checkNull;
    QLineEdit* m_default;
    TQnComPanel* m_panel;
};

// The editor of all links of a coordinator ("Связи источников"), one row per
// link, with commands to add, edit, delete and reorder them, switch forced
// filtering and show a debug report. Works on the coordinator it is given
// (the caller's working copy).
class TfrmMetaCoordinatorEditor : public QDialog
{
    Q_OBJECT
public:
    // Raises "Координатор не инициализирован" without a coordinator.
    explicit TfrmMetaCoordinatorEditor(TQnMetaCoordinator* coordinator, QWidget* parent = nullptr);
    ~TfrmMetaCoordinatorEditor() override;

    TMemTable* rows() const { return m_rows.get(); }
    TQnDataSetPanel* grid() const { return m_grid; }
    TQnComPanel* panel() const { return m_panel; }

    // The commands.
    void addLink();
    void editLink();
    void deleteLink();
    void moveUp();
    void moveDown();
    void toggleForced();
    // Runs the links in debug mode; the report lines (shown unless quiet).
    QStringList debugReport(bool show = true);

    // The link of the current row (by ID), nullptr without one.
    TQnFilterStruct* currentLink() const;
    // Rows emptied and one appended per link in order; the first row current.
    void fillRows();
    // The enabled states of the move commands, for the current row.
    void updateMoveCommands();

private:
    void writeRow(const TQnFilterStruct& link);
    void findRow(int id);
    void moveCurrent(bool up);

    TQnMetaCoordinator* m_coordinator;
    std::unique_ptr<TMemTable> m_rows;
    TQnDataSetPanel* m_grid;
    TQnComPanel* m_panel;
};

// Installs both editors as the coordinators' link and links editors.
void InstallLinkEditors();

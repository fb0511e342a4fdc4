#pragma once
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDataSet;
class TMemTable;
class TQnComPanel;
class TQnDataSetPanel;
class TQnDBCharge;
class TQnMetaSource;
class TSqlDatabase;

// The destination of a transfer opened for looking at it: the table and,
// when the transfer made one, its own connection.
struct TQnChargeDestination
{
    std::unique_ptr<TSqlDatabase> ownDatabase;
    std::unique_ptr<TDataSet> table;
};
// Opens the destination table of a transfer (SQL table, or a cursor over a
// virtual table); an empty result for technologies without a table.
TQnChargeDestination OpenChargeDestination(TQnDBCharge& charge);

// The field map "Заполнить список" makes: every source field in order, paired
// with the destination field of the same name (ignoring case) or with nothing.
std::vector<std::pair<QString, QString>> FillAccordance(const QStringList& sourceFields,
                                                        const QStringList& destFields);

// The transfer editor ("Редактор передачи"). Every control writes straight
// into the transfer it edits (a copy made by TQnDBCharge::Edit); OK writes
// the field map back.
class TQnDBChargeEditorForm : public QDialog
{
    Q_OBJECT
public:
    // Raises "Не инициализировано свойство DBCharge" without a transfer.
    explicit TQnDBChargeEditorForm(TQnDBCharge* charge, QWidget* parent = nullptr);
    ~TQnDBChargeEditorForm() override;

    TQnDBCharge* charge() const { return m_charge; }
    QTabWidget* pages() const { return m_pages; }
    QComboBox* sourceCombo() const { return m_source; }
    QLineEdit* groupEdit() const { return m_group; }
    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* tableCombo() const { return m_table; }
    QCheckBox* autoClearBox() const { return m_autoClear; }
    QCheckBox* addBox() const { return m_add; }
    QComboBox* technologyCombo() const { return m_technology; }
    QComboBox* aliasCombo() const { return m_alias; }
    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* configureButton() const { return m_configure; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* destPreviewButton() const { return m_destPreview; }
    QPushButton* sqlBeforeButton() const { return m_sqlBefore; }
    QPushButton* sqlAfterButton() const { return m_sqlAfter; }
    QPushButton* sqlNextButton() const { return m_sqlNext; }
    TQnDataSetPanel* mappingGrid() const { return m_grid; }
    TMemTable* mapping() const { return m_mapping.get(); }
    TQnComPanel* panel() const { return m_panel; }

    // The mapping commands.
    void addPair();
    void editPair();
    void deletePair();
    void clearPairs();
    void fillPairs();
    // The buttons.
    void sameAsSource();
    void previewSource();
    void configureSource();
    void previewDestination();
    void testConnection();
    void configureConnection();
    void editSqlBefore();
    void editSqlAfter();
    void editSqlNext();
    // The control states for the transfer as it stands.
    void setControlStates();
    // The field map into the transfer (what OK does).
    void storeAccordance();

    // Who edits a pair and an SQL text (tests answer them); by default the
    // pair dialog and the SQL dialog.
    using PairEditor = std::function<bool(QString& source, QString& dest)>;
    using SqlEditor = std::function<bool(const QString& title, QString& text)>;
    void setPairEditor(PairEditor fn) { m_pairEditor = std::move(fn); }
    void setSqlEditor(SqlEditor fn) { m_sqlEditor = std::move(fn); }

private:
    void loadCharge();
    void technologyChanged(int index);
    void refillAliases();
    void refillTables();
    bool editSql(const QString& title, QStringList& lines);
    bool runPairDialog(QString& source, QString& dest);
    bool runSqlDialog(const QString& title, QString& text);
    void appendPair(const QString& source, const QString& dest);

    TQnDBCharge* m_charge;
    bool m_loading = false;
    std::unique_ptr<TMemTable> m_mapping;
    QTabWidget* m_pages;
    QComboBox* m_source;
    QPushButton* m_sourcePreview;
    QPushButton* m_sourceSetup;
    QLineEdit* m_group;
    QLineEdit* m_name;
    QPushButton* m_sameAsSource;
    QComboBox* m_table;
    QPushButton* m_destPreview;
    QCheckBox* m_autoClear;
    QCheckBox* m_add;
    QComboBox* m_technology;
    QComboBox* m_alias;
    QPushButton* m_configure;
    QLineEdit* m_path;
    QPushButton* m_test;
    QPushButton* m_sqlBefore;
    QPushButton* m_sqlAfter;
    QPushButton* m_sqlNext;
    TQnDataSetPanel* m_grid;
    TQnComPanel* m_panel;
    PairEditor m_pairEditor;
    SqlEditor m_sqlEditor;
};

// Installs the editor that TQnDBCharge::Edit opens.
void InstallTransferEditor();

#pragma once
#include <QObject>
#include <QString>

class QAction;
class TQnContainer;
class TQnDBCharge;
class TQnDesignerNode;
class TQnDesignerTree;
class TQnMetaSource;
class TQnSQLScript;
class TVeskViewForm;

// The designer commands of a document window: the tree commands on the
// selected node (add inside, add, add by sample, edit, delete, up, down,
// preview, on/off, run, sources from tables), the visualizer commands of the
// pages, and the window's other designer tools. Each calls the editor or list
// operation that owns the object, brings the tree into line, writes its log
// line, marks the document modified and selects the affected node.
class TQnDesignerCommands : public QObject
{
    Q_OBJECT
public:
    // Connects the window's actions to the commands.
    TQnDesignerCommands(TVeskViewForm& form, TQnDesignerTree& tree);

    void AddInner();
    void Add();
    void AddBySample();
    void Edit();
    void Delete();
    void Up();
    void Down();
    void Preview();
    void SetActive();
    void Execute();
    void CreateTableSources();

    // By object.
    void AddConnection(bool bySample);
    void EditConnection();
    void DeleteConnection();
    void AddDatabase();
    void AddTable(QObject* database);
    void EditDatabase();
    void EditTable();
    void DeleteDatabase();
    void DeleteTable();
    // A new source (with the settings of sample when given) through the editor loop.
    void AddSource(TQnMetaSource* sample);
    void EditSource();
    void DeleteSource();
    void AddLink();
    void AddCharge(const QString& group);
    void EditCharge();
    void DeleteCharge();
    void AddPascalScript();
    void AddSQLScript();
    void EditSQLScript();
    void EditEnvironment();
    void AddPage();
    void AddVisualizer();
    void EditVisualizer();
    void DeleteVisualizer();

    // The editor loop of a source: the caption goes back to `remembered`
    // before each run of the editor; an empty caption or one that another
    // source already has (letter case ignored) is refused with its message and
    // the editor opens again. True when the editor ended with OK on a good caption.
    bool RunSourceEditor(TQnMetaSource* source, const QString& remembered);
    // Raises "Скрипт имеет пустое имя" / "SQL скрипт с именем %s уже
    // существует" for the caption `edited` would take; `own` is the script
    // being edited (its own caption is no clash).
    void CheckSQLScriptName(const TQnSQLScript& edited, const TQnSQLScript* own) const;

private:
    QAction* action(const char* name) const;
    void connectAction(const char* name, void (TQnDesignerCommands::*command)());
    void done(TQnDesignerNode* select);
    void moveSelected(int step);
    TQnContainer* selectedContainer() const;
    void prepareSQLScript(TQnSQLScript* script);
    // The script's variables replaced by the environment's, with their current values.
    void giveVariables(TQnSQLScript* script);

    TVeskViewForm& m_form;
    TQnDesignerTree& m_tree;
};

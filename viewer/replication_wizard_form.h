#pragma once
#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;
class TQnCDSSession;
class TQnConnectionList;
class TQnCoolDBGrid;
class TVeskViewForm;

// What the replication wizard decided: copy the chosen tables of the source
// database into the destination, one transfer per map row.
struct TReplicationPlan
{
    QString name;
    QString sourceAlias;
    bool sourceVirtual = false;
    QString destAlias;
    bool destVirtual = false;
    QStringList tables;                     // chosen source tables, in order
    QList<QPair<QString, QString>> map;     // (source table, destination table) rows
};

// Adds the plan's table sources and transfers to the document window. A
// failure while building a transfer frees that transfer and is raised again;
// the sources and the transfers built before it stay.
void ApplyReplication(TVeskViewForm& form, const TReplicationPlan& plan);

// The state the wizard's buttons depend on.
struct TReplicationWizardInputs
{
    int step = 0;
    QString name;
    QString sourceAlias;
    QString destAlias;
    int availableTables = 0;
    bool availableSelected = false;
    int chosenTables = 0;
    bool chosenSelected = false;
    int mapRows = 0;
};

// Which of the wizard's buttons are enabled ("Отмена" always is).
struct TReplicationWizardButtons
{
    bool back = false;
    bool next = false;
    bool finish = false;
    bool addAll = false;     // ">>"
    bool add = false;        // ">"
    bool remove = false;     // "<"
    bool removeAll = false;  // "<<"
    bool operator==(const TReplicationWizardButtons&) const = default;
};
TReplicationWizardButtons replicationWizardButtons(const TReplicationWizardInputs& in);

// The tables "Заполнить" appends as rows mapping a table onto itself: the
// chosen tables, in order, that no row has as its source yet (exact
// comparison) and that the destination has (letter case ignored).
QStringList replicationFillTables(const QStringList& chosen, const QStringList& destTables,
                                  const QStringList& mappedSources);

// A table list of the wizard that takes dragged items only from its partner
// list; a drop runs the partner's move handler instead of copying anything.
class TReplicationTableList : public QListWidget
{
    Q_OBJECT
public:
    explicit TReplicationTableList(QWidget* parent = nullptr);
    void setPartner(QListWidget* partner) { m_partner = partner; }
    // Called when an item of the partner was dropped here.
    void setOnDropFromPartner(std::function<void()> handler) { m_onDrop = std::move(handler); }
    // A drop that came from source: runs the handler when that is the
    // partner; true when the drop was taken.
    bool dropFrom(const QObject* source);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool fromPartner(const QDropEvent* event) const;
    QPointer<QListWidget> m_partner;
    std::function<void()> m_onDrop;
};

// The replication wizard ("Мастер настройки репликации"): step 0 names the
// replication and chooses the source and destination databases (connection
// aliases or virtual databases), step 1 chooses the tables to copy, step 2
// maps each onto a destination table. OK ("Готово") leaves the result in plan().
class TfrmReplicationWizard : public QDialog
{
    Q_OBJECT
public:
    TfrmReplicationWizard(TQnConnectionList& connections, TQnCDSSession* session, QWidget* owner = nullptr);
    ~TfrmReplicationWizard() override;

    int step() const { return m_step; }
    TReplicationPlan plan() const;
    QStringList destinationTables() const { return m_destTables; }

    // The wizard's commands, as its buttons run them.
    void goNext();
    void goBack();
    void moveAllToChosen();
    void moveToChosen();
    void moveBack();
    void moveAllBack();
    void addMapRow();
    void deleteMapRow();
    void fillMap();
    void clearMap();

    QTabWidget* pcWizard() const { return m_pages; }
    QLineEdit* edtReplicationName() const { return m_edtName; }
    QComboBox* cbxDBSource() const { return m_cbxSource; }
    QComboBox* cbxDBDest() const { return m_cbxDest; }
    QCheckBox* chkVirtualDBSource() const { return m_chkSource; }
    QCheckBox* chkVirtualDBDest() const { return m_chkDest; }
    QListWidget* lstTables() const { return m_lstTables; }
    QListWidget* lstReplicationTables() const { return m_lstChosen; }
    TQnCoolDBGrid* grdTables() const { return m_grid; }
    QPushButton* btnBack() const { return m_btnBack; }
    QPushButton* btnNext() const { return m_btnNext; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    QPushButton* btnAddAll() const { return m_btnAddAll; }
    QPushButton* btnAdd() const { return m_btnAdd; }
    QPushButton* btnRemove() const { return m_btnRemove; }
    QPushButton* btnRemoveAll() const { return m_btnRemoveAll; }
    QToolBar* tbAccordance() const { return m_toolBar; }
    QMenu* pmAccordance() const { return m_popup; }

    // "Готово": a map row still being edited is posted first.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildStep0(QWidget* page);
    void buildStep1(QWidget* page);
    void buildStep2(QWidget* page);
    void prepare();
    void fillAliases(bool source);
    void sourceChanged();
    void listSourceTables();
    QStringList tablesOf(const QString& alias, bool isVirtual);
    void moveOne(QListWidget* from, QListWidget* to);
    void moveEvery(QListWidget* from, QListWidget* to);
    void postMapEdit();
    int mapRowCount() const;
    QStringList mapColumn(const char* field) const;
    void setStep(int step);
    void updateButtons();

    TQnConnectionList& m_connections;
    QPointer<TQnCDSSession> m_session;
    int m_step = 0;
    bool m_prepared = false;
    QString m_sourceAlias;
    QString m_destAlias;
    bool m_sourceVirtual = false;
    bool m_destVirtual = false;
    QStringList m_destTables;

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_edtName = nullptr;
    QComboBox* m_cbxSource = nullptr;
    QComboBox* m_cbxDest = nullptr;
    QCheckBox* m_chkSource = nullptr;
    QCheckBox* m_chkDest = nullptr;
    TReplicationTableList* m_lstTables = nullptr;
    TReplicationTableList* m_lstChosen = nullptr;
    TQnCoolDBGrid* m_grid = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_popup = nullptr;
    QPushButton* m_btnBack = nullptr;
    QPushButton* m_btnNext = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnAddAll = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnRemoveAll = nullptr;
};

#pragma once
#include <QDialog>
#include <QStringList>
#include "foundation/strings_list_logic.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class TQnComPanel;

// Choice of one item from a list of "name=hint" lines. Options: 1 choose,
// 2 add, 4 edit, 8 delete (1 after creation; editing callers set 15).
class TQnStringsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TQnStringsDialog(QWidget* parent = nullptr);

    int options() const { return m_options; }
    void setOptions(int options) { m_options = options; }
    // Shows each line's hint beside its name (a list whose hints describe
    // the names, as a pick list of type words does), the dialog widened to
    // show them whole.
    void setShowHints(bool on) { m_showHints = on; }

    // Shows the list (edited in place); true on OK with a selected item, whose
    // position is then in index. After OK every line is cut to its name.
    bool execute(int& index, QStringList& list, const QString& caption);

    QTreeWidget* tree() const { return m_tree; }
    QPlainTextEdit* hintMemo() const { return m_memo; }
    TQnComPanel* panel() const { return m_panel; }
    QAction* actionAdd() const { return m_add; }
    QAction* actionEdit() const { return m_edit; }
    QAction* actionDelete() const { return m_delete; }
    QAction* actionChoose() const { return m_choose; }
    int selectedRow() const;
    void selectRow(int row);

    // The menu commands (also reached through the popup menu).
    void addItem();
    void editItem();
    void deleteItem();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void showHint(int row);
    void updateCommands();

    // The dialog as wide as its names and hints need, within the screen.
    void fitHints();

    int m_options = TStringsListLogic::ooChoose;
    bool m_showHints = false;
    QStringList* m_list = nullptr;
    QTreeWidget* m_tree;
    QPlainTextEdit* m_memo;
    TQnComPanel* m_panel;
    QMenu* m_menu;
    QAction* m_add;
    QAction* m_edit;
    QAction* m_delete;
    QAction* m_choose;
};

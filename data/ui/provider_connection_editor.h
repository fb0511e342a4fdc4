#pragma once
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <functional>
#include "data/tavrel_params.h"

class QCheckBox;
class QLineEdit;
class QToolButton;
class TQnComPanel;
class TQnConnectionList;

// The ProgID list: it runs a search each time it is dropped down.
class TQnProgIdComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TQnProgIdComboBox(QWidget* parent = nullptr);
    // Runs before the list opens; false keeps it closed.
    void setBeforePopup(std::function<bool()> fn) { m_beforePopup = std::move(fn); }
    void showPopup() override;

private:
    std::function<bool()> m_beforePopup;
};

// "Подключение к провайдеру": the ProgID of a provider (found among the
// providers installed here), the remote computer and the remote flag. It
// edits the parameter string of a provider connection.
class TfrmProviderConnectionEditor : public QDialog
{
    Q_OBJECT
public:
    // list gives and keeps the search criteria (may be nullptr: the defaults).
    explicit TfrmProviderConnectionEditor(TQnConnectionList* list, QWidget* parent = nullptr);
    ~TfrmProviderConnectionEditor() override;

    // Fills the controls from a parameter string of exactly three items.
    void LoadParams(const QString& text);
    QString BuildParams() const;

    // Fills the ProgID list by the search criteria; false (reported) on failure.
    bool SearchProviders();
    // Opens the search criteria editor.
    void EditCriteria();

    // The editor on params; on OK params becomes the built string.
    static bool Execute(QString& params, TQnConnectionList* list, QWidget* parent = nullptr);

    TQnProgIdComboBox* progIdBox() const { return m_progId; }
    QLineEdit* computerEdit() const { return m_computer; }
    QCheckBox* remoteBox() const { return m_remote; }
    QToolButton* criteriaButton() const { return m_criteria; }
    TQnComPanel* panel() const { return m_panel; }

private:
    void updateComputerEdit();

    QPointer<TQnConnectionList> m_list;
    TQnProgIdComboBox* m_progId;
    QLineEdit* m_computer;
    QCheckBox* m_remote;
    QToolButton* m_criteria;
    TQnComPanel* m_panel;
};

#pragma once
#include <QDialog>

class QLineEdit;
class TQnComPanel;
class TQnConnectionList;

// "Критерий поиска библиотек провайдеров": the key, the value name and the
// text the provider search looks for, kept by the connection list.
class TfrmProviderRetrievalCriteriaEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProviderRetrievalCriteriaEditor(QWidget* parent = nullptr);

    void loadFrom(const TQnConnectionList& list);
    void saveTo(TQnConnectionList& list) const;
    // The editor on the list's criteria; OK writes them back.
    static bool Execute(TQnConnectionList& list, QWidget* parent = nullptr);

    QLineEdit* keyEdit() const { return m_key; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* valueEdit() const { return m_value; }
    TQnComPanel* panel() const { return m_panel; }

private:
    QLineEdit* m_key;
    QLineEdit* m_name;
    QLineEdit* m_value;
    TQnComPanel* m_panel;
};

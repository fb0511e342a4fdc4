#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TQnComboEdit;
class TQnComPanel;
#include "data/connection_list.h"

// "Подключение": one connection on a working descriptor of the form's own.
// Every edit goes into the working descriptor at once; OK refuses an empty
// alias and a new alias that the list already holds, showing why and
// staying open. The caller copies workingDescriptor() back on OK.
class TfrmConnectionEditor : public QDialog
{
    Q_OBJECT
public:
    // list gives the login and password of authorization type 1, the alias
    // registry and the duplicate check (may be nullptr: no check).
    explicit TfrmConnectionEditor(TQnConnectionList* list, QWidget* parent = nullptr);
    ~TfrmConnectionEditor() override;

    // A copy of descriptor becomes the working descriptor; loadedAlias is
    // empty for a new connection.
    void LoadDescriptor(const TQnConnectionDescriptor& descriptor, const QString& loadedAlias);
    TQnConnectionDescriptor& workingDescriptor() const { return *m_working; }
    const QString& loadedAlias() const { return m_loadedAlias; }

    // 0 BDE, 1 ADO, 2 TAVREL. BDE without the alias engine raises "BDE не установлен".
    void chooseKind(int index);
    // 0 the connection's own login, 1 the list's.
    void chooseAuthorization(int type);
    // The button of "Строка соединения": the connection-string dialog (ADO) or
    // the provider editor (TAVREL) on the text.
    void editParameters();
    // "Проверить".
    void testConnection();
    // The OK checks; false (shown) keeps the form open.
    bool checkClose();

    QComboBox* aliasBox() const { return m_alias; }
    QComboBox* kindBox() const { return m_kind; }
    QComboBox* authBox() const { return m_auth; }
    QLineEdit* loginEdit() const { return m_login; }
    QLineEdit* passwordEdit() const { return m_password; }
    TQnComboEdit* parametersEdit() const { return m_parameters; }
    QCheckBox* activeBox() const { return m_active; }
    QPushButton* testButton() const { return m_test; }
    TQnComPanel* panel() const { return m_panel; }

    void done(int result) override;

private:
    void showAuthorization();
    void fillAliases();
    void setAliasEditable(bool editable);

    QPointer<TQnConnectionList> m_list;
    std::unique_ptr<TQnConnectionDescriptor> m_working;
    QString m_loadedAlias;
    QComboBox* m_alias;
    QComboBox* m_kind;
    QComboBox* m_auth;
    QLineEdit* m_login;
    QLineEdit* m_password;
    TQnComboEdit* m_parameters;
    QCheckBox* m_active;
    QPushButton* m_test;
    TQnComPanel* m_panel;
    bool m_loading = false;
};

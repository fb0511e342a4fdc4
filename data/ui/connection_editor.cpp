/*
 * Edits one database connection through a working descriptor that belongs to the form. The
 * constructor wires each widget edit straight into that descriptor, LoadDescriptor swaps in a copy
 * of the caller's descriptor and fills the widgets, and done runs checkClose before accepting.
 * While code fills the alias box, the connection string or the active box itself, m_loading is
 * raised so their change handlers write nothing back. Kind 0 (BDE) picks the alias from a fixed
 * registry list; the other kinds type the alias freely and enable the connection string.
 */
#include "data/ui/connection_editor.h"

#include "data/connection_list.h"
#include "data/ui/provider_connection_editor.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/slot_guard.h"
#include "platform/db/sql_session.h"
#include "platform/ui/ui_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The combo index is the position in this list; index 0 is treated as BDE throughout, as in
// chooseKind and LoadDescriptor.
const QStringList kKinds = {kConnectionBDE, kConnectionADO, kConnectionTAVREL};

} // namespace

TfrmConnectionEditor::TfrmConnectionEditor(TQnConnectionList* list, QWidget* parent)
    : QDialog(parent), m_list(list), m_working(std::make_unique<TQnConnectionDescriptor>())
{
    setWindowTitle(QStringLiteral("Подключение"));
    m_alias = new QComboBox(this);
    m_kind = new QComboBox(this);
    m_kind->addItems(kKinds);
    m_auth = new QComboBox(this);
    m_auth->addItems({TQnConnectionDescriptor::authTypeText(0), TQnConnectionDescriptor::authTypeText(1)});
    m_login = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_parameters = new TQnComboEdit(this);
    m_parameters->setEditType(TEditType::etComplex);
    m_parameters->label()->hide();
    m_parameters->setEnabled(false);
    m_active = new QCheckBox(QStringLiteral("Активно"), this);
    m_test = new QPushButton(QStringLiteral("Проверить"), this);
    m_panel = new TQnComPanel(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Алиас"), m_alias);
    form->addRow(QStringLiteral("Тип подключения"), m_kind);
    form->addRow(QStringLiteral("Тип авторизации"), m_auth);
    form->addRow(QStringLiteral("Логин"), m_login);
    form->addRow(QStringLiteral("Пароль"), m_password);
    form->addRow(QStringLiteral("Строка соединения"), m_parameters);
    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(m_active);
    lastRow->addStretch(1);
    lastRow->addWidget(m_test);
    form->addRow(lastRow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->addLayout(form);
    body->addStretch(1);
    layout->addLayout(body, 1);
    layout->addWidget(m_panel);
    resize(420, 280);

    // Without BDE the alias box starts empty and stays so until a non-BDE kind makes it editable.
    if (m_list && m_list->BDEAvailable())
        fillAliases();

    connect(m_alias, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!m_loading)
            m_working->setAlias(text);
    });
    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        // chooseKind raises before changing anything when BDE is missing, so on a reported failure
        // only the combo, which the user already moved, needs resetting; signals are blocked while
        // it is reset.
        if (!guardedCall([this, index] { chooseKind(index); })) {
            // The kind stays what the connection has.
            const QSignalBlocker block(m_kind);
            // An unknown stored kind gives indexOf -1, which leaves the combo with no selection.
            m_kind->setCurrentIndex(int(kKinds.indexOf(m_working->kind())));
        }
    });
    connect(m_auth, &QComboBox::activated, this, [this](int index) { chooseAuthorization(index); });
    connect(m_login, &QLineEdit::textEdited, this, [this](const QString& text) { m_working->setLogin(text); });
    connect(m_password, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_working->setPassword(text); });
    // editParameters relies on this handler to copy its dialog's result into the descriptor.
    m_parameters->setOnChange([this] {
        if (!m_loading)
            m_working->setParameters(m_parameters->text());
    });
    m_parameters->setOnExecute([this] { editParameters(); });
    connect(m_active, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_working->setActive(on);
    });
    // A failed test is caught by guardedCall instead of leaving the slot.
    connect(m_test, &QPushButton::clicked, this, [this] { guardedCall([this] { testConnection(); }); });
}

TfrmConnectionEditor::~TfrmConnectionEditor() = default;

// Signals are blocked so clearing the box does not write an empty alias into the descriptor; the
// selection is lost, and callers pick it again.
void TfrmConnectionEditor::fillAliases()
{
    QStringList names;
    if (m_list)
        names = m_list->BDESession()->aliasNames();
    const QSignalBlocker block(m_alias);
    m_alias->clear();
    m_alias->addItems(names);
}

void TfrmConnectionEditor::setAliasEditable(bool editable)
{
    const QSignalBlocker block(m_alias);
    m_alias->setEditable(editable);
}

// m_loading stays raised for the whole body, so the widget updates below do not overwrite the
// fresh copy with intermediate widget values.
void TfrmConnectionEditor::LoadDescriptor(const TQnConnectionDescriptor& descriptor, const QString& loadedAlias)
{
    m_loading = true;
    // The new descriptor shares the source's BDE session; the BDE availability flag is set
    // explicitly after the copy.
    m_working = std::make_unique<TQnConnectionDescriptor>(descriptor.bdeSession());
    descriptor.CopyTo(*m_working);
    m_working->setBdeAvailable(descriptor.bdeAvailable());
    m_loadedAlias = loadedAlias;
    showAuthorization();
    m_active->setChecked(m_working->active());
    m_auth->setCurrentIndex(m_working->authorizationType() == 1 ? 1 : 0);
    m_parameters->setText(m_working->parameters());
    const int kind = int(kKinds.indexOf(m_working->kind()));
    m_kind->setCurrentIndex(kind);
    // kind <= 0 also covers an unrecognised kind (-1), which is then shown like BDE: a fixed alias
    // list and a disabled connection string.
    const bool bde = kind <= 0;
    m_parameters->setEnabled(!bde);
    if (bde) {
        if (m_list && m_list->BDEAvailable())
            fillAliases();
        setAliasEditable(false);
        // The stored alias stays visible even when the registry lacks it.
        int index = m_alias->findText(m_working->alias(), Qt::MatchFixedString);
        if (index < 0 && !m_working->alias().isEmpty()) {
            m_alias->addItem(m_working->alias());
            index = m_alias->count() - 1;
        }
        // Index stays -1, so there is no selection, only when the stored alias is empty and not in
        // the list.
        m_alias->setCurrentIndex(index);
        if (index >= 0)
            m_working->setAlias(m_alias->itemText(index));
    } else {
        setAliasEditable(true);
        m_alias->clear();
        m_alias->setEditText(m_working->alias());
    }
    m_loading = false;
}

// Type 1 shows the list's login and password in disabled fields without copying them into the
// descriptor; any other type edits the descriptor's own values. setText does not emit textEdited,
// so these fills are not written back.
void TfrmConnectionEditor::showAuthorization()
{
    const bool own = m_working->authorizationType() != 1;
    m_login->setEnabled(own);
    m_password->setEnabled(own);
    m_login->setText(own ? m_working->login() : (m_list ? m_list->Login() : QString()));
    m_password->setText(own ? m_working->password() : (m_list ? m_list->Password() : QString()));
}

// An out-of-range index is ignored.
void TfrmConnectionEditor::chooseKind(int index)
{
    if (index < 0 || index >= kKinds.size())
        return;
    if (index == 0 && (!m_list || !m_list->BDEAvailable()))
        throw EQnError(QStringLiteral("BDE не установлен"));
    m_kind->setCurrentIndex(index);
    if (index == 0) {
        m_parameters->setEnabled(false);
        m_loading = true;
        fillAliases();
        setAliasEditable(false);
        // Switching to BDE keeps the alias only if the registry has it (in any letter case);
        // otherwise the descriptor's alias becomes empty. The connection string is cleared either
        // way.
        const int found = m_alias->findText(m_working->alias(), Qt::MatchFixedString);
        m_alias->setCurrentIndex(found);
        m_working->setAlias(found >= 0 ? m_alias->itemText(found) : QString());
        m_working->setKind(kConnectionBDE);
        m_working->setParameters(QString());
        m_parameters->setText(QString());
        m_loading = false;
        return;
    }
    m_parameters->setEnabled(true);
    // The alias is read before clear(), which would empty currentText; whatever was selected or
    // typed carries over as the free-typed alias.
    const QString alias = m_alias->currentText();
    m_loading = true;
    setAliasEditable(true);
    m_alias->clear();
    m_alias->setEditText(alias);
    m_loading = false;
    m_working->setAlias(alias);
    m_working->setKind(kKinds.at(index));
    m_working->setParameters(m_parameters->text());
}

void TfrmConnectionEditor::chooseAuthorization(int type)
{
    // Any type other than 1 is normalised to 0 before the combo and the login fields are updated.
    m_working->setAuthorizationType(type == 1 ? 1 : 0);
    m_auth->setCurrentIndex(m_working->authorizationType());
    showAuthorization();
}

void TfrmConnectionEditor::editParameters()
{
    QString text = m_parameters->text();
    bool ok = false;
    // BDE and unknown kinds open nothing; ADO opens nothing when no connection-string editor is
    // installed.
    if (m_working->kind() == kConnectionADO) {
        if (const auto& dialog = TQnConnectionList::Editors().editConnectionString)
            ok = dialog(text);
    } else if (m_working->kind() == kConnectionTAVREL) {
        ok = TfrmProviderConnectionEditor::Execute(text, m_list, this);
    }
    if (ok)
        m_parameters->setText(text);   // the change handler copies it
}

void TfrmConnectionEditor::testConnection()
{
    // The list's login and password are always passed; without a list both are empty.
    m_working->TestConnection(m_list ? m_list->Login() : QString(), m_list ? m_list->Password() : QString());
}

bool TfrmConnectionEditor::checkClose()
{
    const QString alias = m_working->alias();
    // An alias made only of whitespace is refused as well.
    if (alias.trimmed().isEmpty()) {
        uiService().error(QStringLiteral("Поле алиас не заполнено"));
        return false;
    }
    // The connection's own alias in other letters is no duplicate of itself.
    if (m_list && alias.compare(m_loadedAlias, Qt::CaseInsensitive) != 0)
        return guardedCall([this, &alias] { m_list->CheckNewAlias(alias); });
    return true;
}

void TfrmConnectionEditor::done(int result)
{
    // Only OK runs the checks; any other result closes at once.
    if (result == mrOk && !checkClose())
        return;
    QDialog::done(result);
}

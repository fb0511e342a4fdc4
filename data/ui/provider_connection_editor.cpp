/*
 * Edits the parameter string of a provider connection. LoadParams reads the string through
 * LoadProviderParams into the ProgID, remote computer and remote flag controls, and BuildParams
 * joins the trimmed control values back through BuildProviderParams. Each time the ProgID list is
 * about to drop down, it calls SearchProviders, which refills it using the search criteria held by
 * the connection list; the "..." button edits those criteria. Execute loads the string, shows the
 * dialog modally and overwrites the caller's string only on mrOk.
 */
#include "data/ui/provider_connection_editor.h"
#include "data/connection_list.h"
#include "data/ui/provider_criteria_editor.h"
#include "foundation/ui/com_panel.h"
#include "platform/ui/ui_service.h"
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TQnProgIdComboBox::TQnProgIdComboBox(QWidget* parent) : QComboBox(parent)
{
    // The combo is editable so that a ProgID the search does not find can still be typed in, and
    // alphabetical insertion keeps typed entries in order with the found ones.
    setEditable(true);
    setInsertPolicy(QComboBox::InsertAlphabetically);
    setMaxVisibleItems(30);
}

void TQnProgIdComboBox::showPopup()
{
    // If the hook returns false, the list stays closed. The constructor sets the hook to
    // SearchProviders, so a failed search never opens an empty or stale list.
    if (m_beforePopup && !m_beforePopup())
        return;
    QComboBox::showPopup();
}

TfrmProviderConnectionEditor::TfrmProviderConnectionEditor(TQnConnectionList* list, QWidget* parent)
    : QDialog(parent), m_list(list), m_progId(new TQnProgIdComboBox(this)), m_computer(new QLineEdit(this)),
      m_remote(new QCheckBox(QStringLiteral("Удалённый"), this)), m_criteria(new QToolButton(this)),
      m_panel(new TQnComPanel(this))
{
    setWindowTitle(QStringLiteral("Подключение к провайдеру"));
    auto* grid = new QGridLayout(this);
    auto* progLabel = new QLabel(QStringLiteral("ProgID"), this);
    progLabel->setBuddy(m_progId);
    auto* computerLabel = new QLabel(QStringLiteral("Имя удалённого компьютера"), this);
    computerLabel->setBuddy(m_computer);
    m_criteria->setText(QStringLiteral("..."));
    m_criteria->setToolTip(QStringLiteral("Критерий поиска библиотек провайдеров"));
    grid->addWidget(progLabel, 0, 0, 1, 2);
    grid->addWidget(m_progId, 1, 0);
    grid->addWidget(m_criteria, 1, 1);
    grid->addWidget(computerLabel, 2, 0, 1, 2);
    grid->addWidget(m_computer, 3, 0, 1, 2);
    grid->addWidget(m_remote, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->addWidget(m_panel, 6, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    // The width is fixed at 420, and the height follows the layout's preferred height.
    resize(420, sizeHint().height());

    // Because the search runs on every drop-down, a change to the remote flag, the computer name
    // or the criteria takes effect the next time the list opens.
    m_progId->setBeforePopup([this] { return SearchProviders(); });
    connect(m_remote, &QCheckBox::toggled, this, [this] { updateComputerEdit(); });
    connect(m_criteria, &QToolButton::clicked, this, [this] { EditCriteria(); });
    // This call gives the computer edit the state that matches the box, which starts unchecked.
    updateComputerEdit();
}

TfrmProviderConnectionEditor::~TfrmProviderConnectionEditor() = default;

void TfrmProviderConnectionEditor::updateComputerEdit()
{
    const bool on = m_remote->isChecked();
    m_computer->setEnabled(on);
    // Besides being disabled, the edit gets the application's button colour as its background when
    // remote is off and the normal base colour when it is on.
    QPalette p = m_computer->palette();
    p.setColor(QPalette::Base, on ? QApplication::palette().color(QPalette::Base)
                                  : QApplication::palette().color(QPalette::Button));
    m_computer->setPalette(p);
}

void TfrmProviderConnectionEditor::LoadParams(const QString& text)
{
    TQnProviderParams params;
    // If LoadProviderParams rejects the string, the controls keep what they had.
    if (!LoadProviderParams(text, params))
        return;
    m_progId->setEditText(params.progId);
    m_computer->setText(params.serverName);
    m_remote->setChecked(params.remote);
    // setChecked emits toggled only when the state changes, so the refresh is called here for the
    // case where the flag keeps its value.
    updateComputerEdit();
}

QString TfrmProviderConnectionEditor::BuildParams() const
{
    return BuildProviderParams({m_progId->currentText().trimmed(), m_computer->text().trimmed(), m_remote->isChecked()});
}

bool TfrmProviderConnectionEditor::SearchProviders()
{
    // The typed text is saved because clear() also empties the edit text. It is put back after the
    // search, whether the search succeeds or fails.
    const QString typed = m_progId->currentText();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_progId->clear();
    QString failure;
    try {
        // Without a list, the search uses the key "ProgID", an empty name and the substring
        // "provider". The case-insensitive sort comes before removeDuplicates, which is
        // case-sensitive, so "Ab" and "AB" both stay.
        QStringList found = ::SearchProviders(
            m_remote->isChecked(), m_computer->text(), m_list ? m_list->FindRegKey() : QStringLiteral("ProgID"),
            m_list ? m_list->FindRegName() : QString(), m_list ? m_list->FindRegValue() : QStringLiteral("provider"));
        found.sort(Qt::CaseInsensitive);
        found.removeDuplicates();
        m_progId->addItems(found);
    } catch (const EQnError& e) {
        failure = e.message();
        // The focus leaves the list before the failure is reported.
        m_panel->btnOk()->setFocus();
    }
    // The cursor and the typed text are restored before the error is shown, so the message does
    // not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    m_progId->setEditText(typed);
    if (!failure.isEmpty())
        uiService().error(failure);
    // A false result also keeps the popup closed through the combo's hook.
    return failure.isEmpty();
}

void TfrmProviderConnectionEditor::EditCriteria()
{
    // Without a list there is nowhere to keep criteria, so the button does nothing.
    if (m_list)
        TfrmProviderRetrievalCriteriaEditor::Execute(*m_list, this);
}

bool TfrmProviderConnectionEditor::Execute(QString& params, TQnConnectionList* list, QWidget* parent)
{
    TfrmProviderConnectionEditor form(list, parent);
    form.LoadParams(params);
    // On any result other than mrOk, params is left untouched.
    if (form.exec() != mrOk)
        return false;
    params = form.BuildParams();
    return true;
}

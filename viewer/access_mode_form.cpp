/*
 * Builds the access-mode dialog: one radio button per caption, two masked password edits and the
 * common button panel. The chosen mode lives in m_mode, which the caller or a click sets and which
 * is shown checked when the dialog appears. Closing with OK keeps the dialog open until both edits
 * agree, and only then computes the digest.
 */
#include "viewer/access_mode_form.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/ui/com_panel.h"
#include "platform/ui/ui_service.h"
#include "viewer/access_mode.h"
#include "viewer/md5.h"

TfrmAccessMode::TfrmAccessMode(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Режим доступа"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    m_group = new QGroupBox(QStringLiteral("Защита"), this);
    auto* groupLayout = new QVBoxLayout(m_group);
    m_buttons = new QButtonGroup(this);
    const QStringList captions = accessModeCaptions();
    // Button ids follow caption order, so id i is mode value i, and idClicked stores it straight
    // into m_mode.
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], m_group);
        m_buttons->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) { m_mode = id; });
    layout->addWidget(m_group);

    const auto addEdit = [&](const QString& label) {
        auto* caption = new QLabel(label, this);
        auto* edit = new QLineEdit(this);
        edit->setEchoMode(QLineEdit::Password);
        caption->setBuddy(edit);
        layout->addWidget(caption);
        layout->addWidget(edit);
        return edit;
    };
    m_edtPassword = addEdit(QStringLiteral("Пароль"));
    m_edtPassword2 = addEdit(QStringLiteral("Подтверждение"));

    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);
    setMinimumWidth(265);
}

void TfrmAccessMode::showEvent(QShowEvent* event)
{
    // A mode with no button (outside 0..2) leaves every radio unchecked rather than failing.
    if (QAbstractButton* current = m_buttons->button(m_mode))
        current->setChecked(true);
    QDialog::showEvent(event);
}

void TfrmAccessMode::done(int result)
{
    if (result == mrOk) {
        if (m_edtPassword->text() != m_edtPassword2->text()) {
            uiService().showMessage(QStringLiteral("Не совпадает пароль и его подтверждение"));
            // Returning without calling QDialog::done keeps the dialog open for another try.
            return;
        }
        m_digest = MD5String(m_edtPassword->text());
    }
    QDialog::done(result);
}

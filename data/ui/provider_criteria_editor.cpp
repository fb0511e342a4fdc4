/*
 * Edits the three provider search criteria that a connection list keeps: the key, the value name
 * and the substring to look for. Execute copies them into the fields, shows the dialog modally and
 * writes the field texts back only on mrOk.
 */
#include "data/ui/provider_criteria_editor.h"
#include "data/connection_list.h"
#include "foundation/ui/com_panel.h"
#include "platform/ui/ui_service.h"
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmProviderRetrievalCriteriaEditor::TfrmProviderRetrievalCriteriaEditor(QWidget* parent)
    : QDialog(parent), m_key(new QLineEdit(this)), m_name(new QLineEdit(this)), m_value(new QLineEdit(this)),
      m_panel(new TQnComPanel(this))
{
    setWindowTitle(QStringLiteral("Критерий поиска библиотек провайдеров"));
    auto* layout = new QVBoxLayout(this);
    // Each caption sits above its field and is word-wrapped because the captions are long; the
    // buddy link ties the label to its field.
    auto add = [&](const QString& caption, QLineEdit* edit) {
        auto* label = new QLabel(caption, this);
        label->setWordWrap(true);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
    };
    add(QStringLiteral("Ключ в ветке класса, по которому вести поиск (для корневой ветки класса оставьте пустым)"), m_key);
    add(QStringLiteral("Параметр, по которому вести поиск (для параметра по умолчанию оставьте поле пустым)"), m_name);
    add(QStringLiteral("Подстрока для поиска в значении праметра"), m_value);
    layout->addStretch(1);
    layout->addWidget(m_panel);
    resize(460, sizeHint().height());
}

void TfrmProviderRetrievalCriteriaEditor::loadFrom(const TQnConnectionList& list)
{
    m_key->setText(list.FindRegKey());
    m_name->setText(list.FindRegName());
    m_value->setText(list.FindRegValue());
}

void TfrmProviderRetrievalCriteriaEditor::saveTo(TQnConnectionList& list) const
{
    list.setFindRegKey(m_key->text());
    list.setFindRegName(m_name->text());
    // The texts are stored exactly as typed, without trimming. An empty key or name stands for the
    // class root or the default parameter, as the captions say.
    list.setFindRegValue(m_value->text());
}

bool TfrmProviderRetrievalCriteriaEditor::Execute(TQnConnectionList& list, QWidget* parent)
{
    TfrmProviderRetrievalCriteriaEditor form(parent);
    form.loadFrom(list);
    // On any result other than mrOk, the list keeps its old criteria.
    if (form.exec() != mrOk)
        return false;
    form.saveTo(list);
    return true;
}

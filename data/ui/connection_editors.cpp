#include "data/ui/connection_editors.h"
#include "data/connection_list.h"
#include "foundation/ui/text_editor.h"
#include <QApplication>

namespace {

bool editText(QString& text, const QStringList& names, const QStringList& actionNames)
{
    TfrmTextEditor form(QApplication::activeWindow());
    for (int i = 0; i < names.size(); ++i)
        form.addVariable(QLatin1Char('[') + names.at(i) + QLatin1Char(']'), actionNames.value(i));
    return form.execute(text);
}

} // namespace

void InstallConnectionEditors()
{
    TQnConnectionEditors editors = TQnConnectionList::Editors();
    editors.editText = &editText;
    // A connection string is edited as text, one "name=value" item per line.
    editors.editConnectionString = [](QString& connectionString) {
        return editText(connectionString, {}, {});
    };
    TQnConnectionList::SetEditors(std::move(editors));
}

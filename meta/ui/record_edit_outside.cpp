// The record window's commands that hand a field's value to something
// outside it: a modal window of the document, a file, a menu, mail, a site.
#include "meta/ui/record_edit_dialog.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/desktop_open.h"
#include "meta/field_switch.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/ui_service.h"
#include <QFileInfo>
#include <QUrl>

namespace {
// The text is parsed as a URL and its scheme is lower-cased before the lookup, so the schemes
// given must be lower case. A value without a scheme gives an empty scheme, which matches none.
bool startsWithScheme(const QString& text, const QStringList& schemes)
{
    const QUrl url(text);
    return schemes.contains(url.scheme().toLower());
}
} // namespace

// Builds the pick-window request from the editor's field description and the edit data set, then
// writes back only the key the window returns.
void TQnDBEditDlg::CallModalWindow(TQnDBComboEdit* editor)
{
    if (!m_onCallModal) {
        uiService().showMessage(QStringLiteral("Не указано окно для вызова."));
        return;
    }
    TDataSet* edit = m_source->EditDataSet();
    const QString d = editor->dataField();
    const TQnMetaField* meta = m_source->Fields().FindByDataField(d);
    const QString alias = meta->GetTableAlias();
    const TQnMetaTableRelation* relation = m_source->Relations().FindByAlias(alias);
    m_source->Tables().FindByAlias(alias);
    // The key read and written is the relation's FromField in the edit data set. The shown field
    // only supplies the request's label and text.
    const QString keyField = relation->FromField;
    // The head of the WINDOW switch names the window. A non-empty tail replaces the relation's key
    // field in the request.
    const TDashPair window = SplitDashValue(meta->GetSwitchValue(QStringLiteral("WINDOW")), true);
    TAskWindowRec request;
    request.WindowCode = window.head;
    request.KeyField = window.tail.isEmpty() ? keyField : window.tail;
    request.KeyValue = edit->fieldByName(keyField)->asString();
    request.DataField = d;
    TField* dataField = edit->fieldByName(d);
    request.FieldLabel = dataField->displayLabel();
    request.FieldText = dataField->asString();
    // Chosen goes out as true. The answer's Chosen tells whether the user picked a value.
    request.Chosen = true;
    const TAskWindowRec answer = m_onCallModal(request);
    // Only a chosen answer puts the source into edit and stores the returned key. A cancelled
    // window leaves the record as it was.
    if (answer.Chosen) {
        m_source->EditSource()->edit();
        edit->fieldByName(keyField)->setAsString(answer.KeyValue);
    }
}

namespace {
// The value of the first field with the switch, from the source's data set.
bool firstSwitchValue(TQnMetaSource* source, const QString& keyword, QString& value)
{
    // The command does nothing unless the edit data set is open and the source has a data set. The
    // value itself is read from dataSet().
    if (!source || !source->EditDataSet() || !source->EditDataSet()->active() || !source->dataSet())
        return false;
    // The fields are scanned in the source's order and the first with the switch wins. A switch
    // field missing from the data set still counts as found, with an empty value, so the caller
    // shows its empty-value message.
    for (const auto& meta : source->Fields())
        if (meta->HasSwitch(keyword)) {
            TField* f = source->dataSet()->findField(meta->FieldName);
            value = f ? f->asString() : QString();
            return true;
        }
    return false;
}

void openUrl(const QUrl& url)
{
    // Only web pages and mail open from record values.
    const QString scheme = url.scheme().toLower();
    // Any other scheme, for example ftp, is logged and not opened.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")
        && !url.isLocalFile()) {
        uiLog(QStringLiteral("Адрес не открыт: ") + url.toString());
        return;
    }
    OpenUrlWithDesktop(url);
}
} // namespace

void TQnDBEditDlg::OpenFile()
{
    QString value;
    if (!firstSwitchValue(m_source, QStringLiteral("FILENAME"), value))
        return;
    if (value.isEmpty()) {
        uiService().showMessage(QStringLiteral("Не указан путь к файлу."));
        return;
    }
    // Only an existing regular file opens. A relative path resolves against the current directory
    // and is made absolute before it becomes a file URL.
    if (!QFileInfo(value).isFile()) {
        uiService().showMessage(QStringLiteral("Файл не найден: ") + value);
        return;
    }
    openUrl(QUrl::fromLocalFile(QFileInfo(value).absoluteFilePath()));
}

void TQnDBEditDlg::CallMenu()
{
    QString value;
    // With no menu handler set, nothing happens and no message is shown. The handler's answer is
    // not used.
    if (!firstSwitchValue(m_source, QStringLiteral("CALLMENU"), value) || !m_onCallMenu)
        return;
    TAskWindowRec request;
    request.WindowCode = value;
    m_onCallMenu(request);
}

void TQnDBEditDlg::CallEmail()
{
    QString value;
    if (!firstSwitchValue(m_source, QStringLiteral("CALLEMAIL"), value))
        return;
    if (value.isEmpty()) {
        uiService().showMessage(QStringLiteral("Не указан почтовый ящик."));
        return;
    }
    openUrl(QUrl(QStringLiteral("mailto:") + value));
}

void TQnDBEditDlg::CallSite()
{
    QString value;
    if (!firstSwitchValue(m_source, QStringLiteral("CALLSITE"), value))
        return;
    if (value.isEmpty()) {
        uiService().showMessage(QStringLiteral("Не указан сайт."));
        return;
    }
    // A bare address ("www.example.org") is a web page.
    const QUrl url = startsWithScheme(value, {QStringLiteral("http"), QStringLiteral("https")})
                         ? QUrl(value)
                         : QUrl(QStringLiteral("http://") + value);
    openUrl(url);
}

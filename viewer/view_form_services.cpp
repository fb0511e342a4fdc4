/*
 * Builds the window-free services behind the document window: the built-in variables offered as
 * host actions, their values, SQL macro replacement, alias-parameter substitution and the reading
 * of post-open command-line switches. SystemVariableValue dispatches on the exact variable name,
 * and PARAM re-parses the command line's "environment" switch on every request. ReplaceSQLMacros
 * first fills "[Caption.Field]" macros from the meta sources' current rows, then lets the
 * environment replace its own variables. ReplaceAliasParams treats connection-string lines item by
 * item so a substituted folder stays inside its own value.
 */
#include "viewer/view_form_services.h"

#include "data/environment.h"
#include "foundation/command_line.h"
#include "foundation/sql_text_utils.h"
#include "foundation/system_utils.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/db/connection_string.h"
#include "platform/text/date_time.h"
#include "platform/text/format.h"

#include <QDir>
#include <QFileInfo>

const QStringList& SystemVariableActionLines()
{
    // Built once on first call and returned by reference for the program's lifetime; each line's
    // "|"-separated columns are what the environment's AddExternalAction receives.
    static const QStringList lines = {
        QStringLiteral("Системная дата   | OUTVARIABLE SYS_DATE     | VALUE |  | Системная дата"),
        QStringLiteral("Системное время  | OUTVARIABLE SYS_TIME     | VALUE |  | Системное время"),
        QStringLiteral("Имя компьютера   | OUTVARIABLE COMPUTERNAME | VALUE |  | Имя компьютера"),
        QStringLiteral("Временная папка  | OUTVARIABLE TMPDIR       | VALUE |  | Путь к папке TMP Windows"),
        QStringLiteral("Имя файла        | OUTVARIABLE FILENAME     | VALUE |  | Имя открытого файла"),
        QStringLiteral("Путь к файлу     | OUTVARIABLE FILEPATH     | VALUE |  | Папки с открытым файлом"),
        QStringLiteral("Параметры        | OUTVARIABLE PARAM        | VALUE |  | Параметры (вместо VALUE укажите "
                       "имена параметров разделённых через \";\")"),
    };
    return lines;
}

QString ParamVariableValue(const QString& fieldNames, TQnCommandLine& commandLine)
{
    // A command line that fails to parse yields an empty result, the same as one without the
    // switch.
    if (!commandLine.Parse())
        return QString();
    const TParamList* given = commandLine.switches().GetParamList(QStringLiteral("environment"));
    if (!given)
        return QString();
    // One value per name, each at its name's place: a parameter the line
    // leaves out never shifts the ones after it onto the wrong outputs.
    QStringList values;
    // For fieldNames "A;;C" with A=1 and C=3 given, the loop yields three entries, the blank
    // middle one empty, joined as "1||3".
    for (const QString& name : fieldNames.split(QLatin1Char(';')))
        // An empty key would pick the switch's first plain value.
        values.append(name.trimmed().isEmpty() ? QString() : GetValueByKey(*given, name));
    return values.join(QLatin1Char('|'));
}

QString EnvironmentSwitchFault(const TQnCommandLine& commandLine)
{
    const TParamList* given = commandLine.switches().GetParamList(QStringLiteral("environment"));
    if (!given)
        return QString();
    // A line without "=" has eq of -1, so the search for "|" starts at its first character and the
    // reported name is empty.
    for (const QString& line : *given) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.indexOf(QLatin1Char('|'), eq + 1) >= 0)
            return QStringLiteral("Значение параметра %1 ключа /environment содержит знак \"|\", "
                                  "которым разделяются значения: %2")
                .arg(line.left(eq), line.mid(eq + 1));
    }
    return QString();
}

QString SystemVariableValue(const QString& name, const QString& fileName, const QString& fieldNames,
                            const QString& commandLine)
{
    TCommandLineSource source;
    source.line = commandLine;
    return SystemVariableValue(name, fileName, fieldNames, source);
}

QString SystemVariableValue(const QString& name, const QString& fileName, const QString& fieldNames,
                            const TCommandLineSource& commandLine)
{
    // Names are compared exactly and case-sensitively; an unknown name falls through to an empty
    // string.
    if (name == QLatin1String("COMPUTERNAME"))
        return GetComputerNameText();
    if (name == QLatin1String("SYS_DATE"))
        return DateToStr(Date());
    if (name == QLatin1String("SYS_TIME"))
        return TimeToStr(Time());
    if (name == QLatin1String("TMPDIR"))
        return QDir::tempPath() + QLatin1Char('/');
    if (name == QLatin1String("FILENAME"))
        return fileName;
    if (name == QLatin1String("FILEPATH"))
        return fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath() + QLatin1Char('/');
    if (name == QLatin1String("PARAM")) {
        // A fresh parser is built from the start source on each request, so PARAM never depends on
        // a parser that earlier steps may have consumed.
        TQnCommandLine parser(commandLine, nullptr);
        return ParamVariableValue(fieldNames, parser);
    }
    return QString();
}

QString ReplaceSQLMacros(const QString& text, const TQnMetaSourceList& sources, TQnEnvironment* environment)
{
    static const QString open = QStringLiteral("[");
    static const QString close = QStringLiteral("]");
    // Every macro name once, in order of first appearance.
    QStringList names;
    // Removing every occurrence of a found "[name]" from the scratch copy lets the next
    // TextBetween reach a new macro, so each name is collected once, in order of first appearance,
    // and is then replaced everywhere in a single pass.
    QString scratch = text;
    for (;;) {
        const QString name = TextBetween(scratch, open, close);
        if (name.isEmpty())
            break;
        names.append(name);
        scratch.remove(open + name + close, Qt::CaseSensitive);
    }

    QString result = text;
    for (const QString& name : names) {
        const int dot = name.indexOf(QLatin1Char('.'));
        // A bracketed name without "." is not a macro here and is left for the environment's own
        // replacement below.
        if (dot < 0)
            continue;
        const QString caption = name.left(dot).trimmed();
        const QString fieldName = name.mid(dot + 1).trimmed();
        TQnMetaSource* source = nullptr;
        // Captions are compared exactly, and the first source with a matching caption wins.
        for (int i = 0; i < sources.GetCount() && !source; ++i)
            if (sources.GetItem(i)->Caption() == caption)
                source = sources.GetItem(i);
        if (!source || !source->dataSet())
            continue;
        const TField* field = source->dataSet()->findField(fieldName);
        const QString macro = open + name + close;
        if (!field || field->isNull()) {
            // The quoted form is replaced first so that "'[Orders.Id]'" becomes NULL rather than
            // 'NULL'; the bare form is replaced afterwards.
            result.replace(QLatin1Char('\'') + macro + QLatin1Char('\''), QStringLiteral("NULL"), Qt::CaseInsensitive);
            result.replace(macro, QStringLiteral("NULL"), Qt::CaseInsensitive);
        } else {
            result.replace(macro, field->asString(), Qt::CaseInsensitive);
        }
    }
    // Environment variables are replaced after the field macros, so a field's value that contains
    // brackets goes through this step too.
    return environment ? environment->ReplaceVariables(result) : result;
}

namespace {

const QString kFilePathMacro = QStringLiteral("[FILEPATH]");

QString replacedAliasText(const QString& text, TQnEnvironment* environment, const QString& fileDir)
{
    QString result = environment ? environment->ReplaceVariables(text) : text;
    // Environment variables come first, then "[FILEPATH]" in any letter case becomes the
    // document's folder as fileDir gives it.
    result.replace(kFilePathMacro, fileDir, Qt::CaseInsensitive);
    return result;
}

// One line of a connection string: each item that names the folder is
// replaced on its own, its value unquoted first and quoted again after.
QString replacedConnectionLine(const QString& line, TQnEnvironment* environment, const QString& fileDir)
{
    // A line that does not name the folder gets plain text replacement and keeps its exact form,
    // without being split into items.
    if (!line.contains(kFilePathMacro, Qt::CaseInsensitive))
        return replacedAliasText(line, environment, fileDir);
    QStringList items = splitConnectionItems(line);
    for (QString& item : items) {
        const TConnectionString parsed = TConnectionString::parse(item);
        // Only an item that names the folder and parses to exactly one key=value pair is rebuilt;
        // any other item gets plain text replacement.
        if (!item.contains(kFilePathMacro, Qt::CaseInsensitive) || parsed.items().size() != 1) {
            item = replacedAliasText(item, environment, fileDir);
            continue;
        }
        const auto& [key, value] = parsed.items().first();
        // The value is quoted after substitution, so separators in the folder's name stay inside
        // this item's value.
        item = replacedAliasText(key, environment, fileDir) + QLatin1Char('=')
             + quotedConnectionValue(replacedAliasText(value, environment, fileDir));
    }
    return items.join(QLatin1Char(';'));
}

} // namespace

void ReplaceAliasParams(QStringList& params, TQnEnvironment* environment, const QString& fileDir,
                        bool connectionString)
{
    // Lines are replaced in place, keeping their count and order.
    for (QString& line : params)
        line = connectionString ? replacedConnectionLine(line, environment, fileDir)
                                : replacedAliasText(line, environment, fileDir);
}

TViewSwitches ReadViewSwitches(const TQnCommandLine& commandLine)
{
    TViewSwitches result;
    const TSwitchList& switches = commandLine.switches();
    // The first plain value of a switch; empty when it has none.
    auto plain = [&](const char* name, bool& given) {
        // The given flag records the switch's mere presence; for edit and save only that flag is
        // read and the value is discarded.
        const TParamList* params = switches.GetParamList(QString::fromLatin1(name));
        given = params != nullptr;
        // The empty key asks GetValueByKey for the switch's plain value, not a named one.
        return params ? GetValueByKey(*params, QString()) : QString();
    };
    result.clearDatabase = plain("cleardata", result.clearData);
    result.loadGroup = plain("loaddata", result.loadData);
    plain("edit", result.edit);
    plain("save", result.save);
    result.saveAsPath = plain("saveas", result.saveAs);
    return result;
}

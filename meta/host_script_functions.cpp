/*
 * Implements the functions a Pascal script can call to reach its document. Each takes the
 * interpreter, the argument list and the result slot. Each returns false when there are too few
 * arguments or a lookup gives nothing, and ends the run by throwing EQnError through refuse. All
 * of them work through the context of the run under way: the meta source and its edit data set,
 * the script component, the environment, and the map of queries opened by number. Database calls
 * pick their connection through scriptDatabase, according to the source's data technology. Control
 * and colour calls go through one static TQnScriptControlHost, which SetScriptControlHost fills.
 * hostScriptFunctions hands the whole table out.
 */
#include "meta/host_script_functions.h"
#include <QFileInfo>
#include <cmath>
#include "data/environment.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "meta/script_runner.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_write_watch.h"
#include "platform/text/date_time.h"
#include "platform/ui/ui_service.h"

namespace {

// A function-local static, so it exists on first use. SetScriptControlHost replaces all its
// callbacks at once, and each caller tests for an empty callback before calling it.
TQnScriptControlHost& controlHost()
{
    static TQnScriptControlHost host;
    return host;
}

// A refused call ends the run; the runner's one message about the failed run
// says why.
[[noreturn]] void refuse(const QString& message)
{
    throw EQnError(message);
}

// The context of the run under way, or nullptr outside a run; every caller tests it before
// reaching through it.
TQnScriptRunContext* context()
{
    return currentScriptRunContext();
}

// The edit data set of the run's source, open; nullptr after a refusal.
TDataSet* openEditDataSet()
{
    TQnScriptRunContext* ctx = context();
    TQnMetaSource* source = ctx ? ctx->metaSource.data() : nullptr;
    if (!source) {
        refuse(QStringLiteral("Не указан источник."));
        return nullptr;
    }
    TDataSet* ds = source->EditDataSet();
    if (!ds || !ds->active()) {
        refuse(QStringLiteral("Источник не открыт."));
        return nullptr;
    }
    return ds;
}

// Only dsEdit and dsInsert count as editing: Append refuses in them, Post requires them, and
// SetFieldValue uses them to decide whether to open and post the record itself.
bool isEditing(const TDataSet* ds)
{
    return ds->state() == TDataSetState::dsEdit || ds->state() == TDataSetState::dsInsert;
}

// Refuses when no run is active or its context names no component.
TQnMetaScript* scriptComponent()
{
    TQnScriptRunContext* ctx = context();
    TQnMetaScript* component = ctx ? ctx->scriptComponent.data() : nullptr;
    if (!component)
        refuse(QStringLiteral("Не найден компонент исполнения скриптов"));
    return component;
}

// The variable named by the first argument, looked up in the run's environment. Callers check that
// the argument list is not empty before this reads it. A missing environment or an unknown name
// ends the run instead of giving false.
TQnEnvVariable* findVariable(const TPasArguments& args)
{
    TQnScriptRunContext* ctx = context();
    TQnEnvironment* env = ctx ? ctx->environment.data() : nullptr;
    if (!env) {
        refuse(QStringLiteral("Не указан объект переменных окружения."));
        return nullptr;
    }
    const QString name = args.at(0).asString();
    TQnEnvVariable* v = env->Variables().FindVariable(name);
    if (!v)
        refuse(QStringLiteral("Переменная '") + name + QStringLiteral("' не найдена."));
    return v;
}

// The colour is rounded half away from zero, so 255.5 becomes 256. A missing callback and a
// callback that fails give the same "not found" message; the callback's error text is not shown.
bool fnSetControlColor(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.size() < 2)
        return false;
    const QString control = args[0].asString();
    QString error;
    if (!controlHost().setColor
        || !controlHost().setColor(control, int(std::llround(double(args[1].asNumber()))), error))
        refuse(QStringLiteral("Не найден элемент управления ") + control);
    return true;
}

// The error is preset to the missing-form message, and the callback may overwrite it with its own
// reason before refuse reports it. Any nonzero number in the third argument means visible.
bool fnSetControlVisibility(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.size() < 3)
        return false;
    const QString form = args[0].asString();
    const QString control = args[1].asString();
    QString error = QStringLiteral("Не найдена форма ") + form;
    if (!controlHost().setVisible || !controlHost().setVisible(form, control, args[2].asNumber() != 0, error))
        refuse(error);
    return true;
}

// A record already being edited or inserted is refused rather than posted implicitly, so a pending
// change is never committed by Append.
bool fnAppend(TPascalInterpreter&, TPasArguments&, TPasValue&)
{
    TDataSet* ds = openEditDataSet();
    if (!ds)
        return false;
    if (isEditing(ds))
        refuse(QStringLiteral("Источник в режиме dsEdit или dsInsert."));
    ds->append();
    return true;
}

// Writes only a record the script or a former SetFieldValue left in edit or insert; in any other
// state the call is refused.
bool fnPost(TPascalInterpreter&, TPasArguments&, TPasValue&)
{
    TDataSet* ds = openEditDataSet();
    if (!ds)
        return false;
    if (!isEditing(ds))
        refuse(QStringLiteral("Источник не находится в режиме dsEdit или dsInsert."));
    ds->post();
    return true;
}

// The field's value comes back as text whatever the field's type.
bool fnGetFieldValue(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    TDataSet* ds = openEditDataSet();
    if (!ds)
        return false;
    result.setString(ds->fieldByName(args[0].asString())->asString());
    return true;
}

// A number goes in by value (text fields take its "." form), a string as text.
void setField(TField* field, const TPasArgument& value)
{
    // A string goes in through setAsString on any field type, leaving the conversion to the field.
    if (!value.isNumber())
        field->setAsString(value.asString());
    else if (isStringType(field->dataType()) || isMemoType(field->dataType()))
        field->setAsString(pasNumberToText(value.asNumber()));
    else
        field->setValue(QVariant(double(value.asNumber())));
}

// When the record is already in edit or insert, only the value is set and posting is left to the
// script's Post. Otherwise the record is opened, set and posted in one step. If setting or posting
// throws, the edit is cancelled before the error goes on, so the data set is not left in edit
// state.
bool fnSetFieldValue(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.size() < 2)
        return false;
    TDataSet* ds = openEditDataSet();
    if (!ds)
        return false;
    TField* field = ds->fieldByName(args[0].asString());
    if (isEditing(ds)) {
        setField(field, args[1]);
        return true;
    }
    ds->edit();
    try {
        setField(field, args[1]);
        ds->post();
    } catch (...) {
        ds->cancel();
        throw;
    }
    return true;
}

// The user is first asked for the link's parameter values, and then the application variables are
// filled from them. A link name that matches none, ignoring case, ends the run.
bool fnActivateLink(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.empty())
        return false;
    TQnMetaScript* component = scriptComponent();
    if (!component)
        return false;
    const QString name = args[0].asString();
    TQnExtraLink* link = component->FindExtraLink(name);
    if (!link)
        refuse(QStringLiteral("Связь не найдена: ") + name);
    link->AskValues();
    link->FillAppVariables();
    return true;
}

// The alias a script passes to mean the source's own connection; CURRENT_CONNECTION returns this
// text.
const QString kCurrentConnection = QStringLiteral("SCRIPT_CURRENT_CONNECTION");

bool fnCURRENTCONNECTION(TPascalInterpreter&, TPasArguments&, TPasValue& result)
{
    result.setString(kCurrentConnection);
    return true;
}

// The database a statement of the script runs on: only the source's own
// connection or a connection the document holds in the source's session.
TSqlDatabase* scriptDatabase(const QString& aliasIn, bool& refused)
{
    // refused stays true on every path that gives no database, and becomes false only when one is
    // returned.
    refused = true;
    TQnMetaScript* component = scriptComponent();
    if (!component)
        return nullptr;
    TQnMetaSource* source = component->MetaSource();
    if (!source) {
        refuse(QStringLiteral("Не указан источник."));
        return nullptr;
    }
    const QString alias = aliasIn.trimmed();
    // For BDE, an empty alias or the CURRENT_CONNECTION token means the source's database name.
    // OnDBConnect, when set, is called with the name before the lookup, so it can register the
    // connection in the session. A name missing from the session is opened only when it equals the
    // source's own database name, ignoring case; any other alias must already be there.
    if (source->DataTechnology() == dtBDE) {
        const QString name = alias.isEmpty() || alias == kCurrentConnection ? source->DataBaseName() : alias;
        if (source->OnDBConnect())
            source->OnDBConnect()(source, name);
        TSqlSession* session = source->BDESession();
        TSqlDatabase* db = session ? session->findDatabase(name) : nullptr;
        if (!db && session && name.compare(source->DataBaseName(), Qt::CaseInsensitive) == 0)
            db = session->openDatabase(name);
        if (!db)
            refuse(QStringLiteral("Соединение '") + name + QStringLiteral("' не найдено в документе."));
        refused = !db;
        return db;
    }
    // For ADO the alias is ignored and the source's single connection is used. OnDBConnect is
    // called only when that connection is still missing.
    if (source->DataTechnology() == dtADO) {
        if (!source->ADOConnection() && source->OnDBConnect())
            source->OnDBConnect()(source, source->DataBaseName());
        TSqlDatabase* db = source->ADOConnection();
        if (!db)
            refuse(QStringLiteral("Соединение '") + source->DataBaseName()
                   + QStringLiteral("' не найдено в документе."));
        refused = !db;
        return db;
    }
    // Any other data technology ends the run.
    throw EQnError(QStringLiteral("Функциональность не поддерживается для для данной технологии доступа"));
}

bool fnExecSQL(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.size() < 2)
        return false;
    bool refused = false;
    TSqlDatabase* db = scriptDatabase(args[0].asString(), refused);
    if (!db)
        return false;
    TSqlQuery query;
    query.setDatabase(db);
    query.setSql(DecodeScriptText(args[1].asString()));
    // What the statement writes goes to the write logs of the commands
    // under way, even when it fails half-way.
    db->open();
    // The watch is created after the database is opened. It is told the statement text before
    // execSql, and Ran receives execSql's result.
    TSqlWriteWatch watch(*db);
    watch.AboutToRun(query.sql());
    watch.Ran(query.execSql());
    return true;
}

// Each opened query is owned by the context's map under a number from nextQueryId, which rises by
// one per call. That number is the script's handle for RecordCount and FieldByName. A missing
// context or database gives false without opening anything.
bool fnOpenQuery(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.size() < 2)
        return false;
    bool refused = false;
    TSqlDatabase* db = scriptDatabase(args[0].asString(), refused);
    TQnScriptRunContext* ctx = context();
    if (!db || !ctx)
        return false;
    auto query = std::make_unique<TSqlQuery>();
    query->setDatabase(db);
    query->setSql(DecodeScriptText(args[1].asString()));
    query->open();
    const int id = ctx->nextQueryId++;
    ctx->queries.emplace(id, std::move(query));
    result.setNumber(id);
    return true;
}

// The query of a handle argument; nullptr after a refusal.
TDataSet* queryOf(const TPasArgument& handle)
{
    if (!scriptComponent())
        return nullptr;
    TQnScriptRunContext* ctx = context();
    if (ctx && handle.isNumber()) {
        const long double n = handle.asNumber();
        const auto it = ctx->queries.find(int(n));
        if (n == std::floor(n) && it != ctx->queries.end())
            return it->second.get();
    }
    refuse(QStringLiteral("Параметр не является ссылкой на результат запроса"));
    return nullptr;
}

bool fnRecordCount(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    TDataSet* q = queryOf(args[0]);
    if (!q)
        return false;
    result.setNumber(q->recordCount());
    return true;
}

bool fnFieldByName(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.size() < 2)
        return false;
    TDataSet* q = queryOf(args[0]);
    if (!q)
        return false;
    // The field name is trimmed here, unlike GetFieldValue, which passes it as given.
    result.setString(q->fieldByName(args[1].asString().trimmed())->asString());
    return true;
}

bool fnGetVarValue(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    TQnEnvVariable* v = findVariable(args);
    if (!v)
        return false;
    result.setString(v->value);
    return true;
}

bool fnSetVarValue(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.size() < 2)
        return false;
    TQnEnvVariable* v = findVariable(args);
    if (!v)
        return false;
    v->value = args[1].asString();
    return true;
}

bool fnCallVariable(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.empty())
        return false;
    TQnEnvVariable* v = findVariable(args);
    if (!v)
        return false;
    // Calls through the environment by the variable's stored name, not by the argument's spelling.
    // The context and its environment exist because findVariable succeeded.
    context()->environment->CallVariable(v->name);
    return true;
}

bool fnShowMessage(TPascalInterpreter&, TPasArguments& args, TPasValue&)
{
    if (args.empty())
        return false;
    uiService().showMessage(args[0].asString());
    return true;
}

// The third argument is a var parameter: it is written back only when the dialog is confirmed, so
// cancelling leaves the script's value as it was. The result is 1 or 0.
bool fnInputQuery(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.size() < 3)
        return false;
    QString value = args[2].asString();
    const bool ok = uiService().inputQuery(args[0].asString(), args[1].asString(), value);
    if (ok)
        args[2].setString(value);
    result.setNumber(ok ? 1 : 0);
    return true;
}

bool fnYesNo(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    result.setNumber(uiService().confirmOk(args[0].asString()) ? 1 : 0);
    return true;
}

// Without a chooseColor callback, or when nothing is chosen, the result is 0 and the var argument
// keeps its value.
bool fnColorDialogExecute(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    int color = 0;
    const bool ok = controlHost().chooseColor && controlHost().chooseColor(color);
    if (ok)
        args[0].setNumber(color);
    result.setNumber(ok ? 1 : 0);
    return true;
}

// Does not throw. It stores the message in the script variable SCRIPT_EXTERNALEXCEPTION, and the
// script goes on running. After the run, RunScript reads that variable and throws EScriptException
// with the message to the host.
bool fnRaiseException(TPascalInterpreter& interpreter, TPasArguments& args, TPasValue&)
{
    if (args.empty())
        return false;
    interpreter.setVariable(QStringLiteral("SCRIPT_EXTERNALEXCEPTION"), args[0].asString());
    return true;
}

bool fnFileExists(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    // isFile, so a directory gives 0.
    result.setNumber(QFileInfo(args[0].asString()).isFile() ? 1 : 0);
    return true;
}

// A missing file makes the call fail instead of returning a zero date. The modification time is
// taken in local time and then turned into the date-time number.
bool fnFileAge(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    const QFileInfo info(args[0].asString());
    if (!info.exists())
        return false;
    result.setNumber(qtToDateTime(info.lastModified().toLocalTime()));
    return true;
}

bool fnFileCreationDate(TPascalInterpreter&, TPasArguments& args, TPasValue& result)
{
    if (args.empty())
        return false;
    const QFileInfo info(args[0].asString());
    if (!info.exists())
        return false;
    // FileCreationTime already gives local time, so no further conversion is needed here.
    result.setNumber(qtToDateTime(FileCreationTime(info.absoluteFilePath())));
    return true;
}

} // namespace

// All three callbacks are replaced together. A member left empty makes its function report failure
// (refusal or 0).
void SetScriptControlHost(TQnScriptControlHost host)
{
    controlHost() = std::move(host);
}

QDateTime FileCreationTime(const QString& fileName)
{
    // Qt reads the birth time through statx where the file system records it.
    const QFileInfo info(fileName);
    const QDateTime birth = info.birthTime();
    // birthTime is invalid where the platform or file system records none, and then the
    // modification time stands in.
    return (birth.isValid() ? birth : info.lastModified()).toLocalTime();
}

// Built once on first call. Each entry gives the script name, the callback, the description shown
// to the user and the group it is listed under.
const std::vector<TScriptFunctionInfo>& hostScriptFunctions()
{
    static const std::vector<TScriptFunctionInfo> table = {
        {QStringLiteral("SetControlColor"), fnSetControlColor,
         QStringLiteral("Установить цвет элемента управления SetControlColor(ControlName: string; Color: TColor)"),
         QStringLiteral("Свойства элементов")},
        {QStringLiteral("SetControlVisibility"), fnSetControlVisibility,
         QStringLiteral("Установить видимость элемента управления SetControlVisibility(ControlName: string; Visible: boolean)"),
         QStringLiteral("Свойства элементов")},
        {QStringLiteral("Append"), fnAppend,
         QStringLiteral("Добавить запись в текущий источник"),
         QStringLiteral("Работа с источником")},
        {QStringLiteral("Post"), fnPost,
         QStringLiteral("Сохранить изменения в БД"),
         QStringLiteral("Работа с источником")},
        {QStringLiteral("GetFieldValue"), fnGetFieldValue,
         QStringLiteral("Получить значение поля  GetFieldValue(FieldName: string): string"),
         QStringLiteral("Работа с источником")},
        {QStringLiteral("SetFieldValue"), fnSetFieldValue,
         QStringLiteral("Установить значение поля  SetFieldValue(FieldName: string; Value: variant)"),
         QStringLiteral("Работа с источником")},
        {QStringLiteral("ActivateLink"), fnActivateLink,
         QStringLiteral("Заполнить значения параметров ExtraLink   ActivateLink(LinkName: string)"),
         QStringLiteral("Работа с источником")},
        {QStringLiteral("CURRENT_CONNECTION"), fnCURRENTCONNECTION,
         QStringLiteral("Идентификатор текущего соединения"),
         QStringLiteral("Работа с базой данных")},
        {QStringLiteral("ExecSQL"), fnExecSQL,
         QStringLiteral("Выполнить  модифицирующий SQL запрос   ExecSQL(Alias: string; SQL: string)"),
         QStringLiteral("Работа с базой данных")},
        {QStringLiteral("OpenQuery"), fnOpenQuery,
         QStringLiteral("Выполнить запрос на выборку  OpenQuery(Alias: string; SQL: string): TQuery"),
         QStringLiteral("Работа с базой данных")},
        {QStringLiteral("RecordCount"), fnRecordCount,
         QStringLiteral("Количество записей в наборе данных полученного в OpenQuery    RecordCount(AQuery: TQuery): integer"),
         QStringLiteral("Работа с базой данных")},
        {QStringLiteral("FieldByName"), fnFieldByName,
         QStringLiteral("Значение поля из набора данных, полученного в OpenQuery       FieldByName(AQuery: TQuery; FieldName: string): string"),
         QStringLiteral("Работа с базой данных")},
        {QStringLiteral("GetVarValue"), fnGetVarValue,
         QStringLiteral("Получить значение переменной  GetVarValue(VarName: string): string"),
         QStringLiteral("Работа с переменными")},
        {QStringLiteral("SetVarValue"), fnSetVarValue,
         QStringLiteral("Установить значение переменной  SetVarValue(VarName: string; Value: string)"),
         QStringLiteral("Работа с переменными")},
        {QStringLiteral("CallVariable"), fnCallVariable,
         QStringLiteral("Вызвать переменную  CallVariable(VarName: string)"),
         QStringLiteral("Работа с переменными")},
        {QStringLiteral("ShowMessage"), fnShowMessage,
         QStringLiteral("Показать сообщение  ShowMessage(const Msg: string)"),
         QStringLiteral("Диалоги")},
        {QStringLiteral("InputQuery"), fnInputQuery,
         QStringLiteral("Диалог ввода  InputQuery(const ACaption, APrompt: string; var Value: string): Boolean"),
         QStringLiteral("Диалоги")},
        {QStringLiteral("YesNo"), fnYesNo,
         QStringLiteral("Вопрос пользователю  YesNo(Value: string): boolean;"),
         QStringLiteral("Диалоги")},
        {QStringLiteral("ColorDialog_Execute"), fnColorDialogExecute,
         QStringLiteral("Диалог выбора цвета. Возвращает true если цвет выбран  ColorDialog_Execute(var Color: TColor): bolean"),
         QStringLiteral("Диалоги")},
        {QStringLiteral("RaiseException"), fnRaiseException,
         QStringLiteral("Вызвать исключение, передающееся в основную программу RaiseException(Message: string)"),
         QStringLiteral("Исключения")},
        {QStringLiteral("FileExists"), fnFileExists,
         QStringLiteral("Проверка существования файла  FileExists(FileName: string): boolean"),
         QStringLiteral("Файлы")},
        {QStringLiteral("FileAge"), fnFileAge,
         QStringLiteral("Дата изменения файла  FileAge(FileName: string): TDateTime"),
         QStringLiteral("Файлы")},
        {QStringLiteral("FileCreationDate"), fnFileCreationDate,
         QStringLiteral("Дата создания файла  FileCreationDate(FileName: string): TDateTime"),
         QStringLiteral("Файлы")},
    };
    return table;
}

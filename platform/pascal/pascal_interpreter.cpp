/*
 * Public face of the interpreter: it owns the Engine and forwards to it function registration,
 * global variables, limits and runs. Registered functions are kept in order and looked up by
 * upper-cased name. run refuses to start while a run is in progress, clears the error state,
 * brackets execute between beginRun and endRun, and turns a thrown PasError, bad_alloc or other
 * std::exception into an error code, message, line and quoted source text.
 */
#include "platform/pascal/pascal_interpreter.h"
#include <algorithm>
#include <new>
#include "platform/pascal/pascal_engine.h"

using namespace pascal_detail;

TPascalInterpreter::TPascalInterpreter() : m_engine(std::make_unique<Engine>(*this)) {}

TPascalInterpreter::~TPascalInterpreter() = default;

void TPascalInterpreter::registerFunction(const QString& name, TPasFunction callback,
                                          const QString& description, const QString& group)
{
    FuncEntry f;
    f.name = name;
    f.upper = name.toUpper();
    f.description = description;
    f.group = group;
    f.fn = std::move(callback);
    // Names match without regard to case, and the first registration of a name keeps the index
    // entry; registering "Sin" and then "SIN" lists both, but lookup finds the first.
    if (!m_engine->funcIndex.contains(f.upper))
        m_engine->funcIndex.insert(f.upper, int(m_engine->funcs.size()));
    m_engine->funcs.push_back(std::move(f));
}

int TPascalInterpreter::functionCount() const
{
    return int(m_engine->funcs.size());
}

QString TPascalInterpreter::functionName(int index) const
{
    // An index out of range gives an empty string.
    return index >= 0 && index < functionCount() ? m_engine->funcs[size_t(index)].name : QString();
}

QString TPascalInterpreter::functionDescription(int index) const
{
    return index >= 0 && index < functionCount() ? m_engine->funcs[size_t(index)].description : QString();
}

QString TPascalInterpreter::functionGroup(int index) const
{
    return index >= 0 && index < functionCount() ? m_engine->funcs[size_t(index)].group : QString();
}

QStringList TPascalInterpreter::functionNames() const
{
    QStringList out;
    for (const FuncEntry& f : m_engine->funcs)
        out << f.name;
    return out;
}

QStringList TPascalInterpreter::functionDescriptions() const
{
    QStringList out;
    for (const FuncEntry& f : m_engine->funcs)
        out << f.description;
    return out;
}

// During a run the request is ignored without any error.
void TPascalInterpreter::clearVariables()
{
    // The running tree points at the globals; they stay while it runs.
    if (m_engine->running)
        return;
    m_engine->clearGlobals();
}

void TPascalInterpreter::setVariable(const QString& name, const QString& value)
{
    setVariable(name, TPasValue::fromString(value));
}

void TPascalInterpreter::setVariable(const QString& name, const TPasValue& value)
{
    // The name is trimmed and upper-cased, and a missing variable is created.
    Slot* s = m_engine->globalSlot(name.trimmed().toUpper(), true);
    TPasValue v = value;
    if (v.kind == TPasValue::Unset)
        v.setNumber(0);
    // A declared variable keeps its kind when the text reads as a number.
    if ((s->type == Integer || s->type == Real || s->type == Boolean) && v.isString()) {
        long double n;
        if (pasTextToNumber(v.text, n))
            v.setNumber(n);
    } else if ((s->type == Str || s->type == Char) && v.isNumber()) {
        v.setString(pasNumberToText(v.number));
    }
    s->v = std::move(v);
}

bool TPascalInterpreter::getVariable(const QString& name, TPasValue& value) const
{
    const Slot* s = m_engine->globalIndex.value(name.trimmed().toUpper(), nullptr);
    // Unknown names, arrays and variables never assigned all give false.
    if (!s || s->arr || s->v.kind == TPasValue::Unset)
        return false;
    value = s->v;
    return true;
}

bool TPascalInterpreter::hasVariable(const QString& name) const
{
    TPasValue v;
    return getVariable(name, v);
}

void TPascalInterpreter::setCancelFlag(const std::atomic<bool>* flag)
{
    m_engine->cancelFlag = flag;
}

void TPascalInterpreter::setCancelCallback(std::function<bool()> callback)
{
    m_engine->cancelCallback = std::move(callback);
}

void TPascalInterpreter::setTimeLimit(int milliseconds)
{
    // Negative limits are clamped to 0.
    m_engine->timeLimitMs = std::max(0, milliseconds);
}

int TPascalInterpreter::timeLimit() const
{
    return m_engine->timeLimitMs;
}

void TPascalInterpreter::setMemoryLimit(qint64 bytes)
{
    m_engine->memLimit = std::max<qint64>(0, bytes);
}

qint64 TPascalInterpreter::memoryLimit() const
{
    return m_engine->memLimit;
}

void TPascalInterpreter::setStackBudget(qint64 bytes)
{
    m_engine->stackBudget = std::max<qint64>(0, bytes);
}

bool TPascalInterpreter::run(const QString& text)
{
    // A nested call reports an error without touching the run in progress.
    if (m_engine->running) {
        m_errorCode = RuntimeError;
        m_errorMessage = QStringLiteral("Строка 0: интерпретатор уже выполняет скрипт");
        m_errorExpression.clear();
        m_errorLine = 0;
        return false;
    }
    m_errorCode = NoError;
    m_errorMessage.clear();
    m_errorExpression.clear();
    m_errorLine = 0;
    m_engine->running = true;
    m_engine->beginRun();
    try {
        m_engine->execute(text);
    } catch (const PasError& e) {
        m_errorCode = e.code;
        m_errorMessage = e.message;
        m_errorLine = e.line;
        // An empty span quotes nothing; otherwise begin and end are offsets into the script text.
        if (e.end > e.begin)
            m_errorExpression = text.mid(e.begin, e.end - e.begin).trimmed();
    } catch (const std::bad_alloc&) {
        m_errorCode = RuntimeError;
        m_errorMessage = QStringLiteral("Строка 0: недостаточно памяти");
    } catch (const std::exception& e) {
        m_errorCode = RuntimeError;
        m_errorMessage = QStringLiteral("Строка 0: %1").arg(QString::fromUtf8(e.what()));
    }
    // Cleanup and clearing running come after every caught outcome, so the next run can start.
    m_engine->endRun();
    m_engine->running = false;
    return m_errorCode == NoError;
}

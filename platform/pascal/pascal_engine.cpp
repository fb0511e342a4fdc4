#include "platform/pascal/pascal_engine.h"
#include <pthread.h>
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include "platform/core/error.h"
#include "platform/pascal/pascal_interpreter.h"
#include "platform/pascal/pascal_parser.h"

namespace pascal_detail {

QString opName(XOp op)
{
    switch (op) {
    case XOp::Add: return QStringLiteral("+");
    case XOp::Sub: return QStringLiteral("-");
    case XOp::Mul: return QStringLiteral("*");
    case XOp::FDiv: return QStringLiteral("/");
    case XOp::IDiv: return QStringLiteral("div");
    case XOp::Mod: return QStringLiteral("mod");
    case XOp::And: return QStringLiteral("and");
    case XOp::Or: return QStringLiteral("or");
    case XOp::Eq: return QStringLiteral("=");
    case XOp::Ne: return QStringLiteral("<>");
    case XOp::Lt: return QStringLiteral("<");
    case XOp::Gt: return QStringLiteral(">");
    case XOp::Le: return QStringLiteral("<=");
    case XOp::Ge: return QStringLiteral(">=");
    case XOp::Neg: return QStringLiteral("-");
    case XOp::Not: return QStringLiteral("not");
    default: return QStringLiteral("?");
    }
}

namespace {

inline long double cmpResult(XOp op, int c)
{
    switch (op) {
    case XOp::Eq: return c == 0;
    case XOp::Ne: return c != 0;
    case XOp::Lt: return c < 0;
    case XOp::Gt: return c > 0;
    case XOp::Le: return c <= 0;
    default: return c >= 0;
    }
}

// Copies a value; numbers skip the string member.
inline void copyValue(TPasValue& out, const TPasValue& v)
{
    if (v.kind == TPasValue::Number) {
        out.kind = TPasValue::Number;
        out.number = v.number;
        if (!out.text.isNull())
            out.text = QString();
    } else {
        out = v;
    }
}

// Truncates toward zero; 0 outside the 64-bit range. Below 2^52 through
// double, whose truncation needs no switch of the x87 rounding mode (slow),
// then undoes the one step that rounding to double may add.
inline qint64 toInt(long double x)
{
    if (x > -4.5e15L && x < 4.5e15L) {
        qint64 i = qint64(double(x));
        if (x >= 0 ? (long double)i > x : (long double)i < x)
            i += x >= 0 ? -1 : 1;
        return i;
    }
    if (!(x > -9.2e18L && x < 9.2e18L))
        return 0;
    return qint64(std::trunc(x));
}

} // namespace

bool applyOp(XOp op, TPasValue& a, const TPasValue& b, QString& err)
{
    if (a.kind == TPasValue::Number && b.kind == TPasValue::Number) {
        const long double x = a.number, y = b.number;
        switch (op) {
        case XOp::Add: a.number = x + y; return true;
        case XOp::Sub: a.number = x - y; return true;
        case XOp::Mul: a.number = x * y; return true;
        case XOp::FDiv:
            if (y == 0) { err = QStringLiteral("деление на ноль"); return false; }
            a.number = x / y;
            return true;
        case XOp::IDiv:
        case XOp::Mod: {
            const qint64 xi = toInt(x), yi = toInt(y);
            if (yi == 0) { err = QStringLiteral("деление на ноль"); return false; }
            if (yi == -1)
                a.number = op == XOp::IDiv ? -(long double)xi : 0;   // no overflow trap on INT64_MIN
            else
                a.number = op == XOp::IDiv ? xi / yi : xi % yi;
            return true;
        }
        case XOp::And: a.number = (x != 0 && y != 0); return true;
        case XOp::Or: a.number = (x != 0 || y != 0); return true;
        case XOp::Eq: a.number = x == y; return true;
        case XOp::Ne: a.number = x != y; return true;
        case XOp::Lt: a.number = x < y; return true;
        case XOp::Gt: a.number = x > y; return true;
        case XOp::Le: a.number = x <= y; return true;
        case XOp::Ge: a.number = x >= y; return true;
        default: break;
        }
    } else if (a.kind == TPasValue::String && b.kind == TPasValue::String) {
        switch (op) {
        case XOp::Add:
            a.text += b.text;
            return true;
        case XOp::Eq: case XOp::Ne: case XOp::Lt: case XOp::Gt: case XOp::Le: case XOp::Ge:
            // By character codes, exact case.
            a.setNumber(cmpResult(op, QString::compare(a.text, b.text, Qt::CaseSensitive)));
            return true;
        default:
            err = QStringLiteral("операция '%1' неприменима к строкам").arg(opName(op));
            return false;
        }
    }
    err = QStringLiteral("несовместимые типы в операции '%1': строка и число").arg(opName(op));
    return false;
}

void Engine::fail(const Expr* at, int code, const QString& message)
{
    throw PasError{code, QStringLiteral("Строка %1: %2").arg(at->line).arg(message), at->line, at->begin, at->end};
}

void Engine::fail(const Stmt* at, int code, const QString& message)
{
    throw PasError{code, QStringLiteral("Строка %1: %2").arg(at->line).arg(message), at->line, at->begin, at->end};
}

Slot* Engine::globalSlot(const QString& upper, bool create)
{
    if (Slot* s = globalIndex.value(upper, nullptr))
        return s;
    if (!create)
        return nullptr;
    globals.emplace_back();
    Slot* s = &globals.back();
    s->v.kind = TPasValue::Unset;
    globalIndex.insert(upper, s);
    return s;
}

void Engine::clearGlobals()
{
    program.reset();
    globalIndex.clear();
    globals.clear();
    memArrays = arrayBytesHeld();
    memStrings = 0;
}

void Engine::execute(const QString& text)
{
    program.reset();
    frame = nullptr;
    chunkIdx = 0;
    chunkUsed = 0;
    depth = 0;
    program = parseProgram(*this, text);
    for (const StmtP& s : program->main)
        if (exec(s.get()) == Exit)
            break;
}

// ---- limits ---------------------------------------------------------------

namespace {

struct ThreadStack
{
    const char* low = nullptr;   // lowest usable address
    size_t size = 0;
};

// The calling thread's stack as the thread library knows it (once per thread).
const ThreadStack& threadStack()
{
    thread_local const ThreadStack stack = [] {
        ThreadStack out;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                out.low = static_cast<const char*>(addr);
                out.size = size;
            }
            pthread_attr_destroy(&attr);
        }
        return out;
    }();
    return stack;
}

} // namespace

void Engine::beginRun()
{
    // run() calls this, so here is where the run's stack use starts.
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const ThreadStack& ts = threadStack();
    const char* floor;
    if (ts.low && here > ts.low && here <= ts.low + ts.size) {
        // Room left for what runs past the last check: a registered function
        // (it may open a dialog), the standard library, a sanitizer's frames.
        const size_t reserve = std::min(std::max<size_t>(ts.size / 4, 256 * 1024), ts.size / 2);
        floor = ts.low + reserve;
    } else {
        floor = here - 512 * 1024;   // stack unknown: stay modest
    }
    if (stackBudget > 0 && here - floor > stackBudget)
        floor = here - stackBudget;
    stackLimit = floor;

    stepsLeft = kPollSteps;
    const auto now = std::chrono::steady_clock::now();
    hasDeadline = timeLimitMs > 0;
    deadline = now + std::chrono::milliseconds(timeLimitMs);
    nextCallback = now + std::chrono::milliseconds(50);
    // Strings left from earlier runs are counted at the first recount.
    memStrings = 0;
    madeSinceCount = 0;
}

void Engine::endRun()
{
    // Routine frames (their arrays and strings) are not kept between runs.
    chunks.clear();
    chunkIdx = 0;
    chunkUsed = 0;
    frame = nullptr;
    depth = 0;
    stackLimit = nullptr;
    memArrays = arrayBytesHeld();
}

void Engine::stackFail(int line, int begin, int end) const
{
    const QString what = depth > 1 ? QStringLiteral("слишком глубокая рекурсия: не хватает стека")
                                   : QStringLiteral("слишком глубокая вложенность выражения");
    throw PasError{TPascalInterpreter::RuntimeError, QStringLiteral("Строка %1: %2").arg(line).arg(what), line,
                   begin, end};
}

void Engine::poll(int line, int begin, int end)
{
    stepsLeft = kPollSteps;
    auto stop = [&](int code, const QString& message) {
        throw PasError{code, QStringLiteral("Строка %1: %2").arg(line).arg(message), line, begin, end};
    };
    if (cancelFlag && cancelFlag->load(std::memory_order_relaxed))
        stop(TPascalInterpreter::Cancelled, QStringLiteral("выполнение скрипта прервано"));
    if (!hasDeadline && !cancelCallback)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (hasDeadline && now >= deadline)
        stop(TPascalInterpreter::TimedOut, QStringLiteral("превышено время выполнения скрипта"));
    if (cancelCallback && now >= nextCallback) {
        nextCallback = now + std::chrono::milliseconds(50);
        // A copy: the callback may replace itself while it runs.
        const std::function<bool()> ask = cancelCallback;
        if (ask())
            stop(TPascalInterpreter::Cancelled, QStringLiteral("выполнение скрипта прервано"));
    }
}

void Engine::failMemory(int line, int begin, int end, bool overLimit) const
{
    const QString what = overLimit ? QStringLiteral("недостаточно памяти: переменные скрипта превышают предел %1 МБ")
                                         .arg(memLimit / (1024 * 1024))
                                   : QStringLiteral("недостаточно памяти");
    throw PasError{TPascalInterpreter::RuntimeError, QStringLiteral("Строка %1: %2").arg(line).arg(what), line, begin,
                   end};
}

void Engine::sizeArray(ArrayStore& a, size_t n, const TPasValue& def, int line, int begin, int end)
{
    constexpr qint64 elem = sizeof(TPasValue);
    // Much smaller than before: give the storage back rather than keep it.
    if (a.elems.capacity() > 2 * n && a.elems.capacity() > kKeepElems)
        releaseArray(a);
    const qint64 before = qint64(a.elems.capacity()) * elem;
    const qint64 after = qint64(std::max(n, a.elems.capacity())) * elem;
    if (after > before && memArrays - before + after + memStrings + madeSinceCount > memLimit)
        failMemory(line, begin, end);
    a.elems.assign(n, def);
    memArrays += qint64(a.elems.capacity()) * elem - before;
}

void Engine::releaseArray(ArrayStore& a)
{
    memArrays -= qint64(a.elems.capacity()) * qint64(sizeof(TPasValue));
    std::vector<TPasValue>().swap(a.elems);
}

qint64 Engine::arrayBytesHeld() const
{
    qint64 total = 0;
    auto add = [&](const Slot& s) {
        if (s.arr)
            total += qint64(s.arr->elems.capacity()) * qint64(sizeof(TPasValue));
    };
    for (const Slot& s : globals)
        add(s);
    for (const auto& c : chunks)
        for (int i = 0; i < kChunk; ++i)
            add(c[size_t(i)]);
    return total;
}

void Engine::recountStrings(const Expr* at)
{
    // Shared text is counted once: by its data, not by each variable.
    std::unordered_set<const void*> seen;
    qint64 total = 0;
    auto add = [&](const TPasValue& v) {
        if (v.kind != TPasValue::String || v.text.capacity() == 0)
            return;
        if (!v.text.isDetached() && !seen.insert(v.text.constData()).second)
            return;
        total += (qint64(v.text.capacity()) + 1) * 2;
    };
    auto addSlot = [&](const Slot& s) {
        add(s.v);
        if (s.arr)
            for (const TPasValue& e : s.arr->elems)
                add(e);
    };
    for (const Slot& s : globals)
        addSlot(s);
    for (const auto& c : chunks)
        for (int i = 0; i < kChunk; ++i)
            addSlot(c[size_t(i)]);
    memStrings = total;
    madeSinceCount = 0;
    if (memArrays + memStrings > memLimit)
        failMemory(at->line, at->begin, at->end);
}

void Engine::checkStringRoom(qint64 chars, const Expr* at)
{
    if (chars * 2 > memLimit - memArrays - memStrings)
        failMemory(at->line, at->begin, at->end);
}

Engine::Flow Engine::execList(const std::vector<StmtP>& list)
{
    for (const StmtP& s : list) {
        const Flow f = exec(s.get());
        if (f != Normal)
            return f;
    }
    return Normal;
}

bool Engine::truth(const Expr* e)
{
    if (e->num)
        return numOf(e) != 0;
    return truthSlow(e);
}

bool Engine::truthSlow(const Expr* e)
{
    TPasValue v;
    eval(e, v);
    if (v.kind != TPasValue::Number)
        fail(e, TPascalInterpreter::RuntimeError,
             QStringLiteral("условие должно быть логическим значением, а не строкой"));
    return v.number != 0;
}

// The statements a routine call passes through stay here, with a small frame
// (deep recursion runs through it); the others have functions of their own.
Engine::Flow Engine::exec(const Stmt* s)
{
    if (stackShort())
        stackFail(s);
    try {
        switch (s->op) {
        case SOp::Empty:
            return Normal;
        case SOp::Block:
            return execList(s->list);
        case SOp::Assign:
            if (s->expr->num) {
                const Expr* t = s->target.get();
                const long double x = numOf(s->expr.get());
                if (t->op == XOp::Local && t->vtype != Str && t->vtype != Char)
                    frame[t->idx].v.setNumber(x);
                else
                    assignNumber(t, x);
                return Normal;
            }
            execAssign(s);
            return Normal;
        case SOp::AddAssign:
            execAddAssign(s);
            return Normal;
        case SOp::Call:
            execCall(s);
            return Normal;
        case SOp::If:
            if (truth(s->expr.get()))
                return exec(s->s1.get());
            return s->s2 ? exec(s->s2.get()) : Normal;
        case SOp::While:
            while (truth(s->expr.get())) {
                step(s);
                const Flow f = exec(s->s1.get());
                if (f == Break)
                    break;
                if (f == Exit)
                    return Exit;
            }
            return Normal;
        case SOp::Repeat:
            while (true) {
                step(s);
                const Flow f = execList(s->list);
                if (f == Break)
                    break;
                if (f == Exit)
                    return Exit;
                if (truth(s->expr.get()))
                    break;
            }
            return Normal;
        case SOp::For:
            return execFor(s);
        case SOp::Case:
            return execCase(s);
        case SOp::Break:
            return Break;
        case SOp::Continue:
            return Continue;
        case SOp::Exit:
            return Exit;
        }
    } catch (const std::bad_alloc&) {
        // The innermost statement names the place.
        failMemory(s->line, s->begin, s->end, false);
    }
    return Normal;
}

void Engine::execAssign(const Stmt* s)
{
    TPasValue v;
    eval(s->expr.get(), v);
    assign(s->target.get(), std::move(v));
}

void Engine::execCall(const Stmt* s)
{
    TPasValue v;
    eval(s->expr.get(), v);
}

void Engine::execAddAssign(const Stmt* s)
{
    // x := x + y without copying x: strings grow in place.
    const Expr* t = s->target.get();
    const Expr* add = s->expr.get();
    const Expr* rhs = add->kids[1].get();
    VType type;
    TPasValue r;
    if (rhs->num) {
        const long double y = numOf(rhs);
        TPasValue* p = lref(t, type);
        if (p->kind == TPasValue::Number) {
            p->number += y;
            return;
        }
        r.setNumber(y);
    } else {
        eval(rhs, r);
    }
    TPasValue* p = lref(t, type);
    if (p->kind == TPasValue::Unset)
        fail(add->kids[0].get(), TPascalInterpreter::RuntimeError,
             QStringLiteral("переменной '%1' не присвоено значение").arg(add->kids[0]->display));
    const bool text = p->kind == TPasValue::String && r.kind == TPasValue::String;
    if (text)
        checkStringRoom(qint64(p->text.size()) + r.text.size(), add);
    QString err;
    if (!applyOp(XOp::Add, *p, r, err))
        fail(add, TPascalInterpreter::RuntimeError, err);
    if (text)
        madeString(r.text.size(), add);
}

Engine::Flow Engine::execFor(const Stmt* s)
{
    TPasValue a, b;
    eval(s->expr.get(), a);
    eval(s->expr2.get(), b);
    if (!a.isNumber() || !b.isNumber())
        fail(s, TPascalInterpreter::RuntimeError, QStringLiteral("границы цикла for должны быть числами"));
    VType type;
    TPasValue* var = lref(s->target.get(), type);
    const long double from = std::trunc(a.number), to = std::trunc(b.number);
    const Stmt* body = s->s1.get();
    if (!s->down) {
        for (long double c = from; c <= to; c += 1) {
            step(s);
            var->setNumber(c);
            const Flow f = exec(body);
            if (f == Break)
                break;
            if (f == Exit)
                return Exit;
        }
    } else {
        for (long double c = from; c >= to; c -= 1) {
            step(s);
            var->setNumber(c);
            const Flow f = exec(body);
            if (f == Break)
                break;
            if (f == Exit)
                return Exit;
        }
    }
    return Normal;
}

Engine::Flow Engine::execCase(const Stmt* s)
{
    TPasValue v;
    eval(s->expr.get(), v);
    for (const CaseArm& arm : s->arms) {
        for (const auto& [lo, hi] : arm.ranges) {
            if (lo.kind != v.kind || hi.kind != v.kind)
                continue;
            const bool hit = v.isNumber()
                                 ? (v.number >= lo.number && v.number <= hi.number)
                                 : (QString::compare(v.text, lo.text) >= 0 && QString::compare(v.text, hi.text) <= 0);
            if (hit)
                return exec(arm.body.get());
        }
    }
    return s->hasElse ? execList(s->list) : Normal;
}

TPasValue* Engine::lref(const Expr* e, VType& type)
{
    switch (e->op) {
    case XOp::Global:
        type = e->slot->type;
        return &e->slot->v;
    case XOp::Local:
        type = frame[e->idx].type;
        return &frame[e->idx].v;
    case XOp::LocalRef:
        type = frame[e->idx].refType;
        return frame[e->idx].ref;
    case XOp::GlobalElem:
    case XOp::LocalElem: {
        ArrayStore* a = e->op == XOp::GlobalElem ? e->slot->arr.get() : frame[e->idx].arr.get();
        TPasValue iv;
        eval(e->kids[0].get(), iv);
        if (!iv.isNumber())
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("индекс массива '%1' должен быть числом").arg(e->display));
        const long double i = std::trunc(iv.number);
        if (!(i >= a->lo && i <= a->hi))   // NaN too
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("индекс %1 вне границ массива '%2' [%3..%4]")
                                                          .arg(pasNumberToText(iv.number), e->display)
                                                          .arg(a->lo).arg(a->hi));
        type = a->elemType;
        return &a->elems[size_t(qint64(i) - a->lo)];
    }
    default:
        fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("ожидалась переменная"));
    }
}

void Engine::store(TPasValue& dst, VType type, TPasValue&& v, const Expr* at)
{
    if (v.kind == TPasValue::Unset)
        v.setNumber(0);
    switch (type) {
    case Dynamic:
        dst = std::move(v);
        return;
    case Integer:
    case Real:
    case Boolean:
        if (v.kind == TPasValue::String) {
            long double n;
            if (!pasTextToNumber(v.text, n))
                fail(at, TPascalInterpreter::RuntimeError, QStringLiteral("нельзя преобразовать '%1' в число").arg(v.text));
            dst.setNumber(n);
        } else {
            dst.setNumber(v.number);
        }
        return;
    case Str:
    case Char:
        if (v.kind == TPasValue::Number)
            dst.setString(pasNumberToText(v.number));
        else
            dst.setString(std::move(v.text));
        return;
    }
}

void Engine::assign(const Expr* t, TPasValue&& v)
{
    switch (t->op) {
    case XOp::Global:
        store(t->slot->v, t->slot->type, std::move(v), t);
        return;
    case XOp::Local:
        if (v.kind == TPasValue::Number && t->vtype != Str && t->vtype != Char)
            frame[t->idx].v.setNumber(v.number);
        else
            store(frame[t->idx].v, t->vtype, std::move(v), t);
        return;
    case XOp::StrIndex: {
        VType type;
        TPasValue* p = lref(t->kids[0].get(), type);
        if (p->kind != TPasValue::String)
            fail(t, TPascalInterpreter::RuntimeError, QStringLiteral("'%1' не является строкой").arg(t->display));
        TPasValue iv;
        eval(t->kids[1].get(), iv);
        if (!iv.isNumber())
            fail(t, TPascalInterpreter::RuntimeError, QStringLiteral("индекс строки должен быть числом"));
        const long double i = std::trunc(iv.number);
        if (!(i >= 1 && i <= p->text.size()))
            fail(t, TPascalInterpreter::RuntimeError, QStringLiteral("индекс %1 вне строки длиной %2")
                                                          .arg(pasNumberToText(iv.number)).arg(p->text.size()));
        if (v.kind != TPasValue::String || v.text.size() != 1)
            fail(t, TPascalInterpreter::RuntimeError, QStringLiteral("символу строки можно присвоить только один символ"));
        p->text[qsizetype(i) - 1] = v.text[0];
        return;
    }
    default: {
        VType type;
        TPasValue* p = lref(t, type);
        store(*p, type, std::move(v), t);
        return;
    }
    }
}

// Integer division and remainder of the operands truncated toward zero, and
// real division; both sides fail on a zero divisor.
long double Engine::divide(const Expr* e, long double x, long double y)
{
    if (e->op == XOp::FDiv) {
        if (y == 0)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("деление на ноль"));
        return x / y;
    }
    const qint64 xi = toInt(x), yi = toInt(y);
    if (yi == 0)
        fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("деление на ноль"));
    if (yi == -1)
        return e->op == XOp::IDiv ? -(long double)xi : 0;   // no overflow trap on INT64_MIN
    return e->op == XOp::IDiv ? xi / yi : xi % yi;
}

long double Engine::evalNum(const Expr* e)
{
    if (stackShort())
        stackFail(e);
    const Expr* a = e->kids.empty() ? nullptr : e->kids[0].get();
    const Expr* b = e->kids.size() > 1 ? e->kids[1].get() : nullptr;
    switch (e->op) {
    case XOp::Lit:
        return e->lit.number;
    case XOp::Local:
        return frame[e->idx].v.number;
    case XOp::Global:
        if (e->slot->v.kind == TPasValue::Number)
            return e->slot->v.number;
        failNotNumber(e);
    case XOp::GlobalElem:
    case XOp::LocalElem: {
        VType type;
        return lref(e, type)->number;
    }
    case XOp::Neg:
        if (a->num)
            return -evalNum(a);
        break;
    case XOp::Not:
        if (a->num)
            return evalNum(a) == 0 ? 1 : 0;
        break;
    case XOp::Add: case XOp::Sub: case XOp::Mul: case XOp::Eq: case XOp::Ne:
    case XOp::Lt: case XOp::Gt: case XOp::Le: case XOp::Ge:
        if (a->num && b->num) {
            const long double x = numOf(a);
            const long double y = numOf(b);
            switch (e->op) {
            case XOp::Add: return x + y;
            case XOp::Sub: return x - y;
            case XOp::Mul: return x * y;
            case XOp::Eq: return x == y;
            case XOp::Ne: return x != y;
            case XOp::Lt: return x < y;
            case XOp::Gt: return x > y;
            case XOp::Le: return x <= y;
            default: return x >= y;
            }
        }
        break;
    case XOp::FDiv: case XOp::IDiv: case XOp::Mod:
        if (a->num && b->num) {
            const long double x = numOf(a);
            return divide(e, x, numOf(b));
        }
        break;
    case XOp::And:
    case XOp::Or:
        if (a->num && b->num) {
            const bool left = evalNum(a) != 0;
            if (e->op == XOp::And ? !left : left)
                return left ? 1 : 0;
            return evalNum(b) != 0 ? 1 : 0;
        }
        break;
    case XOp::CallRoutine:
        return invoke(e)[0].v.number;
    default:
        break;
    }
    return slowNumber(e);
}

long double Engine::slowNumber(const Expr* e)
{
    TPasValue v;
    evalSlow(e, v);
    return v.number;
}

void Engine::failNotNumber(const Expr* e)
{
    fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("переменная '%1' не содержит числа").arg(e->display));
}

void Engine::assignNumber(const Expr* t, long double x)
{
    if (t->op == XOp::Local && t->vtype != Str && t->vtype != Char) {
        frame[t->idx].v.setNumber(x);
        return;
    }
    if (t->op == XOp::Global && t->slot->type != Str && t->slot->type != Char) {
        t->slot->v.setNumber(x);
        return;
    }
    assign(t, TPasValue::fromNumber(x));
}

void Engine::evalSlow(const Expr* e, TPasValue& out)
{
    if (stackShort())
        stackFail(e);
    switch (e->op) {
    case XOp::Lit:
        copyValue(out, e->lit);
        return;
    case XOp::Global: {
        const TPasValue& v = e->slot->v;
        if (v.kind == TPasValue::Unset)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("переменной '%1' не присвоено значение").arg(e->display));
        copyValue(out, v);
        return;
    }
    case XOp::Local:
        copyValue(out, frame[e->idx].v);
        return;
    case XOp::LocalRef: {
        const TPasValue& v = *frame[e->idx].ref;
        if (v.kind == TPasValue::Unset)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("переменной '%1' не присвоено значение").arg(e->display));
        copyValue(out, v);
        return;
    }
    case XOp::GlobalElem:
    case XOp::LocalElem: {
        VType type;
        out = *lref(e, type);
        return;
    }
    case XOp::StrIndex: {
        eval(e->kids[0].get(), out);
        if (out.kind != TPasValue::String)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("'%1' не является строкой").arg(e->display));
        TPasValue iv;
        eval(e->kids[1].get(), iv);
        if (!iv.isNumber())
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("индекс строки должен быть числом"));
        const long double i = std::trunc(iv.number);
        if (!(i >= 1 && i <= out.text.size()))
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("индекс %1 вне строки длиной %2")
                                                          .arg(pasNumberToText(iv.number)).arg(out.text.size()));
        out.text = QString(out.text.at(qsizetype(i) - 1));
        return;
    }
    case XOp::Neg:
    case XOp::Not:
        eval(e->kids[0].get(), out);
        if (out.kind != TPasValue::Number)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("операция '%1' неприменима к строке").arg(opName(e->op)));
        out.number = e->op == XOp::Neg ? -out.number : (out.number == 0 ? 1 : 0);
        return;
    case XOp::And:
    case XOp::Or: {
        // Short-circuit: the right side runs only when it decides.
        eval(e->kids[0].get(), out);
        if (out.kind != TPasValue::Number)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("операция '%1' неприменима к строке").arg(opName(e->op)));
        const bool left = out.number != 0;
        if (e->op == XOp::And ? !left : left) {
            out.number = left ? 1 : 0;
            return;
        }
        eval(e->kids[1].get(), out);
        if (out.kind != TPasValue::Number)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("операция '%1' неприменима к строке").arg(opName(e->op)));
        out.number = out.number != 0 ? 1 : 0;
        return;
    }
    case XOp::Add: case XOp::Sub: case XOp::Mul: case XOp::FDiv: case XOp::IDiv: case XOp::Mod:
    case XOp::Eq: case XOp::Ne: case XOp::Lt: case XOp::Gt: case XOp::Le: case XOp::Ge: {
        eval(e->kids[0].get(), out);
        TPasValue r;
        eval(e->kids[1].get(), r);
        if (out.kind == TPasValue::Number && r.kind == TPasValue::Number) {
            long double& x = out.number;
            const long double y = r.number;
            switch (e->op) {
            case XOp::Add: x += y; return;
            case XOp::Sub: x -= y; return;
            case XOp::Mul: x *= y; return;
            case XOp::Eq: x = x == y; return;
            case XOp::Ne: x = x != y; return;
            case XOp::Lt: x = x < y; return;
            case XOp::Gt: x = x > y; return;
            case XOp::Le: x = x <= y; return;
            case XOp::Ge: x = x >= y; return;
            default: x = divide(e, x, y); return;
            }
        }
        const bool text = e->op == XOp::Add && out.kind == TPasValue::String && r.kind == TPasValue::String;
        if (text)
            checkStringRoom(qint64(out.text.size()) + r.text.size(), e);
        QString err;
        if (!applyOp(e->op, out, r, err))
            fail(e, TPascalInterpreter::RuntimeError, err);
        if (text)
            madeString(out.text.size(), e);
        return;
    }
    case XOp::CallRoutine:
        callRoutine(e, out);
        return;
    case XOp::CallFunc:
        callFunc(e, out);
        return;
    default:
        fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("неразрешённое имя '%1'").arg(e->display));
    }
}

void Engine::callRoutine(const Expr* e, TPasValue& out)
{
    Slot* f = invoke(e);
    if (e->routine->isFunction)
        out = std::move(f[0].v);
    else
        out.setNumber(0);
}

Slot* Engine::invoke(const Expr* e)
{
    const Routine* r = e->routine;
    if (depth >= kMaxDepth || stackShort())
        failRecursion(e);
    step(e);
    const int n = int(r->vars.size());

    // Carve the frame; a nested call in an argument takes the space after it.
    const size_t savedIdx = chunkIdx;
    const int savedUsed = chunkUsed;
    if (chunks.empty())
        chunks.push_back(std::make_unique<Slot[]>(kChunk));
    if (chunkUsed + n > kChunk) {
        ++chunkIdx;
        chunkUsed = 0;
        if (chunkIdx == chunks.size())
            chunks.push_back(std::make_unique<Slot[]>(kChunk));
    }
    Slot* f = chunks[chunkIdx].get() + chunkUsed;
    chunkUsed += n;

    const int first = r->isFunction ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const VarDecl& d = r->vars[size_t(i)];
        Slot& s = f[i];
        s.type = d.type;
        s.ref = nullptr;
        if (i >= first && i < first + r->paramCount)
            continue;
        if (d.isArray) {
            initArray(s, d, e);
        } else if (d.hasInit) {
            s.v = d.init;
        } else if (d.type == Str || d.type == Char) {
            s.v.setString(QString());
        } else {
            s.v.setNumber(0);
        }
    }
    for (int i = 0; i < r->paramCount; ++i) {
        Slot& s = f[first + i];
        const Expr* arg = e->kids[size_t(i)].get();
        if (r->byRef[size_t(first + i)]) {
            s.ref = lref(arg, s.refType);
        } else {
            if (arg->num && s.type != Str && s.type != Char)
                s.v.setNumber(numOf(arg));
            else
                storeArg(s, arg);
        }
    }

    Slot* savedFrame = frame;
    frame = f;
    ++depth;
    execList(r->body);
    --depth;
    if (r->hasArrays) {
        // Large local arrays are freed now rather than held until the slot's next use.
        for (int i = 0; i < n; ++i)
            if (f[i].arr && f[i].arr->elems.capacity() > kKeepElems)
                releaseArray(*f[i].arr);
    }
    frame = savedFrame;
    chunkIdx = savedIdx;
    chunkUsed = savedUsed;
    return f;   // the popped frame stays intact until the next call
}

void Engine::failRecursion(const Expr* e)
{
    fail(e, TPascalInterpreter::RuntimeError,
         QStringLiteral("слишком глубокая рекурсия при вызове '%1'").arg(e->routine->display));
}

void Engine::initArray(Slot& s, const VarDecl& d, const Expr* call)
{
    if (!s.arr)
        s.arr = std::make_unique<ArrayStore>();
    s.arr->lo = d.lo;
    s.arr->hi = d.hi;
    s.arr->elemType = d.type;
    const TPasValue def = (d.type == Str || d.type == Char) ? TPasValue::fromString(QString()) : TPasValue();
    sizeArray(*s.arr, size_t(d.hi - d.lo + 1), def, call->line, call->begin, call->end);
}

void Engine::storeArg(Slot& s, const Expr* arg)
{
    TPasValue v;
    eval(arg, v);
    store(s.v, s.type, std::move(v), arg);
}

void Engine::callFunc(const Expr* e, TPasValue& out)
{
    const FuncEntry& fe = funcs[size_t(e->idx)];
    if (!fe.fn)
        fail(e, TPascalInterpreter::CallRefused, QStringLiteral("функция '%1' недоступна").arg(fe.name));
    const size_t n = e->kids.size();
    TPasArguments args;
    args.reserve(n);
    struct Ref { TPasValue* p; VType type; };
    std::vector<Ref> refs(n, Ref{nullptr, Dynamic});
    for (size_t i = 0; i < n; ++i) {
        const Expr* a = e->kids[i].get();
        switch (a->op) {
        case XOp::Global: case XOp::Local: case XOp::LocalRef: case XOp::GlobalElem: case XOp::LocalElem: {
            VType type;
            TPasValue* p = lref(a, type);
            refs[i] = Ref{p, type};
            args.emplace_back(p->kind == TPasValue::Unset ? TPasValue() : *p, true);
            break;
        }
        default: {
            TPasValue v;
            eval(a, v);
            args.emplace_back(std::move(v), false);
            break;
        }
        }
    }
    TPasValue result;
    bool ok = false;
    try {
        ok = fe.fn(owner, args, result);
    } catch (const EQnError& x) {
        fail(e, TPascalInterpreter::FunctionFailed, x.message());
    } catch (const std::exception& x) {
        fail(e, TPascalInterpreter::FunctionFailed, QString::fromUtf8(x.what()));
    } catch (...) {
        fail(e, TPascalInterpreter::FunctionFailed, QStringLiteral("ошибка в функции '%1'").arg(fe.name));
    }
    if (!ok)
        fail(e, TPascalInterpreter::CallRefused, QStringLiteral("функция '%1' отклонила вызов").arg(fe.name));
    for (size_t i = 0; i < n; ++i) {
        if (refs[i].p && args[i].isWritten()) {
            TPasValue v = args[i].value();
            if (v.kind == TPasValue::String)
                madeString(v.text.size(), e);
            store(*refs[i].p, refs[i].type, std::move(v), e->kids[i].get());
        }
    }
    if (result.kind == TPasValue::Unset)
        result.setNumber(0);
    else if (result.kind == TPasValue::String)
        madeString(result.text.size(), e);
    out = std::move(result);
}

} // namespace pascal_detail

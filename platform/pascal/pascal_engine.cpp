#include "platform/pascal/pascal_engine.h"
#include <cmath>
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

inline qint64 toInt(long double x)
{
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
    TPasValue v;
    eval(e, v);
    if (v.kind != TPasValue::Number)
        fail(e, TPascalInterpreter::RuntimeError,
             QStringLiteral("условие должно быть логическим значением, а не строкой"));
    return v.number != 0;
}

Engine::Flow Engine::exec(const Stmt* s)
{
    switch (s->op) {
    case SOp::Empty:
        return Normal;
    case SOp::Block:
        return execList(s->list);
    case SOp::Assign: {
        if (s->expr->num) {
            const Expr* t = s->target.get();
            const long double x = numOf(s->expr.get());
            if (t->op == XOp::Local && t->vtype != Str && t->vtype != Char)
                frame[t->idx].v.setNumber(x);
            else
                assignNumber(t, x);
            return Normal;
        }
        TPasValue v;
        eval(s->expr.get(), v);
        assign(s->target.get(), std::move(v));
        return Normal;
    }
    case SOp::AddAssign: {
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
                return Normal;
            }
            r.setNumber(y);
        } else {
            eval(rhs, r);
        }
        TPasValue* p = lref(t, type);
        if (p->kind == TPasValue::Unset)
            fail(add->kids[0].get(), TPascalInterpreter::RuntimeError,
                 QStringLiteral("переменной '%1' не присвоено значение").arg(add->kids[0]->display));
        QString err;
        if (!applyOp(XOp::Add, *p, r, err))
            fail(add, TPascalInterpreter::RuntimeError, err);
        return Normal;
    }
    case SOp::Call: {
        TPasValue v;
        eval(s->expr.get(), v);
        return Normal;
    }
    case SOp::If:
        if (truth(s->expr.get()))
            return exec(s->s1.get());
        return s->s2 ? exec(s->s2.get()) : Normal;
    case SOp::While:
        while (truth(s->expr.get())) {
            const Flow f = exec(s->s1.get());
            if (f == Break)
                break;
            if (f == Exit)
                return Exit;
        }
        return Normal;
    case SOp::Repeat:
        while (true) {
            const Flow f = execList(s->list);
            if (f == Break)
                break;
            if (f == Exit)
                return Exit;
            if (truth(s->expr.get()))
                break;
        }
        return Normal;
    case SOp::For: {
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
                var->setNumber(c);
                const Flow f = exec(body);
                if (f == Break)
                    break;
                if (f == Exit)
                    return Exit;
            }
        } else {
            for (long double c = from; c >= to; c -= 1) {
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
    case SOp::Case: {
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
    case SOp::Break:
        return Break;
    case SOp::Continue:
        return Continue;
    case SOp::Exit:
        return Exit;
    }
    return Normal;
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
        if (i < a->lo || i > a->hi)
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
        if (i < 1 || i > p->text.size())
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

long double Engine::evalNum(const Expr* e)
{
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
        fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("переменная '%1' не содержит числа").arg(e->display));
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
    TPasValue v;
    evalSlow(e, v);
    return v.number;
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
        if (i < 1 || i > out.text.size())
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
            default: break;
            }
        }
        QString err;
        if (!applyOp(e->op, out, r, err))
            fail(e, TPascalInterpreter::RuntimeError, err);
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
    if (depth >= kMaxDepth)
        fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("слишком глубокая рекурсия при вызове '%1'").arg(r->display));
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
            if (!s.arr)
                s.arr = std::make_unique<ArrayStore>();
            s.arr->lo = d.lo;
            s.arr->hi = d.hi;
            s.arr->elemType = d.type;
            const TPasValue def = (d.type == Str || d.type == Char) ? TPasValue::fromString(QString()) : TPasValue();
            s.arr->elems.assign(size_t(d.hi - d.lo + 1), def);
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
            if (arg->num && s.type != Str && s.type != Char) {
                s.v.setNumber(numOf(arg));
            } else {
                TPasValue v;
                eval(arg, v);
                store(s.v, s.type, std::move(v), arg);
            }
        }
    }

    Slot* savedFrame = frame;
    frame = f;
    ++depth;
    execList(r->body);
    --depth;
    frame = savedFrame;
    chunkIdx = savedIdx;
    chunkUsed = savedUsed;
    return f;   // the popped frame stays intact until the next call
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
            store(*refs[i].p, refs[i].type, std::move(v), e->kids[i].get());
        }
    }
    if (result.kind == TPasValue::Unset)
        result.setNumber(0);
    out = std::move(result);
}

} // namespace pascal_detail

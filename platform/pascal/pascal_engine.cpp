/*
 * Runs a parsed Pascal program by walking its statement tree, and holds the binary-operator rules
 * shared with expression evaluation. execute parses the text into program, then passes each main
 * statement to exec, which switches on the statement kind and hands the bulkier kinds to noinline
 * helpers so that exec's own stack frame stays small under deep recursion. Control flow travels
 * back as the returned Flow: Break and Exit climb through execList and stop at the nearest loop or
 * routine, while loops treat Continue as the end of one pass. Assignments find their destination
 * with lref and convert the value to the declared type with store. Errors are thrown as PasError
 * carrying the node's line and source span.
 */
#include "platform/pascal/pascal_engine.h"
#include <cmath>
#include "platform/pascal/pascal_interpreter.h"
#include "platform/pascal/pascal_parser.h"

namespace pascal_detail {

// Gives the Pascal spelling of an operator for error messages; Sub and Neg both give "-", and any
// operator not listed gives "?".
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

// Turns a three-way comparison result c (negative, zero or positive) into 1 or 0 for the given
// comparison; every operator other than Eq, Ne, Lt, Gt and Le is treated as Ge. For example, Le
// with c = -3 gives 1.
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

} // namespace

// Numbers combine arithmetically, and comparisons and and/or yield 1 or 0. Two strings allow only
// + (concatenation) and the six comparisons. A string paired with a number fails with a
// mixed-types message.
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
            // Both operands are truncated toward zero by toInt before dividing, so 7.9 div 2.1 is
            // 7 div 2 = 3. A divisor outside the 64-bit range becomes 0 under toInt and is
            // reported as division by zero.
            const qint64 xi = toInt(x), yi = toInt(y);
            if (yi == 0) { err = QStringLiteral("деление на ноль"); return false; }
            // With a divisor of -1, div is the negation done in long double and mod is 0 for every
            // x, so the integer division itself is skipped.
            if (yi == -1)
                a.number = op == XOp::IDiv ? -(long double)xi : 0;   // no overflow trap on INT64_MIN
            else
                a.number = op == XOp::IDiv ? xi / yi : xi % yi;
            return true;
        }
        // Any nonzero value counts as true. Both operands were evaluated before this point, so
        // nothing short-circuits here.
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
        // A string comparison replaces the text in a with a Number of 1 or 0; for example, 'B' <
        // 'a' gives 1 because uppercase letters have lower codes.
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

// Never returns: the message is prefixed with the node's line number, and the node's begin and end
// offsets travel with the error so that run can quote the failing source text.
void Engine::fail(const Expr* at, int code, const QString& message)
{
    throw PasError{code, QStringLiteral("Строка %1: %2").arg(at->line).arg(message), at->line, at->begin, at->end};
}

// Same as the expression overload, taking the line and span from a statement.
void Engine::fail(const Stmt* at, int code, const QString& message)
{
    throw PasError{code, QStringLiteral("Строка %1: %2").arg(at->line).arg(message), at->line, at->begin, at->end};
}

// The name must already be upper-cased. An unknown name gives null unless create is set, in which
// case a new Unset slot is appended. globals is a deque, so emplace_back leaves the addresses of
// earlier slots valid for globalIndex and for the tree that points at them.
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
    // The program goes first because its tree holds pointers into globals.
    program.reset();
    globalIndex.clear();
    globals.clear();
    // Array accounting is recomputed from what is still held rather than set to zero, while string
    // accounting starts over at zero.
    memArrays = arrayBytesHeld();
    memStrings = 0;
}

void Engine::execute(const QString& text)
{
    // Routine-frame state is reset before parsing, so a run that follows a failed one starts with
    // no frame, depth 0 and the first chunk empty.
    program.reset();
    frame = nullptr;
    chunkIdx = 0;
    chunkUsed = 0;
    depth = 0;
    // The returned tree points into this engine's globals, which must outlive it.
    program = parseProgram(*this, text);
    // Only Exit stops the main list; a Break or Continue returned at top level just moves on to
    // the next statement.
    for (const StmtP& s : program->main)
        if (exec(s.get()) == Exit)
            break;
}

// Stops at the first statement whose flow is not Normal and hands that flow to the enclosing
// statement.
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
    // Fast path for nodes marked num: nonzero counts as true. Other nodes go to truthSlow, which
    // rejects a string condition.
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
    // Each statement compares its frame address with the stack floor first, so runaway recursion
    // through routine calls throws a positioned error before the thread stack overflows.
    if (stackShort())
        stackFail(s);
    try {
        switch (s->op) {
        case SOp::Empty:
            return Normal;
        case SOp::Block:
            return execList(s->list);
        case SOp::Assign:
            // A numeric right side is computed without building a TPasValue. A Local target that
            // is not Str or Char is written in place; any other target goes through assignNumber.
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
            // The call's result, if any, is discarded by execCall.
            execCall(s);
            return Normal;
        case SOp::If:
            if (truth(s->expr.get()))
                return exec(s->s1.get());
            return s->s2 ? exec(s->s2.get()) : Normal;
        case SOp::While:
            // The condition is checked before each pass. step counts the pass toward the next poll
            // of cancellation and time.
            while (truth(s->expr.get())) {
                step(s);
                const Flow f = exec(s->s1.get());
                if (f == Break)
                    break;
                if (f == Exit)
                    return Exit;
            }
            return Normal;
        // The body runs at least once, and the loop ends when the condition becomes true: repeat
        // ... until true runs the body once.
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
            // Exit climbs until the routine call that ran it, or until execute stops the main
            // list.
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

// A call statement evaluates the call expression and drops the value.
void Engine::execCall(const Stmt* s)
{
    TPasValue v;
    eval(s->expr.get(), v);
}

void Engine::execAddAssign(const Stmt* s)
{
    // x := x + y without copying x: strings grow in place.
    const Expr* t = s->target.get();
    // expr is the Add node of x + y: kids[1] is the addend, and kids[0] is used only to name the
    // variable in an error.
    const Expr* add = s->expr.get();
    const Expr* rhs = add->kids[1].get();
    VType type;
    TPasValue r;
    // A numeric addend added to a target that already holds a Number is summed in place, with no
    // conversion to the declared type.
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
    // Here the target is located after the addend has been evaluated.
    TPasValue* p = lref(t, type);
    if (p->kind == TPasValue::Unset)
        fail(add->kids[0].get(), TPascalInterpreter::RuntimeError,
             QStringLiteral("переменной '%1' не присвоено значение").arg(add->kids[0]->display));
    const bool text = p->kind == TPasValue::String && r.kind == TPasValue::String;
    // Room is checked against the combined length before concatenating, but only the added
    // characters are reported afterwards: 'ab' += 'cde' checks 5 characters and records 3.
    if (text)
        checkStringRoom(qint64(p->text.size()) + r.text.size(), add);
    QString err;
    if (!applyOp(XOp::Add, *p, r, err))
        fail(add, TPascalInterpreter::RuntimeError, err);
    if (text)
        madeString(r.text.size(), add);
}

// Both bounds are evaluated once and truncated toward zero, and the counter runs in a long double
// stepping by 1 or -1. The variable is overwritten from the counter on every pass, so changes the
// body makes to it do not alter the number of passes. For example, for i := 1.9 to 3 runs with 1,
// 2 and 3, and a start past the end runs no passes.
Engine::Flow Engine::execFor(const Stmt* s)
{
    TPasValue a, b;
    eval(s->expr.get(), a);
    eval(s->expr2.get(), b);
    if (!a.isNumber() || !b.isNumber())
        fail(s, TPascalInterpreter::RuntimeError, QStringLiteral("границы цикла for должны быть числами"));
    VType type;
    // The loop variable is located once, before the first pass.
    TPasValue* var = lref(s->target.get(), type);
    const long double from = std::trunc(a.number), to = std::trunc(b.number);
    const Stmt* body = s->s1.get();
    const bool down = s->down;
    const long double by = down ? -1 : 1;
    for (long double c = from; down ? c >= to : c <= to; c += by) {
        step(s);
        var->setNumber(c);
        const Flow f = exec(body);
        if (f == Break)
            break;
        if (f == Exit)
            return Exit;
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

// Returns the storage of an assignable expression and reports its declared type through type.
// LocalRef follows a var parameter's pointer into the caller's storage. An element index is
// evaluated, truncated and checked against lo..hi, then offset by lo: in an array [5..9], index
// 7.6 becomes 7 and selects elems[2].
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
        // Any other expression is not assignable.
        fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("ожидалась переменная"));
    }
}

// Converts v to the declared type. Unset becomes 0. Dynamic takes the value as it is. Integer,
// Real and Boolean parse strings with pasTextToNumber and fail on text that does not read as a
// number. Str and Char format numbers with pasNumberToText.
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

// A Global uses its slot's type, while a Local uses the vtype recorded on the node. A number going
// into a Local that is not Str or Char bypasses store.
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
    // Replaces one character of a string in place: the target must already hold a string, the
    // index is 1-based within its length, and the value must be a one-character string. For
    // example, s := 'abc'; s[2] := 'X' leaves 'aXc'.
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

} // namespace pascal_detail

/*
 * Evaluates expressions on two tiers. evalNum serves nodes the tree marks num and returns a long
 * double directly, reading literals, locals and array elements without building a TPasValue; when
 * an operand is not numeric it falls back to slowNumber, which goes through evalSlow. evalSlow
 * handles every expression kind, checks for unset variables and wrong kinds, and leaves strings
 * and mixed operands to applyOp. Both check the stack floor on entry because nested expressions
 * recurse, and both share divide for the div, mod and / rules.
 */
#include "platform/pascal/pascal_engine.h"
#include <algorithm>
#include <cmath>
#include "platform/pascal/pascal_interpreter.h"

// Evaluating expressions: the numeric fast path and the general one.
namespace pascal_detail {

namespace {

// Copies a value; numbers skip the string member.
inline void copyValue(TPasValue& out, const TPasValue& v)
{
    // A number copies only its kind and value, which avoids assigning the string member.
    if (v.kind == TPasValue::Number) {
        out.kind = TPasValue::Number;
        out.number = v.number;
        // Stale text is dropped so that out does not keep an old string alive.
        if (!out.text.isNull())
            out.text = QString();
    } else {
        out = v;
    }
}

} // namespace

// Integer division and remainder of the operands truncated toward zero, and
// real division; both sides fail on a zero divisor.
long double Engine::divide(const Expr* e, long double x, long double y)
{
    if (e->op == XOp::FDiv) {
        if (y == 0)
            fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("деление на ноль"));
        return x / y;
    }
    // C++ truncating division gives -7 div 2 = -3 and -7 mod 2 = -1.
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
        // Only a global that holds a Number is read here; an Unset or String global fails through
        // failNotNumber.
        if (e->slot->v.kind == TPasValue::Number)
            return e->slot->v.number;
        failNotNumber(e);
    case XOp::GlobalElem:
    case XOp::LocalElem: {
        VType type;
        return lref(e, type)->number;
    }
    // Neg and Not are fast only when their operand is numeric; otherwise the break leads to
    // slowNumber, which checks the kind.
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
        // The left operand is evaluated before the right, on both tiers.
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
        // Short-circuit: a false left side of and gives 0, and a true left side of or gives 1,
        // without evaluating the right side. The result is 1 or 0, so 5 and 7 gives 1.
        if (a->num && b->num) {
            const bool left = evalNum(a) != 0;
            if (e->op == XOp::And ? !left : left)
                return left ? 1 : 0;
            return evalNum(b) != 0 ? 1 : 0;
        }
        break;
    case XOp::CallRoutine:
        // invoke returns the routine's frame, and slot 0 holds Result.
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

// A local or global that is not Str or Char takes the number directly, which matches what store
// would do for a number. Strings, elements and var parameters go through assign and are converted
// there.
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
    // A global that was never assigned is an error, reported with its name.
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
    // Elements are copied whole after lref's bounds check.
    case XOp::GlobalElem:
    case XOp::LocalElem: {
        VType type;
        out = *lref(e, type);
        return;
    }
    // The string is evaluated into out, then replaced by the single character at a 1-based,
    // truncated index: 'abc'[2.7] gives 'b'.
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
        // Not gives 1 for 0 and 0 for any other number.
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
    // Both operands are evaluated, left then right, before their kinds are checked. Two numbers
    // are handled inline, and everything else goes to applyOp.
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
        // Reached for names that did not resolve to a variable, routine or function.
        fail(e, TPascalInterpreter::RuntimeError, QStringLiteral("неразрешённое имя '%1'").arg(e->display));
    }
}

} // namespace pascal_detail

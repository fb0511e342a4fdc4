/*
 * Runs calls made by the interpreted script. invoke() carves a frame of slots for a script routine
 * from chunks the engine keeps in stack order, then binds the arguments by value or by reference.
 * It then runs the body with that frame current and restores the caller's frame and chunk
 * position. callRoutine takes a function's result from slot 0. callFunc calls a registered host
 * function with copies of its arguments and turns anything it throws into a run failure. It then
 * stores back the variable arguments the function marked as written.
 */
#include "platform/pascal/pascal_engine.h"
#include <algorithm>
#include <cmath>
#include "platform/core/error.h"
#include "platform/core/run_limit.h"
#include "platform/pascal/pascal_interpreter.h"

// Calls of the script's routines and of the registered functions.
namespace pascal_detail {

void Engine::callRoutine(const Expr* e, TPasValue& out)
{
    Slot* f = invoke(e);
    // A function's result sits in slot 0 of the popped frame. A procedure call yields 0.
    if (e->routine->isFunction)
        out = std::move(f[0].v);
    else
        out.setNumber(0);
}

Slot* Engine::invoke(const Expr* e)
{
    const Routine* r = e->routine;
    // Each script call recurses in C++ through execList, so both the depth count and the native
    // stack are checked before anything is set up.
    if (depth >= kMaxDepth || stackShort())
        failRecursion(e);
    step(e);
    const int n = int(r->vars.size());

    // Carve the frame; a nested call in an argument takes the space after it.
    const size_t savedIdx = chunkIdx;
    const int savedUsed = chunkUsed;
    if (chunks.empty())
        chunks.push_back(std::make_unique<Slot[]>(kChunk));
    // A frame never spans two chunks. If only 10 slots are left and the routine needs 12, it
    // starts at the next chunk, and the rest of the current one stays unused until the frame is
    // popped.
    if (chunkUsed + n > kChunk) {
        ++chunkIdx;
        chunkUsed = 0;
        // Chunks are kept once made, so later calls only reuse memory.
        if (chunkIdx == chunks.size())
            chunks.push_back(std::make_unique<Slot[]>(kChunk));
    }
    Slot* f = chunks[chunkIdx].get() + chunkUsed;
    chunkUsed += n;

    // Slot 0 holds a function's result, the next paramCount slots hold the parameters, and the
    // locals come after them.
    const int first = r->isFunction ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const VarDecl& d = r->vars[size_t(i)];
        Slot& s = f[i];
        s.type = d.type;
        s.ref = nullptr;
        // Parameters are filled by the next loop; here they only get their type and a cleared ref.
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
    // Arguments are evaluated while the caller's frame is still current, so they read the caller's
    // variables. chunkUsed has already moved past this frame, so a call inside an argument gets
    // the space after it.
    for (int i = 0; i < r->paramCount; ++i) {
        Slot& s = f[first + i];
        const Expr* arg = e->kids[size_t(i)].get();
        if (r->byRef[size_t(first + i)]) {
            // A by-reference parameter points at the caller's variable, and lref reports that
            // variable's type in refType.
            s.ref = lref(arg, s.refType);
        } else {
            // A numeric argument is taken directly as a number unless the parameter holds a string
            // or char, which goes through eval and store.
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
    // Putting back the saved position pops the frame without clearing its slots, which lets
    // callRoutine read f[0] afterwards.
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
    // An ArrayStore left in the slot by an earlier call is reused and only resized.
    if (!s.arr)
        s.arr = std::make_unique<ArrayStore>();
    s.arr->lo = d.lo;
    s.arr->hi = d.hi;
    s.arr->elemType = d.type;
    const TPasValue def = (d.type == Str || d.type == Char) ? TPasValue::fromString(QString()) : TPasValue();
    // The array gets hi - lo + 1 elements, each set to the default: lo 1 and hi 10 give 10
    // elements.
    sizeArray(*s.arr, size_t(d.hi - d.lo + 1), def, call->line, call->begin, call->end);
}

void Engine::storeArg(Slot& s, const Expr* arg)
{
    TPasValue v;
    eval(arg, v);
    // store converts the value to the slot's declared type.
    store(s.v, s.type, std::move(v), arg);
}

void Engine::callFunc(const Expr* e, TPasValue& out)
{
    const FuncEntry& fe = funcs[size_t(e->idx)];
    // An entry without a function fails the call as refused before any argument is evaluated.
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
            // A variable or array element goes in as a copy marked true, and an unset value is
            // passed as a default TPasValue. refs keeps where to store back what the function
            // writes.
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
    } catch (const ERunStopped& x) {
        // Work of the function that the run's own limits ended ends the run as they do.
        fail(e, x.reason() == TRunLimit::srTimedOut ? TPascalInterpreter::TimedOut : TPascalInterpreter::Cancelled,
             x.message());
    } catch (const EQnError& x) {
        fail(e, TPascalInterpreter::FunctionFailed, x.message());
    } catch (const std::exception& x) {
        fail(e, TPascalInterpreter::FunctionFailed, QString::fromUtf8(x.what()));
    } catch (...) {
        fail(e, TPascalInterpreter::FunctionFailed, QStringLiteral("ошибка в функции '%1'").arg(fe.name));
    }
    // A function that returns false refuses the call, and its written arguments are not stored
    // back.
    if (!ok)
        fail(e, TPascalInterpreter::CallRefused, QStringLiteral("функция '%1' отклонила вызов").arg(fe.name));
    for (size_t i = 0; i < n; ++i) {
        // Only variable arguments the function marked as written are stored back, and each
        // string's length is passed to madeString first.
        if (refs[i].p && args[i].isWritten()) {
            TPasValue v = args[i].value();
            if (v.kind == TPasValue::String)
                madeString(v.text.size(), e);
            store(*refs[i].p, refs[i].type, std::move(v), e->kids[i].get());
        }
    }
    // A function that set no result gives 0.
    if (result.kind == TPasValue::Unset)
        result.setNumber(0);
    else if (result.kind == TPasValue::String)
        madeString(result.text.size(), e);
    out = std::move(result);
}

} // namespace pascal_detail

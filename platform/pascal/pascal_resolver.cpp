/*
 * Binds the names of a parsed Program in fixed phases and rewrites its nodes in place. First the
 * declared globals get their slots, types, array storage and initial values. Then every plain name
 * the text assigns gets a global slot, so that later lookups find it. Next each statement and
 * expression is walked with the current routine in m_cur, turning Name, Call and Index nodes into
 * local, global, element or call nodes, and x := x + y into AddAssign. Last, numeric flags are
 * set, which needs the slots, types and routines filled in by the earlier phases. Any failure
 * throws a syntax PasError carrying a line and a source span.
 */
#include "platform/pascal/pascal_resolver.h"
#include "platform/pascal/pascal_interpreter.h"

namespace pascal_detail {

namespace {

// String and Char variables start as an empty string; every other type starts as the number 0.
TPasValue defaultValue(VType t)
{
    if (t == Str || t == Char)
        return TPasValue::fromString(QString());
    return TPasValue::fromNumber(0);
}

// Binds every name of a parsed program: locals and parameters of the routine
// it sits in, constants, routines, the engine's global variables (creating
// those the text assigns) and registered functions; sizes the global arrays,
// sets initial values and flags the nodes that always give a number.
class Resolver
{
public:
    Resolver(Engine& e, Program& p) : m_eng(e), m_prog(&p) {}
    void run() { resolveProgram(); }

private:
    Engine& m_eng;
    Program* m_prog;
    // Null while the main block is resolved, so only globals and program constants are visible
    // there; otherwise it is the routine whose locals, parameters and constants are searched
    // first.
    Routine* m_cur = nullptr;   // routine being resolved

    // Puts the node's line in front of the message and passes its begin/end span on with the
    // error.
    [[noreturn]] void failAt(const Expr* e, const QString& msg) const
    {
        throw PasError{TPascalInterpreter::SyntaxError, QStringLiteral("Строка %1: %2").arg(e->line).arg(msg),
                       e->line, e->begin, e->end};
    }
    // Resolving recurses with the text's nesting: it stops where the run's
    // stack would run short.
    void checkStack(const Expr* at) const
    {
        if (m_eng.stackShort())
            failAt(at, QStringLiteral("слишком глубокая вложенность выражения"));
    }
    // Statement form of the check above: the error uses the statement's own line and span.
    void checkStack(const Stmt* at) const
    {
        if (m_eng.stackShort())
            throw PasError{TPascalInterpreter::SyntaxError,
                           QStringLiteral("Строка %1: слишком глубокая вложенность операторов").arg(at->line), at->line,
                           at->begin, at->end};
    }

    // The main block (null routine) has no local names. In a routine, a function's own name, its
    // indexed parameters and locals, and its constants all count as local.
    bool isLocalName(const Routine* r, const QString& n) const
    {
        if (!r)
            return false;
        if (r->isFunction && n == r->name)
            return true;
        return r->index.contains(n) || r->consts.contains(n);
    }

    // Assigned names that are neither local nor declared become globals, so
    // a read before the textual assignment (in a loop) finds them.
    void collectTargets(const std::vector<StmtP>& list, const Routine* r)
    {
        for (const StmtP& s : list)
            collectTargets(s.get(), r);
    }

    // Program constants and routine names are skipped so that resolveTarget can report assignments
    // to them. Registered function names are not excluded here and so do get a slot.
    void collectTargets(const Stmt* s, const Routine* r)
    {
        if (!s)
            return;
        checkStack(s);
        // Only plain-name targets of := and for count; indexed targets name arrays or strings that
        // must exist already.
        if ((s->op == SOp::Assign || s->op == SOp::For) && s->target->op == XOp::Name) {
            const QString& n = s->target->name;
            if (!isLocalName(r, n) && !m_prog->consts.contains(n) && !m_prog->routineIndex.contains(n)) {
                Slot* g = m_eng.globalSlot(n, true);
                Q_UNUSED(g);
            }
        }
        // Only statements are walked, not expressions, so out arguments of registered functions
        // get their slots later in resolveCall.
        collectTargets(s->s1.get(), r);
        collectTargets(s->s2.get(), r);
        collectTargets(s->list, r);
        for (const CaseArm& a : s->arms)
            collectTargets(a.body.get(), r);
    }

    void resolveProgram()
    {
        for (const VarDecl& d : m_prog->globals) {
            // The slot may already hold an array, which the branches below either reuse and resize
            // or release.
            Slot* g = m_eng.globalSlot(d.name, true);
            g->type = d.type;
            g->ref = nullptr;
            if (d.isArray) {
                if (!g->arr)
                    g->arr = std::make_unique<ArrayStore>();
                g->arr->lo = d.lo;
                g->arr->hi = d.hi;
                g->arr->elemType = d.type;
                // The element count is hi - lo + 1, so array[1..10] gets 10 elements, each filled
                // with the type's default. The scalar value of an array slot is then left empty.
                m_eng.sizeArray(*g->arr, size_t(d.hi - d.lo + 1), defaultValue(d.type), d.line, 0, 0);
                g->v = TPasValue();
            } else {
                // A name declared as a scalar loses any array storage its slot still carries.
                if (g->arr) {
                    m_eng.releaseArray(*g->arr);
                    g->arr.reset();
                }
                g->v = d.hasInit ? d.init : defaultValue(d.type);
                if (d.hasInit)
                    coerceInit(g->v, d);
            }
        }
        // All targets are collected before any resolution, so a routine resolved early still finds
        // a global that only main, or a later routine, assigns.
        collectTargets(m_prog->main, nullptr);
        for (const auto& r : m_prog->routines)
            collectTargets(r->body, r.get());

        m_cur = nullptr;
        for (StmtP& s : m_prog->main)
            resolveStmt(s.get());
        for (auto& r : m_prog->routines) {
            m_cur = r.get();
            // Routine variable initialisers are coerced to their declared type here, while routine
            // bodies are resolved; global ones were coerced above.
            for (VarDecl& d : r->vars)
                if (d.hasInit)
                    coerceInit(d.init, d);
            for (StmtP& s : r->body)
                resolveStmt(s.get());
        }
        // Marking waits until everything is resolved, because it reads the op, slot, vtype and
        // routine fields that resolution sets.
        m_cur = nullptr;
        for (StmtP& s : m_prog->main)
            markNumeric(s.get());
        for (auto& r : m_prog->routines)
            for (StmtP& s : r->body)
                markNumeric(s.get());
    }

    // Boolean counts as numeric together with Integer and Real.
    static bool numericType(VType t) { return t == Integer || t == Real || t == Boolean; }

    // Flags the nodes that always give a number, so the executor can skip
    // the string side of values there.
    void markNumeric(Expr* e)
    {
        // Children are marked first (post-order), so Add can combine the flags of both operands: 1
        // + 2 is numeric, but 'a' + 1 is not, because the literal 'a' is a string.
        if (!e)
            return;
        checkStack(e);
        for (auto& k : e->kids)
            markNumeric(k.get());
        switch (e->op) {
        case XOp::Lit: e->num = e->lit.isNumber(); break;
        case XOp::Local: case XOp::LocalElem: e->num = numericType(e->vtype); break;
        case XOp::Global: e->num = numericType(e->slot->type); break;
        case XOp::GlobalElem: e->num = numericType(e->slot->arr->elemType); break;
        case XOp::Add: e->num = e->kids[0]->num && e->kids[1]->num; break;
        case XOp::Neg: case XOp::Not: case XOp::Sub: case XOp::Mul: case XOp::FDiv: case XOp::IDiv:
        case XOp::Mod: case XOp::And: case XOp::Or: case XOp::Eq: case XOp::Ne: case XOp::Lt:
        case XOp::Gt: case XOp::Le: case XOp::Ge:
            e->num = true;
            break;
        // A script call is numeric only for a function with a numeric result type; registered
        // calls (CallFunc) fall to the default, which is false.
        case XOp::CallRoutine: e->num = e->routine->isFunction && numericType(e->routine->resultType); break;
        default: e->num = false; break;
        }
    }

    void markNumeric(Stmt* s)
    {
        // Visits the target, both expressions, the sub-statements, the statement list and every
        // case arm body.
        if (!s)
            return;
        checkStack(s);
        markNumeric(s->target.get());
        markNumeric(s->expr.get());
        markNumeric(s->expr2.get());
        markNumeric(s->s1.get());
        markNumeric(s->s2.get());
        for (auto& x : s->list)
            markNumeric(x.get());
        for (CaseArm& a : s->arms)
            markNumeric(a.body.get());
    }

    // A number given to a Str or Char variable becomes its text; a string given to a numeric
    // variable is parsed, and failure throws with the declaration's line and an empty span. All
    // other pairs are left unchanged.
    void coerceInit(TPasValue& v, const VarDecl& d)
    {
        if ((d.type == Str || d.type == Char) && v.isNumber())
            v.setString(pasNumberToText(v.number));
        else if ((d.type == Integer || d.type == Real || d.type == Boolean) && v.isString()) {
            long double n;
            if (!pasTextToNumber(v.text, n))
                throw PasError{TPascalInterpreter::SyntaxError,
                               QStringLiteral("Строка %1: нельзя преобразовать '%2' в число").arg(d.line).arg(v.text),
                               d.line, 0, 0};
            v.setNumber(n);
        }
    }

    // A variable by name: local (parameters, Result), then global.
    bool resolveVar(Expr* e)
    {
        // Inside a function RESULT maps to slot 0, the result; a local or parameter becomes
        // LocalRef when passed by reference, otherwise Local, and takes its declared type.
        if (m_cur) {
            int idx = -1;
            if (m_cur->isFunction && e->name == QLatin1String("RESULT"))
                idx = 0;
            else
                idx = m_cur->index.value(e->name, -1);
            if (idx >= 0) {
                e->idx = idx;
                e->op = m_cur->byRef[size_t(idx)] ? XOp::LocalRef : XOp::Local;
                e->vtype = m_cur->vars[size_t(idx)].type;
                return true;
            }
            // A routine constant stops the search, so a global of the same name cannot hide it;
            // constByName then takes over.
            if (m_cur->consts.contains(e->name))
                return false;
        }
        // The lookup does not create a slot: an unknown name returns false.
        if (Slot* g = m_eng.globalSlot(e->name, false)) {
            e->op = XOp::Global;
            e->slot = g;
            return true;
        }
        return false;
    }

    bool isArrayVar(const Expr* e) const
    {
        // Reached only after resolveVar succeeded, so a Local means m_cur is set. LocalRef is
        // never reported as an array.
        if (e->op == XOp::Local)
            return m_cur->vars[size_t(e->idx)].isArray;
        if (e->op == XOp::Global)
            return e->slot->arr != nullptr;
        return false;
    }

    bool constByName(Expr* e)
    {
        // Routine constants are searched before program constants, so the routine's own constant
        // wins. A hit turns the node into a literal.
        const QHash<QString, TPasValue>* maps[] = {m_cur ? &m_cur->consts : nullptr, &m_prog->consts};
        for (const auto* m : maps) {
            if (m && m->contains(e->name)) {
                e->op = XOp::Lit;
                e->lit = m->value(e->name);
                return true;
            }
        }
        return false;
    }

    void resolveValue(Expr* e)
    {
        checkStack(e);
        switch (e->op) {
        case XOp::Lit:
            return;
        case XOp::Name:
            // A bare name is tried as a variable, then as a constant, then as a call without
            // arguments.
            if (resolveVar(e)) {
                if (isArrayVar(e))
                    failAt(e, QStringLiteral("массив '%1' используется без индекса").arg(e->display));
                return;
            }
            if (constByName(e))
                return;
            resolveCall(e);
            return;
        case XOp::Call:
            resolveCall(e);
            return;
        case XOp::Index:
            resolveIndex(e);
            return;
        default:
            // Operator nodes are resolved child by child.
            for (auto& k : e->kids)
                resolveValue(k.get());
            return;
        }
    }

    void resolveIndex(Expr* e)
    {
        // The index is resolved first. A temporary Name node then stands for the base, with its
        // span covering the displayed name.
        resolveValue(e->kids[0].get());
        auto base = std::make_unique<Expr>();
        base->op = XOp::Name;
        base->line = e->line;
        base->begin = e->begin;
        base->end = e->begin + int(e->display.size());
        base->name = e->name;
        base->display = e->display;
        if (!resolveVar(base.get())) {
            if (m_prog->routineIndex.contains(e->name) || m_eng.funcIndex.contains(e->name))
                failAt(e, QStringLiteral("конструкция 'индекс результата функции' не поддерживается"));
            failAt(e, QStringLiteral("неизвестный идентификатор '%1'").arg(e->display));
        }
        // An array base turns the node into an element access and keeps only the index child.
        if (isArrayVar(base.get())) {
            e->op = base->op == XOp::Local ? XOp::LocalElem : XOp::GlobalElem;
            e->idx = base->idx;
            e->slot = base->slot;
            e->vtype = base->vtype;
            return;
        }
        // Any other variable is indexed as a string: the base goes in front, so the children
        // become [base, index].
        e->op = XOp::StrIndex;
        e->kids.insert(e->kids.begin(), std::move(base));
    }

    // A variable argument: by-reference parameter or an argument that a
    // registered function may write back. Unknown names become globals.
    void resolveDesignator(Expr* e, const QString& routine)
    {
        if (e->op == XOp::Name) {
            if (resolveVar(e)) {
                if (isArrayVar(e))
                    failAt(e, QStringLiteral("массив '%1' используется без индекса").arg(e->display));
                return;
            }
            // Unknown names that are not constants, routines or registered functions get a new
            // global slot, just as assignment targets do.
            if (!(m_cur && m_cur->consts.contains(e->name)) && !m_prog->consts.contains(e->name)
                && !m_prog->routineIndex.contains(e->name) && !m_eng.funcIndex.contains(e->name)) {
                e->op = XOp::Global;
                e->slot = m_eng.globalSlot(e->name, true);
                return;
            }
        } else if (e->op == XOp::Index) {
            resolveIndex(e);
            // An array element is accepted. A string index, or a name that is a constant or
            // routine, falls through to the error.
            if (e->op != XOp::StrIndex)
                return;
        }
        failAt(e, QStringLiteral("параметр-переменная '%1' требует переменную").arg(routine));
    }

    void resolveCall(Expr* e, bool asValue = true)
    {
        // With parentheses, a name that is a local or RESULT cannot be called.
        if (e->parens && m_cur && (m_cur->index.contains(e->name) || (m_cur->isFunction && e->name == QLatin1String("RESULT"))))
            failAt(e, QStringLiteral("'%1' не является функцией").arg(e->display));
        if (Routine* r = m_prog->routineIndex.value(e->name, nullptr)) {
            if (int(e->kids.size()) != r->paramCount)
                failAt(e, QStringLiteral("неверное число параметров при вызове '%1': нужно %2, передано %3")
                              .arg(r->display).arg(r->paramCount).arg(e->kids.size()));
            // In a function, slot 0 holds the result, so parameter flags start at 1; for function
            // F(var a; b), byRef[1] belongs to a.
            const int first = r->isFunction ? 1 : 0;
            for (size_t i = 0; i < e->kids.size(); ++i) {
                if (r->byRef[first + i])
                    resolveDesignator(e->kids[i].get(), r->display);
                else
                    resolveValue(e->kids[i].get());
            }
            // Arguments are resolved before a procedure used as a value is rejected, so errors in
            // the arguments are reported first.
            if (asValue && !r->isFunction)
                failAt(e, QStringLiteral("процедура '%1' не возвращает значения").arg(r->display));
            e->op = XOp::CallRoutine;
            e->routine = r;
            return;
        }
        const int fn = m_eng.funcIndex.value(e->name, -1);
        if (fn >= 0) {
            // Registered calls get no argument count check. A bare name that resolveVar has
            // already bound is passed on to resolveValue, which then only visits its (empty)
            // children, so a whole array name is not rejected here.
            for (auto& k : e->kids) {
                Expr* a = k.get();
                if (a->op == XOp::Name && !resolveVar(a) && !constByName(a) && !m_prog->routineIndex.contains(a->name)
                    && !m_eng.funcIndex.contains(a->name)) {
                    // An out argument such as Val(S, V, Code): the variable is made here.
                    a->op = XOp::Global;
                    a->slot = m_eng.globalSlot(a->name, true);
                    continue;
                }
                resolveValue(a);
            }
            e->op = XOp::CallFunc;
            e->idx = fn;
            return;
        }
        // A global variable used with call syntax gets its own error; anything else is unknown.
        if (m_eng.globalSlot(e->name, false))
            failAt(e, QStringLiteral("'%1' не является функцией").arg(e->display));
        failAt(e, QStringLiteral("неизвестный идентификатор '%1'").arg(e->display));
    }

    void resolveTarget(Expr* t)
    {
        if (t->op == XOp::Index) {
            resolveIndex(t);
            return;
        }
        // Assigning to the function's own name writes slot 0 with the function's result type.
        if (m_cur && m_cur->isFunction && t->name == m_cur->name) {
            t->op = XOp::Local;
            t->idx = 0;
            t->vtype = m_cur->resultType;
            return;
        }
        if (resolveVar(t)) {
            if (isArrayVar(t))
                failAt(t, QStringLiteral("конструкция 'присваивание массива целиком' не поддерживается"));
            return;
        }
        // Because collectTargets already made slots for ordinary names, what reaches this point is
        // a constant or a script routine name.
        if ((m_cur && m_cur->consts.contains(t->name)) || m_prog->consts.contains(t->name))
            failAt(t, QStringLiteral("нельзя присвоить значение константе '%1'").arg(t->display));
        failAt(t, QStringLiteral("нельзя присвоить значение процедуре '%1'").arg(t->display));
    }

    // Only whole Global, Local and LocalRef nodes can match; element and string-index nodes never
    // do.
    static bool sameVar(const Expr* a, const Expr* b)
    {
        if (a->op != b->op)
            return false;
        if (a->op == XOp::Global)
            return a->slot == b->slot;
        return (a->op == XOp::Local || a->op == XOp::LocalRef) && a->idx == b->idx;
    }

    // True when evaluating e may change the variable v: a script routine
    // call, or v itself or a possible alias of it (var parameters).
    bool touches(const Expr* e, const Expr* v) const
    {
        checkStack(e);
        switch (e->op) {
        case XOp::CallRoutine:
            return true;
        case XOp::Global: case XOp::GlobalElem: case XOp::LocalRef:
            // Either side being a var parameter may alias any global, element or other var
            // parameter, so the answer is conservatively true.
            if (v->op == XOp::LocalRef || e->op == XOp::LocalRef)
                return true;
            break;
        default:
            break;
        }
        if (sameVar(e, v))
            return true;
        for (const auto& k : e->kids)
            if (touches(k.get(), v))
                return true;
        return false;
    }

    void resolveStmt(Stmt* s)
    {
        checkStack(s);
        switch (s->op) {
        case SOp::Empty: case SOp::Break: case SOp::Continue: case SOp::Exit:
            return;
        case SOp::Block:
            for (auto& x : s->list)
                resolveStmt(x.get());
            return;
        case SOp::Assign: {
            resolveTarget(s->target.get());
            resolveValue(s->expr.get());
            const Expr* t = s->target.get();
            const Expr* x = s->expr.get();
            // s := s + 'a' becomes AddAssign. s := s + F(s), where F is a script routine, stays
            // Assign, because F could change s before the append. Element targets are never
            // rewritten.
            if ((t->op == XOp::Global || t->op == XOp::Local || t->op == XOp::LocalRef) && x->op == XOp::Add
                && sameVar(x->kids[0].get(), t) && !touches(x->kids[1].get(), t))
                s->op = SOp::AddAssign;   // x := x + y appends in place
            return;
        }
        case SOp::Call: {
            Expr* e = s->expr.get();
            // A bare name is checked for a variable or a constant first, so the error says what
            // was found instead of a procedure.
            if (e->op == XOp::Name) {
                if (resolveVar(e))
                    failAt(e, QStringLiteral("ожидался вызов процедуры, найдена переменная '%1'").arg(e->display));
                if (constByName(e))
                    failAt(e, QStringLiteral("ожидался вызов процедуры, найдена константа '%1'").arg(e->display));
            }
            resolveCall(e, false);
            return;
        }
        case SOp::If:
            resolveValue(s->expr.get());
            resolveStmt(s->s1.get());
            if (s->s2)
                resolveStmt(s->s2.get());
            return;
        case SOp::While:
            resolveValue(s->expr.get());
            resolveStmt(s->s1.get());
            return;
        case SOp::Repeat:
            for (auto& x : s->list)
                resolveStmt(x.get());
            resolveValue(s->expr.get());
            return;
        case SOp::For: {
            Expr* t = s->target.get();
            // The loop variable must bind to an existing, non-array variable; a plain global
            // target already got its slot in collectTargets.
            if (!resolveVar(t))
                failAt(t, QStringLiteral("переменная цикла '%1' должна быть переменной").arg(t->display));
            if (isArrayVar(t))
                failAt(t, QStringLiteral("переменная цикла '%1' не может быть массивом").arg(t->display));
            // A global's type comes from its slot, a local's from the vtype that resolveVar set.
            const VType vt = t->op == XOp::Global ? t->slot->type : t->vtype;
            if (vt == Str || vt == Char)
                failAt(t, QStringLiteral("переменная цикла '%1' должна быть числовой").arg(t->display));
            resolveValue(s->expr.get());
            resolveValue(s->expr2.get());
            resolveStmt(s->s1.get());
            return;
        }
        case SOp::Case:
            resolveValue(s->expr.get());
            for (CaseArm& a : s->arms)
                resolveStmt(a.body.get());
            // The statements in the list are resolved after the arms.
            for (auto& x : s->list)
                resolveStmt(x.get());
            return;
        // A node already rewritten to AddAssign needs no further binding.
        case SOp::AddAssign:
            return;
        }
    }
};

} // namespace

// Runs all phases once on the given program; a thrown PasError can leave it partly rewritten, and
// can leave new global slots behind in the engine.
void resolveProgram(Engine& engine, Program& program)
{
    Resolver(engine, program).run();
}

} // namespace pascal_detail

#pragma once
// Internal to the interpreter: the registered functions, the global
// variables and the tree-walking executor.
#include <QHash>
#include <deque>
#include <memory>
#include <vector>
#include "platform/pascal/pascal_tree.h"

class TPascalInterpreter;

namespace pascal_detail {

struct FuncEntry
{
    QString name, upper, description, group;
    TPasFunction fn;
};

// Applies a binary operator to a (left, becomes the result) and b; false
// with err set when the operands do not fit (kinds, division by zero).
bool applyOp(XOp op, TPasValue& a, const TPasValue& b, QString& err);
QString opName(XOp op);

struct Engine
{
    enum Flow { Normal, Break, Continue, Exit };
    static constexpr int kChunk = 1024;       // slots per frame chunk
    static constexpr int kMaxDepth = 2000;    // nested routine calls

    explicit Engine(TPascalInterpreter& o) : owner(o) {}

    TPascalInterpreter& owner;
    std::deque<FuncEntry> funcs;              // stable: a callback may register more
    QHash<QString, int> funcIndex;            // upper-cased name -> first entry
    std::deque<Slot> globals;                 // stable addresses: the tree points here
    QHash<QString, Slot*> globalIndex;
    std::unique_ptr<Program> program;
    bool running = false;

    // Frames of routine calls, carved from chunks that never move, so a var
    // parameter may point into a caller's frame.
    std::vector<std::unique_ptr<Slot[]>> chunks;
    size_t chunkIdx = 0;
    int chunkUsed = 0;
    Slot* frame = nullptr;
    int depth = 0;

    Slot* globalSlot(const QString& upper, bool create);
    void clearGlobals();

    // Parses, resolves and runs; throws PasError.
    void execute(const QString& text);

    Flow exec(const Stmt* s);
    Flow execList(const std::vector<StmtP>& list);
    void eval(const Expr* e, TPasValue& out)
    {
        if (e->num)
            out.setNumber(evalNum(e));
        else
            evalSlow(e, out);
    }
    void evalSlow(const Expr* e, TPasValue& out);
    // evalNum with literals and locals read in place.
    long double numOf(const Expr* k)
    {
        switch (k->op) {
        case XOp::Lit: return k->lit.number;
        case XOp::Local: return frame[k->idx].v.number;
        case XOp::CallRoutine: return invoke(k)[0].v.number;
        default: return evalNum(k);
        }
    }
    long double evalNum(const Expr* e);
    void assignNumber(const Expr* target, long double x);
    bool truth(const Expr* e);
    TPasValue* lref(const Expr* e, VType& type);
    void assign(const Expr* target, TPasValue&& v);
    void store(TPasValue& dst, VType type, TPasValue&& v, const Expr* at);
    void callRoutine(const Expr* e, TPasValue& out);
    Slot* invoke(const Expr* e);   // runs a routine; its frame (Result first) is returned
    void callFunc(const Expr* e, TPasValue& out);

    [[noreturn]] static void fail(const Expr* at, int code, const QString& message);
    [[noreturn]] static void fail(const Stmt* at, int code, const QString& message);
};

} // namespace pascal_detail

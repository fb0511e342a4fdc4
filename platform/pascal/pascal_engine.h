#pragma once
// Internal to the interpreter: the registered functions, the global
// variables and the tree-walking executor.
#include <QHash>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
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

struct Engine
{
    enum Flow { Normal, Break, Continue, Exit };
    static constexpr int kChunk = 1024;       // slots per frame chunk
    static constexpr int kMaxDepth = 2000;    // nested routine calls
    static constexpr int kPollSteps = 1024;   // steps between looks at cancel and clock
    static constexpr size_t kKeepElems = 1024; // a returning routine frees larger local arrays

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

    // ---- limits of a run ----------------------------------------------
    // The executor and the parser recurse; below this frame address a run
    // stops before the thread's stack runs out (see stackFloor()).
    const char* stackLimit = nullptr;
    qint64 stackBudget = 0;

    // Steps until the next look at the cancel flag, callback and clock.
    int stepsLeft = kPollSteps;
    const std::atomic<bool>* cancelFlag = nullptr;
    std::function<bool()> cancelCallback;
    int timeLimitMs = 0;
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline, nextCallback;
    std::chrono::steady_clock::duration pausedAtStart{}; // the user's thinking time before the run

    // Memory the variables hold: array storage exactly, strings as last
    // counted plus what concatenations and functions have made since.
    qint64 memLimit = qint64(1) << 30;
    qint64 memArrays = 0;
    qint64 memStrings = 0;
    qint64 madeSinceCount = 0;

    // Sets the stack floor for a run started in the calling frame.
    void beginRun();
    // Releases what the routine frames of the last run hold.
    void endRun();

    // True when the caller's frame lies below the floor.
    [[gnu::always_inline]] bool stackShort() const
    {
        return static_cast<const char*>(__builtin_frame_address(0)) < stackLimit;
    }
    template <class Node>
    [[noreturn]] void stackFail(const Node* at) const { stackFail(at->line, at->begin, at->end); }
    [[noreturn]] void stackFail(int line, int begin, int end) const;

    // One step of a loop or a call: every kPollSteps looks at cancel and time.
    template <class Node>
    void step(const Node* at)
    {
        if (--stepsLeft <= 0)
            poll(at->line, at->begin, at->end);
    }
    void poll(int line, int begin, int end);

    // Sizes an array to n copies of def within the memory limit; the error
    // names the given place.
    void sizeArray(ArrayStore& a, size_t n, const TPasValue& def, int line, int begin, int end);
    void releaseArray(ArrayStore& a);
    // Notes a string of this many characters made by the script; now and
    // then counts what the variables hold.
    void madeString(qsizetype chars, const Expr* at)
    {
        madeSinceCount += qint64(chars) * 2;
        if (madeSinceCount > memLimit / 8)
            recountStrings(at);
    }
    void recountStrings(const Expr* at);
    // Fails when a string of this many characters would not fit the limit.
    void checkStringRoom(qint64 chars, const Expr* at);
    qint64 arrayBytesHeld() const;
    // overLimit: the limit was reached, otherwise the system had no memory.
    [[noreturn]] void failMemory(int line, int begin, int end, bool overLimit = true) const;

    Slot* globalSlot(const QString& upper, bool create);
    void clearGlobals();

    // Parses, resolves and runs; throws PasError.
    void execute(const QString& text);

    Flow exec(const Stmt* s);
    Flow execList(const std::vector<StmtP>& list);
    // Statements whose locals would widen exec's frame.
    [[gnu::noinline]] void execAssign(const Stmt* s);
    [[gnu::noinline]] void execCall(const Stmt* s);
    [[gnu::noinline]] void execAddAssign(const Stmt* s);
    [[gnu::noinline]] Flow execFor(const Stmt* s);
    [[gnu::noinline]] Flow execCase(const Stmt* s);
    void eval(const Expr* e, TPasValue& out)
    {
        if (e->num)
            out.setNumber(evalNum(e));
        else
            evalSlow(e, out);
    }
    void evalSlow(const Expr* e, TPasValue& out);
    [[gnu::noinline]] long double divide(const Expr* e, long double x, long double y);
    [[gnu::noinline]] long double slowNumber(const Expr* e);
    [[noreturn, gnu::noinline]] void failNotNumber(const Expr* e);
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
    [[gnu::noinline]] bool truthSlow(const Expr* e);
    TPasValue* lref(const Expr* e, VType& type);
    void assign(const Expr* target, TPasValue&& v);
    void store(TPasValue& dst, VType type, TPasValue&& v, const Expr* at);
    void callRoutine(const Expr* e, TPasValue& out);
    Slot* invoke(const Expr* e);   // runs a routine; its frame (Result first) is returned
    // Cold parts of invoke, apart so that its frame stays small.
    [[noreturn, gnu::noinline]] void failRecursion(const Expr* e);
    [[gnu::noinline]] void initArray(Slot& s, const VarDecl& d, const Expr* call);
    [[gnu::noinline]] void storeArg(Slot& s, const Expr* arg);
    void callFunc(const Expr* e, TPasValue& out);

    [[noreturn]] static void fail(const Expr* at, int code, const QString& message);
    [[noreturn]] static void fail(const Stmt* at, int code, const QString& message);
};

} // namespace pascal_detail

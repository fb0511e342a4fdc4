#pragma once
// Internal to the interpreter: tokens, the syntax tree the parser builds and
// the resolver rewrites in place, variable storage and the run error.
#include <QHash>
#include <QString>
#include <deque>
#include <memory>
#include <vector>
#include "platform/pascal/pascal_value.h"

namespace pascal_detail {

// Declared type of a variable; Dynamic takes whatever is assigned.
enum VType : quint8 { Dynamic, Integer, Real, Str, Char, Boolean };

struct ArrayStore
{
    qint64 lo = 0, hi = -1;
    VType elemType = Dynamic;
    std::vector<TPasValue> elems;
};

// One variable: a global, or a local in a routine frame. A var parameter
// holds a pointer to the caller's value and that value's type.
struct Slot
{
    TPasValue v;
    VType type = Dynamic;
    VType refType = Dynamic;
    TPasValue* ref = nullptr;
    std::unique_ptr<ArrayStore> arr;
};

// A failure while parsing or running; line 0 means "take it from the node".
struct PasError
{
    int code;
    QString message;
    int line;
    int begin, end;  // source span of the failing expression
};

enum class TokKind : quint8 { End, Ident, Number, String, Sym };

struct Token
{
    TokKind kind = TokKind::End;
    QString text;   // identifiers upper-cased; symbols as written
    QString raw;    // as written
    QString str;    // string literal value
    long double num = 0;
    int line = 1;
    int begin = 0, end = 0;
};

enum class XOp : quint8 {
    Lit,
    // as parsed
    Name, Call, Index,
    // resolved
    Global, Local, LocalRef, GlobalElem, LocalElem, StrIndex, CallRoutine, CallFunc,
    // operators
    Neg, Not, Add, Sub, Mul, FDiv, IDiv, Mod, And, Or, Eq, Ne, Lt, Gt, Le, Ge,
};

struct Routine;

struct Expr
{
    XOp op = XOp::Lit;
    VType vtype = Dynamic;   // type of a resolved local
    bool parens = false;     // a call written with "(...)"
    bool num = false;        // always gives a number (or fails): the fast path applies
    int line = 0;
    int begin = 0, end = 0;
    int idx = -1;            // local index or function index
    Slot* slot = nullptr;    // resolved global
    Routine* routine = nullptr;
    TPasValue lit;
    QString name;            // upper-cased identifier
    QString display;         // identifier as written
    std::vector<std::unique_ptr<Expr>> kids;

    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // Takes a deep tree apart without recursing, so a long expression never
    // exhausts the stack.
    ~Expr()
    {
        if (kids.empty())
            return;
        std::vector<std::unique_ptr<Expr>> pending = std::move(kids);
        while (!pending.empty()) {
            std::unique_ptr<Expr> e = std::move(pending.back());
            pending.pop_back();
            for (auto& k : e->kids)
                pending.push_back(std::move(k));
            e->kids.clear();
        }
    }
};
using ExprP = std::unique_ptr<Expr>;

enum class SOp : quint8 { Empty, Block, Assign, AddAssign, Call, If, While, Repeat, For, Case, Break, Continue, Exit };

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;

struct CaseArm
{
    std::vector<std::pair<TPasValue, TPasValue>> ranges;  // lo..hi (equal for one label)
    StmtP body;
};

struct Stmt
{
    SOp op = SOp::Empty;
    bool down = false;       // for ... downto
    bool hasElse = false;
    int line = 0;
    int begin = 0, end = 0;
    ExprP target, expr, expr2;
    StmtP s1, s2;
    std::vector<StmtP> list;     // block, repeat body, case else
    std::vector<CaseArm> arms;
};

struct VarDecl
{
    QString name, display;
    VType type = Dynamic;
    bool isArray = false;
    qint64 lo = 0, hi = -1;
    bool hasInit = false;
    TPasValue init;
    int line = 0;
};

struct Routine
{
    QString name, display;
    bool isFunction = false;
    VType resultType = Dynamic;
    int paramCount = 0;
    int line = 0;
    bool hasArrays = false;          // some local is an array
    // Frame layout: Result (functions), parameters, locals.
    std::vector<VarDecl> vars;
    std::vector<bool> byRef;         // per slot
    QHash<QString, int> index;       // upper-cased name -> slot
    QHash<QString, TPasValue> consts;
    std::vector<StmtP> body;
};

struct Program
{
    std::vector<std::unique_ptr<Routine>> routines;
    QHash<QString, Routine*> routineIndex;
    std::vector<VarDecl> globals;
    QHash<QString, TPasValue> consts;
    std::vector<StmtP> main;
};

} // namespace pascal_detail

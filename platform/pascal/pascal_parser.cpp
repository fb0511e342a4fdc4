/*
 * Turns a script into a Program tree by recursive descent over the token vector that the
 * constructor takes from tokenize. Top-level var/const sections, routines and statements may
 * alternate; statements go into Program::main, globals and routines into their lists, while m_cur
 * redirects declarations into the routine being parsed. Constant expressions (const values, array
 * bounds, case labels, initialisers) are parsed as ordinary expressions and folded at once through
 * applyOp. Depth is bounded twice: a shared nesting counter and the engine's stackShort check. The
 * finished tree goes to resolveProgram before parse returns it, and each error throws a PasError
 * with SyntaxError.
 */
#include "platform/pascal/pascal_parser.h"
#include <QSet>
#include <cmath>
#include "platform/pascal/pascal_interpreter.h"
#include "platform/pascal/pascal_lexer.h"
#include "platform/pascal/pascal_resolver.h"

namespace pascal_detail {

namespace {

// Elements an array may have.
constexpr quint64 kMaxArrayLength = 16 * 1024 * 1024;

const QSet<QString>& reservedWords()
{
    // Words that can never be a declared name; isName rejects them.
    static const QSet<QString> words = {
        "AND", "ARRAY", "BEGIN", "CASE", "CONST", "DIV", "DO", "DOWNTO", "ELSE", "END", "FOR",
        "FUNCTION", "IF", "MOD", "NOT", "OF", "OR", "PROCEDURE", "REPEAT", "THEN", "TO", "UNTIL",
        "VAR", "WHILE"};
    return words;
}

// Pascal words this interpreter does not run: named in the error.
const QSet<QString>& unsupportedWords()
{
    // checkUnsupported throws as soon as one of these is the current token, and isName rejects
    // them, so they cannot be declared either.
    static const QSet<QString> words = {
        "PROGRAM", "UNIT", "USES", "TYPE", "RECORD", "SET", "WITH", "GOTO", "LABEL", "TRY",
        "EXCEPT", "FINALLY", "RAISE", "IN", "SHL", "SHR", "XOR", "CLASS", "OBJECT", "NIL",
        "INTERFACE", "IMPLEMENTATION", "INHERITED", "IS", "AS", "ASM", "FILE", "PACKED",
        "CONSTRUCTOR", "DESTRUCTOR", "INITIALIZATION", "FINALIZATION", "LIBRARY", "THREADVAR",
        "RESOURCESTRING", "PROPERTY", "DISPINTERFACE"};
    return words;
}

// Maps a type name (already upper case) to its value kind; widths are not kept, so BYTE and INT64
// both become Integer, and VARIANT becomes Dynamic. Returns false for an unknown name.
bool typeByName(const QString& upper, VType& out)
{
    static const QHash<QString, VType> types = {
        {"INTEGER", Integer}, {"LONGINT", Integer}, {"INT64", Integer}, {"CARDINAL", Integer},
        {"LONGWORD", Integer}, {"WORD", Integer}, {"BYTE", Integer}, {"SMALLINT", Integer},
        {"SHORTINT", Integer}, {"TCOLOR", Integer},
        {"REAL", Real}, {"DOUBLE", Real}, {"EXTENDED", Real}, {"SINGLE", Real},
        {"CURRENCY", Real}, {"TDATETIME", Real}, {"TDATE", Real}, {"TTIME", Real},
        {"STRING", Str}, {"ANSISTRING", Str}, {"WIDESTRING", Str}, {"SHORTSTRING", Str},
        {"CHAR", Char}, {"ANSICHAR", Char}, {"WIDECHAR", Char},
        {"BOOLEAN", Boolean}, {"VARIANT", Dynamic}};
    const auto it = types.constFind(upper);
    if (it == types.constEnd())
        return false;
    out = it.value();
    return true;
}

// One parse of one text: it owns the tokens and the Program while building it, and moves the
// Program out in parse().
class Parser
{
public:
    // Tokenizing happens here, so lexical errors throw from the constructor before any parsing.
    Parser(Engine& e, const QString& src) : m_eng(e), m_src(src), m_toks(tokenize(src)) {}

    std::unique_ptr<Program> parse()
    {
        m_prog = std::make_unique<Program>();
        parseTopLevel();
        resolveProgram(m_eng, *m_prog);
        return std::move(m_prog);
    }

private:
    Engine& m_eng;
    // Held by reference: the text must outlive the parser, which parseProgram ensures by keeping
    // it for the whole call.
    const QString& m_src;
    // Always ends with an End token, which the cursor helpers never move past.
    std::vector<Token> m_toks;
    size_t m_pos = 0;
    // Filled while parsing and moved out by parse(); empty afterwards.
    std::unique_ptr<Program> m_prog;
    // Null at top level; set only between a routine's header and its final END, since routines do
    // not nest.
    Routine* m_cur = nullptr;   // routine being parsed
    // Counts enclosing while/repeat/for bodies so break and continue outside any loop fail at
    // parse time.
    int m_loops = 0;            // loop nesting, for break/continue
    // Shared by statements, parseExpr and parseFactor; past 400 levels parsing fails even if the
    // stack would still suffice.
    int m_nesting = 0;          // expression nesting guard

    // ---- tokens -------------------------------------------------------

    const Token& tok() const { return m_toks[m_pos]; }
    // At position 0 this returns the first token instead of reading before the vector.
    const Token& prev() const { return m_toks[m_pos ? m_pos - 1 : 0]; }
    // Stops on the End token, so tok() stays valid and repeats End however often callers advance.
    void next() { if (m_pos + 1 < m_toks.size()) ++m_pos; }
    // Lookahead past the end is clamped to the End token.
    const Token& peek(size_t k = 1) const { return m_toks[std::min(m_pos + k, m_toks.size() - 1)]; }
    bool peekSym(const char* sym) const { return peek().kind == TokKind::Sym && peek().text == QLatin1String(sym); }
    bool isKw(const char* kw) const { return tok().kind == TokKind::Ident && tok().text == QLatin1String(kw); }
    bool isSym(const char* s) const { return tok().kind == TokKind::Sym && tok().text == QLatin1String(s); }
    // BREAK, CONTINUE, EXIT, OUT and RESULT are not reserved, so they count as names here and are
    // recognised by their text where needed.
    bool isName() const
    {
        return tok().kind == TokKind::Ident && !reservedWords().contains(tok().text)
               && !unsupportedWords().contains(tok().text);
    }

    static QString shown(const Token& t)
    {
        // The End token is shown as the end-of-text phrase; any other token as its raw text in
        // quotes.
        return t.kind == TokKind::End ? QStringLiteral("конец текста") : QStringLiteral("'%1'").arg(t.raw);
    }

    [[noreturn]] void failAt(const Token& t, const QString& msg) const
    {
        // The message is prefixed with the token's line, and its span is carried so the host can
        // mark the text.
        throw PasError{TPascalInterpreter::SyntaxError, QStringLiteral("Строка %1: %2").arg(t.line).arg(msg),
                       t.line, t.begin, t.end};
    }
    [[noreturn]] void failAt(const Expr* e, const QString& msg) const
    {
        throw PasError{TPascalInterpreter::SyntaxError, QStringLiteral("Строка %1: %2").arg(e->line).arg(msg),
                       e->line, e->begin, e->end};
    }
    [[noreturn]] void expected(const QString& what) const
    {
        // Names both what the grammar wanted and what was found.
        failAt(tok(), QStringLiteral("ожидалось %1, найдено %2").arg(what, shown(tok())));
    }
    [[noreturn]] void unsupported(const Token& t) const
    {
        failAt(t, QStringLiteral("конструкция '%1' не поддерживается").arg(t.raw));
    }
    // Parsing recurses with the text's nesting: it stops where the run's
    // stack would run short.
    void checkStack(const Token& at) const
    {
        // The engine measures the real stack left; parsing fails before deep recursion could
        // exhaust it.
        if (m_eng.stackShort())
            failAt(at, QStringLiteral("слишком глубокая вложенность выражения"));
    }
    void checkStack(const Expr* at) const
    {
        if (m_eng.stackShort())
            failAt(at, QStringLiteral("слишком глубокая вложенность выражения"));
    }
    void checkUnsupported() const
    {
        // Called before most constructs so an unsupported word like RECORD or IN gets its own
        // message instead of a generic expected-token error.
        if (tok().kind == TokKind::Ident && unsupportedWords().contains(tok().text))
            unsupported(tok());
        if (tok().kind == TokKind::Sym && (tok().text == QLatin1String("^") || tok().text == QLatin1String("@")))
            unsupported(tok());
    }
    void expectSym(const char* s)
    {
        if (!isSym(s))
            expected(QStringLiteral("'%1'").arg(QLatin1String(s)));
        next();
    }
    void expectKw(const char* kw)
    {
        if (!isKw(kw))
            expected(QStringLiteral("'%1'").arg(QString::fromLatin1(kw).toLower()));
        next();
    }
    Token expectName()
    {
        // Unsupported words are reported as such before the generic identifier check.
        checkUnsupported();
        if (!isName())
            expected(QStringLiteral("идентификатор"));
        // Copied because next() moves the cursor and callers still need the token's text, spelling
        // and position.
        Token t = tok();
        next();
        return t;
    }

    // ---- declarations -----------------------------------------------------

    void parseTopLevel()
    {
        // Stops at End or at a "." after a statement; separating semicolons and empty statements
        // are dropped.
        while (tok().kind != TokKind::End) {
            if (isKw("VAR")) {
                parseVarSection();
            } else if (isKw("CONST")) {
                parseConstSection();
            } else if (isKw("FUNCTION") || isKw("PROCEDURE")) {
                parseRoutine();
            } else if (isSym(";")) {
                next();
            } else {
                checkUnsupported();
                // A top-level begin ... end is parsed as one block statement, so "begin ... end."
                // ends in the '.' branch below.
                StmtP s = parseStatement();
                if (s->op != SOp::Empty)
                    m_prog->main.push_back(std::move(s));
                if (isSym(";"))
                    next();
                else if (isSym("."))
                    return;   // "end." closes the program; the rest is ignored
                else if (tok().kind != TokKind::End)
                    expected(QStringLiteral("';'"));
            }
        }
    }

    bool nameTaken(const QString& upper) const
    {
        // Inside a routine only its own variables, parameters and constants are checked, so a
        // local may reuse a global or routine name.
        if (m_cur)
            return m_cur->index.contains(upper) || m_cur->consts.contains(upper);
        for (const VarDecl& d : m_prog->globals)
            if (d.name == upper)
                return true;
        // At top level a name clashes with any global variable, constant or routine.
        return m_prog->consts.contains(upper) || m_prog->routineIndex.contains(upper);
    }

    void declare(VarDecl d, const Token& at, bool byRef = false)
    {
        // The name must be free in the current scope; a duplicate fails naming it as written.
        if (nameTaken(d.name))
            failAt(at, QStringLiteral("повторное объявление '%1'").arg(d.display));
        if (m_cur) {
            // Records whether any local is an array, a flag kept on the routine.
            m_cur->hasArrays = m_cur->hasArrays || d.isArray;
            // index maps the upper-case name to the slot in vars; byRef is kept in parallel with
            // vars so both share that slot number.
            m_cur->index.insert(d.name, int(m_cur->vars.size()));
            m_cur->vars.push_back(std::move(d));
            m_cur->byRef.push_back(byRef);
            // Checked after adding, so the result slot and parameters count toward the limit of
            // half of Engine::kChunk.
            if (m_cur->vars.size() > size_t(Engine::kChunk / 2))
                failAt(at, QStringLiteral("слишком много локальных переменных"));
        } else {
            // Globals are only listed here; nameTaken scans this list linearly.
            m_prog->globals.push_back(std::move(d));
        }
    }

    void parseType(VarDecl& d)
    {
        checkUnsupported();
        // Only a fixed one-dimensional form array[lo..hi] of T is accepted; open arrays, several
        // dimensions and arrays of arrays are refused with their own messages.
        if (isKw("ARRAY")) {
            const Token at = tok();
            next();
            if (!isSym("["))
                failAt(at, QStringLiteral("конструкция 'array of' не поддерживается"));
            next();
            QString loText, hiText;
            // Bounds may be constant expressions such as N-1; their written text is kept for error
            // messages.
            const TPasValue lo = writtenConstExpr(loText);
            expectSym("..");
            const TPasValue hi = writtenConstExpr(hiText);
            if (isSym(","))
                failAt(tok(), QStringLiteral("конструкция 'многомерный массив' не поддерживается"));
            expectSym("]");
            expectKw("OF");
            if (!lo.isNumber() || !hi.isNumber())
                failAt(at, QStringLiteral("границы массива должны быть числами"));
            d.isArray = true;
            d.lo = arrayBound(lo.number, loText, at);
            d.hi = arrayBound(hi.number, hiText, at);
            // The difference taken unsigned cannot overflow once hi >= lo.
            if (d.hi < d.lo || quint64(d.hi) - quint64(d.lo) >= kMaxArrayLength)
                failAt(at, QStringLiteral("неверные границы массива [%1..%2]").arg(loText, hiText));
            if (isKw("ARRAY"))
                failAt(tok(), QStringLiteral("конструкция 'массив массивов' не поддерживается"));
            d.type = simpleType();
            return;
        }
        d.type = simpleType();
    }

    VType simpleType()
    {
        checkUnsupported();
        if (tok().kind != TokKind::Ident)
            expected(QStringLiteral("тип"));
        VType t;
        if (!typeByName(tok().text, t))
            failAt(tok(), QStringLiteral("неизвестный тип '%1'").arg(tok().raw));
        next();
        // A sized string such as string[20] is refused rather than read as an index.
        if (t == Str && isSym("["))
            failAt(tok(), QStringLiteral("конструкция 'string[n]' не поддерживается"));
        return t;
    }

    void parseVarSection()
    {
        next();   // var
        if (!isName())
            expected(QStringLiteral("идентификатор"));
        // The section ends where a statement begins ("x := 1").
        while (isName() && (peekSym(":") || peekSym(","))) {
            std::vector<Token> names;
            names.push_back(expectName());
            while (isSym(",")) {
                next();
                names.push_back(expectName());
            }
            expectSym(":");
            VarDecl proto;
            parseType(proto);
            // An initialiser is accepted only for a single non-array name, e.g. "var n: integer =
            // 5".
            if (isSym("=")) {
                if (names.size() > 1 || proto.isArray)
                    failAt(tok(), QStringLiteral("начальное значение допустимо только для одной простой переменной"));
                next();
                proto.init = constExpr();
                proto.hasInit = true;
            }
            for (const Token& n : names) {
                // Each name gets its own copy of the parsed type and initialiser, with its own
                // name, spelling and line.
                VarDecl d = proto;
                d.name = n.text;
                d.display = n.raw;
                d.line = n.line;
                declare(std::move(d), n);
            }
            // The last declaration may end the text without a semicolon.
            if (tok().kind == TokKind::End)
                return;
            expectSym(";");
        }
        checkUnsupported();
    }

    void parseConstSection()
    {
        next();   // const
        if (!isName())
            expected(QStringLiteral("идентификатор"));
        // Both "N = 5" and the typed form "N: integer = 5" continue the section; anything else
        // ends it.
        while (isName() && (peekSym("=") || peekSym(":"))) {
            const Token n = expectName();
            if (isSym(":")) {
                // A typed constant is an initialised variable.
                next();
                VarDecl d;
                parseType(d);
                if (d.isArray)
                    failAt(n, QStringLiteral("конструкция 'типизированная константа-массив' не поддерживается"));
                expectSym("=");
                d.init = constExpr();
                d.hasInit = true;
                d.name = n.text;
                d.display = n.raw;
                d.line = n.line;
                declare(std::move(d), n);
            } else {
                expectSym("=");
                // The value is folded now and stored in the routine's or the global constant
                // table, so later constant expressions can use it.
                const TPasValue v = constExpr();
                // Checked after the value is parsed, so the error points at the name once the
                // whole definition was read.
                if (nameTaken(n.text))
                    failAt(n, QStringLiteral("повторное объявление '%1'").arg(n.raw));
                (m_cur ? m_cur->consts : m_prog->consts).insert(n.text, v);
            }
            if (tok().kind == TokKind::End)
                return;
            expectSym(";");
        }
        checkUnsupported();
    }

    void parseRoutine()
    {
        const bool isFunction = isKw("FUNCTION");
        next();
        const Token n = expectName();
        // The name must not clash with an earlier routine, global or constant.
        if (m_prog->routineIndex.contains(n.text) || nameTaken(n.text))
            failAt(n, QStringLiteral("повторное объявление '%1'").arg(n.raw));
        auto r = std::make_unique<Routine>();
        r->name = n.text;
        r->display = n.raw;
        r->isFunction = isFunction;
        r->line = n.line;
        // From here declarations go into this routine until m_cur is reset at the end.
        m_cur = r.get();
        if (isFunction) {
            // Declared first so a function's result always sits in vars[0], which is why its type
            // is filled in there once the return type is read.
            VarDecl res;
            res.name = QStringLiteral("RESULT");
            res.display = QStringLiteral("Result");
            declare(std::move(res), n);
        }
        if (isSym("(")) {
            next();
            if (!isSym(")")) {
                while (true) {
                    bool byRef = false;
                    // OUT is not a reserved word, so it is matched by text; it is treated like VAR
                    // as a by-reference parameter.
                    if (isKw("VAR") || (tok().kind == TokKind::Ident && tok().text == QLatin1String("OUT"))) {
                        byRef = true;
                        next();
                    } else if (isKw("CONST")) {
                        // A const parameter is accepted and then handled like a value parameter.
                        next();
                    }
                    std::vector<Token> names;
                    names.push_back(expectName());
                    while (isSym(",")) {
                        next();
                        names.push_back(expectName());
                    }
                    // Only var/out parameters may omit the type; they then take the Dynamic kind,
                    // while a value parameter without a type fails.
                    VType t = Dynamic;
                    if (isSym(":")) {
                        next();
                        if (isKw("ARRAY"))
                            failAt(tok(), QStringLiteral("конструкция 'параметр-массив' не поддерживается"));
                        t = simpleType();
                    } else if (!byRef) {
                        expected(QStringLiteral("':'"));
                    }
                    if (isSym("="))
                        failAt(tok(), QStringLiteral("конструкция 'значение параметра по умолчанию' не поддерживается"));
                    for (const Token& p : names) {
                        VarDecl d;
                        d.name = p.text;
                        d.display = p.raw;
                        d.type = t;
                        d.line = p.line;
                        declare(std::move(d), p, byRef);
                        // Parameters follow the result slot in vars, counted here so the caller's
                        // argument count can be checked.
                        ++r->paramCount;
                    }
                    if (isSym(";")) {
                        next();
                        continue;
                    }
                    break;
                }
            }
            expectSym(")");
        }
        if (isFunction) {
            expectSym(":");
            if (isKw("ARRAY"))
                failAt(tok(), QStringLiteral("конструкция 'функция, возвращающая массив' не поддерживается"));
            r->resultType = simpleType();
            r->vars[0].type = r->resultType;
        }
        expectSym(";");
        if (tok().kind == TokKind::Ident) {
            static const QSet<QString> directives = {"FORWARD", "OVERLOAD", "EXTERNAL", "STDCALL",
                                                     "CDECL", "REGISTER", "INLINE", "ASSEMBLER"};
            // Directives after the header, e.g. "forward;", are refused rather than taken as the
            // start of the body.
            if (directives.contains(tok().text))
                unsupported(tok());
        }
        Routine* raw = r.get();
        // Registered before the body is parsed, so later code finds it and the body may call
        // itself.
        m_prog->routineIndex.insert(raw->name, raw);
        m_prog->routines.push_back(std::move(r));
        while (true) {
            // Local var and const sections may repeat in any order before BEGIN; a nested routine
            // is refused.
            if (isKw("VAR"))
                parseVarSection();
            else if (isKw("CONST"))
                parseConstSection();
            else if (isKw("FUNCTION") || isKw("PROCEDURE"))
                failAt(tok(), QStringLiteral("конструкция 'вложенная процедура' не поддерживается"));
            else
                break;
        }
        checkUnsupported();
        expectKw("BEGIN");
        raw->body = parseStatementList();
        expectKw("END");
        if (isSym(";"))
            next();
        // Back to top-level scope; the semicolon after END was optional.
        m_cur = nullptr;
    }

    // ---- statements -------------------------------------------------------

    std::vector<StmtP> parseStatementList()
    {
        // Stops at the first statement not followed by ';'; the caller then checks for its own
        // terminator (END, UNTIL).
        std::vector<StmtP> list;
        while (true) {
            StmtP s = parseStatement();
            if (s->op != SOp::Empty)
                list.push_back(std::move(s));
            if (isSym(";")) {
                next();
                continue;
            }
            break;
        }
        return list;
    }

    StmtP newStmt(SOp op, const Token& at)
    {
        auto s = std::make_unique<Stmt>();
        s->op = op;
        s->line = at.line;
        s->begin = at.begin;
        return s;
    }

    StmtP parseStatement()
    {
        const Token start = tok();
        // The nesting counter and the stack check both bound statements nested inside statements,
        // e.g. a long chain of if ... else if.
        if (++m_nesting > 400 || m_eng.stackShort())
            failAt(start, QStringLiteral("слишком глубокая вложенность операторов"));
        StmtP s = parseStatementInner();
        --m_nesting;
        s->line = start.line;
        s->begin = start.begin;
        // An empty statement consumes nothing, so prev() may end before start; max keeps its span
        // from running backwards.
        s->end = std::max(start.begin, prev().end);
        return s;
    }

    StmtP parseStatementInner()
    {
        const Token start = tok();
        // An empty statement stands before a terminator, which makes "begin end" and a semicolon
        // before END legal.
        if (tok().kind == TokKind::End || isSym(";") || isKw("END") || isKw("UNTIL") || isKw("ELSE"))
            return newStmt(SOp::Empty, start);
        checkUnsupported();
        if (isKw("BEGIN")) {
            next();
            StmtP s = newStmt(SOp::Block, start);
            s->list = parseStatementList();
            if (!isKw("END"))
                expected(QStringLiteral("';' или 'end'"));
            next();
            return s;
        }
        if (isKw("IF")) {
            next();
            StmtP s = newStmt(SOp::If, start);
            s->expr = parseExpr();
            expectKw("THEN");
            s->s1 = parseStatement();
            if (isKw("ELSE")) {
                next();
                s->s2 = parseStatement();
            }
            return s;
        }
        if (isKw("WHILE")) {
            next();
            StmtP s = newStmt(SOp::While, start);
            s->expr = parseExpr();
            expectKw("DO");
            ++m_loops;
            s->s1 = parseStatement();
            --m_loops;
            return s;
        }
        if (isKw("REPEAT")) {
            next();
            StmtP s = newStmt(SOp::Repeat, start);
            ++m_loops;
            s->list = parseStatementList();
            --m_loops;
            if (!isKw("UNTIL"))
                expected(QStringLiteral("';' или 'until'"));
            next();
            s->expr = parseExpr();
            return s;
        }
        if (isKw("FOR")) {
            next();
            StmtP s = newStmt(SOp::For, start);
            const Token v = expectName();
            s->target = nameExpr(v);
            expectSym(":=");
            s->expr = parseExpr();
            if (isKw("DOWNTO"))
                s->down = true;
            else if (!isKw("TO"))
                expected(QStringLiteral("'to' или 'downto'"));
            next();
            s->expr2 = parseExpr();
            expectKw("DO");
            ++m_loops;
            s->s1 = parseStatement();
            --m_loops;
            return s;
        }
        if (isKw("CASE"))
            return parseCase();
        if (tok().kind == TokKind::Ident) {
            const QString& w = tok().text;
            // break and continue are plain names matched by text and only allowed inside a loop
            // counted by m_loops.
            if (w == QLatin1String("BREAK") || w == QLatin1String("CONTINUE")) {
                if (m_loops == 0)
                    failAt(tok(), QStringLiteral("'%1' вне цикла").arg(tok().raw));
                next();
                return newStmt(w == QLatin1String("BREAK") ? SOp::Break : SOp::Continue, start);
            }
            if (w == QLatin1String("EXIT")) {
                next();
                // exit with a value is refused; a function's value comes from assigning to its
                // result.
                if (isSym("("))
                    failAt(tok(), QStringLiteral("конструкция 'exit(значение)' не поддерживается"));
                return newStmt(SOp::Exit, start);
            }
        }
        if (!isName())
            failAt(tok(), QStringLiteral("ожидался оператор, найдено %1").arg(shown(tok())));
        // A statement starting with a name is an assignment if ":=" follows, otherwise a procedure
        // call, with or without parentheses.
        ExprP d = parseDesignator();
        if (isSym(":=")) {
            if (d->op == XOp::Call)
                failAt(d.get(), QStringLiteral("нельзя присвоить значение вызову функции"));
            next();
            StmtP s = newStmt(SOp::Assign, start);
            s->target = std::move(d);
            s->expr = parseExpr();
            return s;
        }
        if (d->op == XOp::Index)
            expected(QStringLiteral("':='"));
        // Catches "x = 1" written for an assignment and asks for ":=".
        if (isSym("="))
            expected(QStringLiteral("':='"));
        StmtP s = newStmt(SOp::Call, start);
        s->expr = std::move(d);
        return s;
    }

    StmtP parseCase()
    {
        const Token start = tok();
        next();
        StmtP s = newStmt(SOp::Case, start);
        s->expr = parseExpr();
        expectKw("OF");
        // Arms run until ELSE or END; stray semicolons between arms are skipped.
        while (!isKw("ELSE") && !isKw("END")) {
            if (isSym(";")) {
                next();
                continue;
            }
            CaseArm arm;
            while (true) {
                // Labels are folded constants; a label list such as 1, 3..5 adds one range per
                // item, a single value being stored as lo = hi.
                const TPasValue lo = constExpr();
                TPasValue hi = lo;
                if (isSym("..")) {
                    next();
                    hi = constExpr();
                }
                arm.ranges.emplace_back(lo, hi);
                if (!isSym(","))
                    break;
                next();
            }
            expectSym(":");
            arm.body = parseStatement();
            s->arms.push_back(std::move(arm));
            if (isSym(";"))
                next();
            else if (!isKw("ELSE") && !isKw("END"))
                expected(QStringLiteral("';' или 'end'"));
        }
        if (isKw("ELSE")) {
            next();
            s->hasElse = true;
            // The else part is a statement list, so several statements may follow ELSE without
            // begin ... end.
            s->list = parseStatementList();
        }
        expectKw("END");
        return s;
    }

    // ---- expressions ------------------------------------------------------

    ExprP newExpr(XOp op, const Token& at)
    {
        auto e = std::make_unique<Expr>();
        e->op = op;
        e->line = at.line;
        e->begin = at.begin;
        e->end = at.end;
        return e;
    }

    ExprP nameExpr(const Token& t)
    {
        ExprP e = newExpr(XOp::Name, t);
        e->name = t.text;
        e->display = t.raw;
        return e;
    }

    ExprP binary(XOp op, ExprP a, ExprP b)
    {
        auto e = std::make_unique<Expr>();
        e->op = op;
        // A binary node takes the left operand's line and spans from its start to the right
        // operand's end.
        e->line = a->line;
        e->begin = a->begin;
        e->end = b->end;
        e->kids.push_back(std::move(a));
        e->kids.push_back(std::move(b));
        return e;
    }

    ExprP parseExpr()
    {
        if (++m_nesting > 400)
            failAt(tok(), QStringLiteral("слишком глубокая вложенность выражения"));
        checkStack(tok());
        ExprP l = parseSimple();
        static const std::pair<const char*, XOp> rel[] = {{"=", XOp::Eq}, {"<>", XOp::Ne}, {"<", XOp::Lt},
                                                          {">", XOp::Gt}, {"<=", XOp::Le}, {">=", XOp::Ge}};
        // At most one comparison per level: in "a < b < c" the second '<' is left to the caller,
        // which reports it. As in Pascal, and and or bind tighter than comparisons, so "a > 0 and
        // b > 0" needs parentheses.
        for (const auto& [sym, op] : rel) {
            if (isSym(sym)) {
                next();
                l = binary(op, std::move(l), parseSimple());
                break;
            }
        }
        // Reports an unsupported operator word that follows, such as IN or XOR, by name.
        checkUnsupported();
        --m_nesting;
        return l;
    }

    ExprP parseSimple()
    {
        ExprP l = parseTerm();
        // Operators of one level are read in a loop and build a left-nested tree: a - b - c
        // becomes (a - b) - c.
        int chain = 0;
        while (true) {
            XOp op;
            if (isSym("+"))
                op = XOp::Add;
            else if (isSym("-"))
                op = XOp::Sub;
            else if (isKw("OR"))
                op = XOp::Or;
            else
                break;
            next();
            // Caps an operator chain at 4000, which bounds how deep the left-nested tree grows for
            // recursive walks such as constValue.
            if (++chain > 4000)
                failAt(tok(), QStringLiteral("слишком длинное выражение"));
            l = binary(op, std::move(l), parseTerm());
        }
        checkUnsupported();
        return l;
    }

    ExprP parseTerm()
    {
        ExprP l = parseFactor();
        int chain = 0;
        while (true) {
            XOp op;
            if (isSym("*"))
                op = XOp::Mul;
            else if (isSym("/"))
                op = XOp::FDiv;
            else if (isKw("DIV"))
                op = XOp::IDiv;
            else if (isKw("MOD"))
                op = XOp::Mod;
            else if (isKw("AND"))
                op = XOp::And;
            else
                break;
            next();
            // Same cap as for additive operators, applied to the multiplicative chain.
            if (++chain > 4000)
                failAt(tok(), QStringLiteral("слишком длинное выражение"));
            l = binary(op, std::move(l), parseFactor());
        }
        checkUnsupported();
        return l;
    }

    ExprP parseFactor()
    {
        if (++m_nesting > 400)
            failAt(tok(), QStringLiteral("слишком глубокая вложенность выражения"));
        checkStack(tok());
        const Token t = tok();
        ExprP e;
        checkUnsupported();
        if (t.kind == TokKind::Number) {
            next();
            e = newExpr(XOp::Lit, t);
            e->lit = TPasValue::fromNumber(t.num);
        } else if (t.kind == TokKind::String) {
            next();
            e = newExpr(XOp::Lit, t);
            e->lit = TPasValue::fromString(t.str);
        } else if (isSym("(")) {
            next();
            e = parseExpr();
            expectSym(")");
            // The parenthesised expression's span is widened to include both parentheses.
            e->begin = t.begin;
            e->end = prev().end;
        } else if (isKw("NOT") || isSym("-") || isSym("+")) {
            next();
            ExprP inner = parseFactor();
            // Unary operators take only a factor: "-2*3" is (-2)*3; a unary plus leaves no node.
            if (t.text == QLatin1String("+")) {
                e = std::move(inner);
            } else {
                e = newExpr(t.text == QLatin1String("-") ? XOp::Neg : XOp::Not, t);
                e->end = inner->end;
                e->kids.push_back(std::move(inner));
            }
        } else if (isSym("[")) {
            // A '[' at the start of a factor is a set constructor, which is refused.
            failAt(t, QStringLiteral("конструкция 'множество' не поддерживается"));
        } else if (isName()) {
            e = parseDesignator();
        } else {
            failAt(t, QStringLiteral("ожидалось выражение, найдено %1").arg(shown(t)));
        }
        --m_nesting;
        return e;
    }

    // name, name(args), name[index]
    ExprP parseDesignator()
    {
        const Token n = expectName();
        ExprP e = nameExpr(n);
        if (isSym("(")) {
            next();
            e->op = XOp::Call;
            // Marks that parentheses were written, so "f()" can be told apart from a bare name "f"
            // even with no arguments.
            e->parens = true;
            if (!isSym(")")) {
                while (true) {
                    e->kids.push_back(parseExpr());
                    if (!isSym(","))
                        break;
                    next();
                }
            }
            expectSym(")");
            e->end = prev().end;
        } else if (isSym("[")) {
            next();
            e->op = XOp::Index;
            e->kids.push_back(parseExpr());
            if (isSym(","))
                failAt(tok(), QStringLiteral("конструкция 'многомерный массив' не поддерживается"));
            expectSym("]");
            e->end = prev().end;
        }
        // Selectors do not chain: a[1][2], f(x)[1] or r.x are refused naming the construct.
        if (isSym("[") || isSym("(") || isSym("."))
            failAt(tok(), QStringLiteral("конструкция '%1' после '%2' не поддерживается").arg(tok().raw, n.raw));
        return e;
    }

    // ---- constant expressions ------------------------------------------------

    TPasValue constExpr()
    {
        // Parsed as an ordinary expression, then folded; a name that is not a constant fails in
        // constValue.
        ExprP e = parseExpr();
        return constValue(e.get());
    }

    // A constant expression and its text as written.
    TPasValue writtenConstExpr(QString& written)
    {
        const int from = tok().begin;
        TPasValue v = constExpr();
        // Text from the first token to the end of the last consumed one, used to show a bound as
        // written.
        written = m_src.mid(from, prev().end - from).trimmed();
        return v;
    }

    // An array bound truncated toward zero; a bound outside the 64-bit range
    // (or no finite number) is an error naming it as written.
    qint64 arrayBound(long double x, const QString& written, const Token& at) const
    {
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. A NaN fails every comparison and
        // so is reported too.
        const long double t = std::trunc(x);
        if (!(t >= -9223372036854775807.0L - 1 && t < 9223372036854775808.0L))
            failAt(at, QStringLiteral("граница массива вне допустимых пределов: %1").arg(written));
        return qint64(t);
    }

    TPasValue constValue(const Expr* e)
    {
        checkStack(e);
        switch (e->op) {
        case XOp::Lit:
            return e->lit;
        case XOp::Name: {
            // Routine constants are looked up before global ones and so shadow them.
            if (m_cur && m_cur->consts.contains(e->name))
                return m_cur->consts.value(e->name);
            if (m_prog->consts.contains(e->name))
                return m_prog->consts.value(e->name);
            failAt(e, QStringLiteral("ожидалась константа, найдено '%1'").arg(e->display));
        }
        case XOp::Neg:
        case XOp::Not: {
            TPasValue v = constValue(e->kids[0].get());
            if (!v.isNumber())
                failAt(e, QStringLiteral("ожидалось число"));
            // NOT folds arithmetically: 0 gives 1 and any other number gives 0.
            v.setNumber(e->op == XOp::Neg ? -v.number : (v.number == 0 ? 1 : 0));
            return v;
        }
        case XOp::Add: case XOp::Sub: case XOp::Mul: case XOp::FDiv: case XOp::IDiv: case XOp::Mod:
        case XOp::And: case XOp::Or: case XOp::Eq: case XOp::Ne: case XOp::Lt: case XOp::Gt:
        case XOp::Le: case XOp::Ge: {
            TPasValue a = constValue(e->kids[0].get());
            const TPasValue b = constValue(e->kids[1].get());
            QString err;
            // applyOp combines b into a or returns an error text, which is reported at this
            // operator.
            if (!applyOp(e->op, a, b, err))
                failAt(e, err);
            return a;
        }
        default:
            // Calls, array indexes and variables cannot be folded, so they fail here.
            failAt(e, QStringLiteral("ожидалась константа"));
        }
    }
};

} // namespace

std::unique_ptr<Program> parseProgram(Engine& engine, const QString& src)
{
    // A fresh Parser each call, so no state carries over between runs.
    Parser p(engine, src);
    return p.parse();
}

} // namespace pascal_detail

#include "platform/pascal/pascal_parser.h"
#include <QSet>
#include <cmath>
#include "platform/pascal/pascal_interpreter.h"
#include "platform/pascal/pascal_lexer.h"

namespace pascal_detail {

namespace {

// Elements an array may have.
constexpr quint64 kMaxArrayLength = 16 * 1024 * 1024;

const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = {
        "AND", "ARRAY", "BEGIN", "CASE", "CONST", "DIV", "DO", "DOWNTO", "ELSE", "END", "FOR",
        "FUNCTION", "IF", "MOD", "NOT", "OF", "OR", "PROCEDURE", "REPEAT", "THEN", "TO", "UNTIL",
        "VAR", "WHILE"};
    return words;
}

// Pascal words this interpreter does not run: named in the error.
const QSet<QString>& unsupportedWords()
{
    static const QSet<QString> words = {
        "PROGRAM", "UNIT", "USES", "TYPE", "RECORD", "SET", "WITH", "GOTO", "LABEL", "TRY",
        "EXCEPT", "FINALLY", "RAISE", "IN", "SHL", "SHR", "XOR", "CLASS", "OBJECT", "NIL",
        "INTERFACE", "IMPLEMENTATION", "INHERITED", "IS", "AS", "ASM", "FILE", "PACKED",
        "CONSTRUCTOR", "DESTRUCTOR", "INITIALIZATION", "FINALIZATION", "LIBRARY", "THREADVAR",
        "RESOURCESTRING", "PROPERTY", "DISPINTERFACE"};
    return words;
}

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

TPasValue defaultValue(VType t)
{
    if (t == Str || t == Char)
        return TPasValue::fromString(QString());
    return TPasValue::fromNumber(0);
}

class Parser
{
public:
    Parser(Engine& e, const QString& src) : m_eng(e), m_src(src), m_toks(tokenize(src)) {}

    std::unique_ptr<Program> parse()
    {
        m_prog = std::make_unique<Program>();
        parseTopLevel();
        resolveProgram();
        return std::move(m_prog);
    }

private:
    Engine& m_eng;
    const QString& m_src;
    std::vector<Token> m_toks;
    size_t m_pos = 0;
    std::unique_ptr<Program> m_prog;
    Routine* m_cur = nullptr;   // routine being parsed or resolved
    int m_loops = 0;            // loop nesting, for break/continue
    int m_nesting = 0;          // expression nesting guard

    // ---- tokens -------------------------------------------------------

    const Token& tok() const { return m_toks[m_pos]; }
    const Token& prev() const { return m_toks[m_pos ? m_pos - 1 : 0]; }
    void next() { if (m_pos + 1 < m_toks.size()) ++m_pos; }
    const Token& peek(size_t k = 1) const { return m_toks[std::min(m_pos + k, m_toks.size() - 1)]; }
    bool peekSym(const char* sym) const { return peek().kind == TokKind::Sym && peek().text == QLatin1String(sym); }
    bool isKw(const char* kw) const { return tok().kind == TokKind::Ident && tok().text == QLatin1String(kw); }
    bool isSym(const char* s) const { return tok().kind == TokKind::Sym && tok().text == QLatin1String(s); }
    bool isName() const
    {
        return tok().kind == TokKind::Ident && !reservedWords().contains(tok().text)
               && !unsupportedWords().contains(tok().text);
    }

    static QString shown(const Token& t)
    {
        return t.kind == TokKind::End ? QStringLiteral("конец текста") : QStringLiteral("'%1'").arg(t.raw);
    }

    [[noreturn]] void failAt(const Token& t, const QString& msg) const
    {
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
        failAt(tok(), QStringLiteral("ожидалось %1, найдено %2").arg(what, shown(tok())));
    }
    [[noreturn]] void unsupported(const Token& t) const
    {
        failAt(t, QStringLiteral("конструкция '%1' не поддерживается").arg(t.raw));
    }
    // Parsing and resolving recurse with the text's nesting: they stop
    // where the run's stack would run short.
    void checkStack(const Token& at) const
    {
        if (m_eng.stackShort())
            failAt(at, QStringLiteral("слишком глубокая вложенность выражения"));
    }
    void checkStack(const Expr* at) const
    {
        if (m_eng.stackShort())
            failAt(at, QStringLiteral("слишком глубокая вложенность выражения"));
    }
    void checkStack(const Stmt* at) const
    {
        if (m_eng.stackShort())
            throw PasError{TPascalInterpreter::SyntaxError,
                           QStringLiteral("Строка %1: слишком глубокая вложенность операторов").arg(at->line), at->line,
                           at->begin, at->end};
    }

    void checkUnsupported() const
    {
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
        checkUnsupported();
        if (!isName())
            expected(QStringLiteral("идентификатор"));
        Token t = tok();
        next();
        return t;
    }

    // ---- declarations -----------------------------------------------------

    void parseTopLevel()
    {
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
        if (m_cur)
            return m_cur->index.contains(upper) || m_cur->consts.contains(upper);
        for (const VarDecl& d : m_prog->globals)
            if (d.name == upper)
                return true;
        return m_prog->consts.contains(upper) || m_prog->routineIndex.contains(upper);
    }

    void declare(VarDecl d, const Token& at, bool byRef = false)
    {
        if (nameTaken(d.name))
            failAt(at, QStringLiteral("повторное объявление '%1'").arg(d.display));
        if (m_cur) {
            m_cur->hasArrays = m_cur->hasArrays || d.isArray;
            m_cur->index.insert(d.name, int(m_cur->vars.size()));
            m_cur->vars.push_back(std::move(d));
            m_cur->byRef.push_back(byRef);
            if (m_cur->vars.size() > size_t(Engine::kChunk / 2))
                failAt(at, QStringLiteral("слишком много локальных переменных"));
        } else {
            m_prog->globals.push_back(std::move(d));
        }
    }

    void parseType(VarDecl& d)
    {
        checkUnsupported();
        if (isKw("ARRAY")) {
            const Token at = tok();
            next();
            if (!isSym("["))
                failAt(at, QStringLiteral("конструкция 'array of' не поддерживается"));
            next();
            QString loText, hiText;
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
            if (isSym("=")) {
                if (names.size() > 1 || proto.isArray)
                    failAt(tok(), QStringLiteral("начальное значение допустимо только для одной простой переменной"));
                next();
                proto.init = constExpr();
                proto.hasInit = true;
            }
            for (const Token& n : names) {
                VarDecl d = proto;
                d.name = n.text;
                d.display = n.raw;
                d.line = n.line;
                declare(std::move(d), n);
            }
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
                const TPasValue v = constExpr();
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
        if (m_prog->routineIndex.contains(n.text) || nameTaken(n.text))
            failAt(n, QStringLiteral("повторное объявление '%1'").arg(n.raw));
        auto r = std::make_unique<Routine>();
        r->name = n.text;
        r->display = n.raw;
        r->isFunction = isFunction;
        r->line = n.line;
        m_cur = r.get();
        if (isFunction) {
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
                    if (isKw("VAR") || (tok().kind == TokKind::Ident && tok().text == QLatin1String("OUT"))) {
                        byRef = true;
                        next();
                    } else if (isKw("CONST")) {
                        next();
                    }
                    std::vector<Token> names;
                    names.push_back(expectName());
                    while (isSym(",")) {
                        next();
                        names.push_back(expectName());
                    }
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
            if (directives.contains(tok().text))
                unsupported(tok());
        }
        Routine* raw = r.get();
        m_prog->routineIndex.insert(raw->name, raw);
        m_prog->routines.push_back(std::move(r));
        while (true) {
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
        m_cur = nullptr;
    }

    // ---- statements -------------------------------------------------------

    std::vector<StmtP> parseStatementList()
    {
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
        if (++m_nesting > 400 || m_eng.stackShort())
            failAt(start, QStringLiteral("слишком глубокая вложенность операторов"));
        StmtP s = parseStatementInner();
        --m_nesting;
        s->line = start.line;
        s->begin = start.begin;
        s->end = std::max(start.begin, prev().end);
        return s;
    }

    StmtP parseStatementInner()
    {
        const Token start = tok();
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
            if (w == QLatin1String("BREAK") || w == QLatin1String("CONTINUE")) {
                if (m_loops == 0)
                    failAt(tok(), QStringLiteral("'%1' вне цикла").arg(tok().raw));
                next();
                return newStmt(w == QLatin1String("BREAK") ? SOp::Break : SOp::Continue, start);
            }
            if (w == QLatin1String("EXIT")) {
                next();
                if (isSym("("))
                    failAt(tok(), QStringLiteral("конструкция 'exit(значение)' не поддерживается"));
                return newStmt(SOp::Exit, start);
            }
        }
        if (!isName())
            failAt(tok(), QStringLiteral("ожидался оператор, найдено %1").arg(shown(tok())));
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
        while (!isKw("ELSE") && !isKw("END")) {
            if (isSym(";")) {
                next();
                continue;
            }
            CaseArm arm;
            while (true) {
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
        for (const auto& [sym, op] : rel) {
            if (isSym(sym)) {
                next();
                l = binary(op, std::move(l), parseSimple());
                break;
            }
        }
        checkUnsupported();
        --m_nesting;
        return l;
    }

    ExprP parseSimple()
    {
        ExprP l = parseTerm();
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
            e->begin = t.begin;
            e->end = prev().end;
        } else if (isKw("NOT") || isSym("-") || isSym("+")) {
            next();
            ExprP inner = parseFactor();
            if (t.text == QLatin1String("+")) {
                e = std::move(inner);
            } else {
                e = newExpr(t.text == QLatin1String("-") ? XOp::Neg : XOp::Not, t);
                e->end = inner->end;
                e->kids.push_back(std::move(inner));
            }
        } else if (isSym("[")) {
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
        if (isSym("[") || isSym("(") || isSym("."))
            failAt(tok(), QStringLiteral("конструкция '%1' после '%2' не поддерживается").arg(tok().raw, n.raw));
        return e;
    }

    // ---- constant expressions ------------------------------------------------

    TPasValue constExpr()
    {
        ExprP e = parseExpr();
        return constValue(e.get());
    }

    // A constant expression and its text as written.
    TPasValue writtenConstExpr(QString& written)
    {
        const int from = tok().begin;
        TPasValue v = constExpr();
        written = m_src.mid(from, prev().end - from).trimmed();
        return v;
    }

    // An array bound truncated toward zero; a bound outside the 64-bit range
    // (or no finite number) is an error naming it as written.
    qint64 arrayBound(long double x, const QString& written, const Token& at) const
    {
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
            v.setNumber(e->op == XOp::Neg ? -v.number : (v.number == 0 ? 1 : 0));
            return v;
        }
        case XOp::Add: case XOp::Sub: case XOp::Mul: case XOp::FDiv: case XOp::IDiv: case XOp::Mod:
        case XOp::And: case XOp::Or: case XOp::Eq: case XOp::Ne: case XOp::Lt: case XOp::Gt:
        case XOp::Le: case XOp::Ge: {
            TPasValue a = constValue(e->kids[0].get());
            const TPasValue b = constValue(e->kids[1].get());
            QString err;
            if (!applyOp(e->op, a, b, err))
                failAt(e, err);
            return a;
        }
        default:
            failAt(e, QStringLiteral("ожидалась константа"));
        }
    }

    // ---- name resolution ------------------------------------------------------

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

    void collectTargets(const Stmt* s, const Routine* r)
    {
        if (!s)
            return;
        checkStack(s);
        if ((s->op == SOp::Assign || s->op == SOp::For) && s->target->op == XOp::Name) {
            const QString& n = s->target->name;
            if (!isLocalName(r, n) && !m_prog->consts.contains(n) && !m_prog->routineIndex.contains(n)) {
                Slot* g = m_eng.globalSlot(n, true);
                Q_UNUSED(g);
            }
        }
        collectTargets(s->s1.get(), r);
        collectTargets(s->s2.get(), r);
        collectTargets(s->list, r);
        for (const CaseArm& a : s->arms)
            collectTargets(a.body.get(), r);
    }

    void resolveProgram()
    {
        for (const VarDecl& d : m_prog->globals) {
            Slot* g = m_eng.globalSlot(d.name, true);
            g->type = d.type;
            g->ref = nullptr;
            if (d.isArray) {
                if (!g->arr)
                    g->arr = std::make_unique<ArrayStore>();
                g->arr->lo = d.lo;
                g->arr->hi = d.hi;
                g->arr->elemType = d.type;
                m_eng.sizeArray(*g->arr, size_t(d.hi - d.lo + 1), defaultValue(d.type), d.line, 0, 0);
                g->v = TPasValue();
            } else {
                if (g->arr) {
                    m_eng.releaseArray(*g->arr);
                    g->arr.reset();
                }
                g->v = d.hasInit ? d.init : defaultValue(d.type);
                if (d.hasInit)
                    coerceInit(g->v, d);
            }
        }
        collectTargets(m_prog->main, nullptr);
        for (const auto& r : m_prog->routines)
            collectTargets(r->body, r.get());

        m_cur = nullptr;
        m_loops = 0;
        for (StmtP& s : m_prog->main)
            resolveStmt(s.get());
        for (auto& r : m_prog->routines) {
            m_cur = r.get();
            for (VarDecl& d : r->vars)
                if (d.hasInit)
                    coerceInit(d.init, d);
            for (StmtP& s : r->body)
                resolveStmt(s.get());
        }
        m_cur = nullptr;
        for (StmtP& s : m_prog->main)
            markNumeric(s.get());
        for (auto& r : m_prog->routines)
            for (StmtP& s : r->body)
                markNumeric(s.get());
    }

    static bool numericType(VType t) { return t == Integer || t == Real || t == Boolean; }

    // Flags the nodes that always give a number, so the executor can skip
    // the string side of values there.
    void markNumeric(Expr* e)
    {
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
        case XOp::CallRoutine: e->num = e->routine->isFunction && numericType(e->routine->resultType); break;
        default: e->num = false; break;
        }
    }

    void markNumeric(Stmt* s)
    {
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
            if (m_cur->consts.contains(e->name))
                return false;
        }
        if (Slot* g = m_eng.globalSlot(e->name, false)) {
            e->op = XOp::Global;
            e->slot = g;
            return true;
        }
        return false;
    }

    bool isArrayVar(const Expr* e) const
    {
        if (e->op == XOp::Local)
            return m_cur->vars[size_t(e->idx)].isArray;
        if (e->op == XOp::Global)
            return e->slot->arr != nullptr;
        return false;
    }

    bool constByName(Expr* e)
    {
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
            for (auto& k : e->kids)
                resolveValue(k.get());
            return;
        }
    }

    void resolveIndex(Expr* e)
    {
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
        if (isArrayVar(base.get())) {
            e->op = base->op == XOp::Local ? XOp::LocalElem : XOp::GlobalElem;
            e->idx = base->idx;
            e->slot = base->slot;
            e->vtype = base->vtype;
            return;
        }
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
            if (!(m_cur && m_cur->consts.contains(e->name)) && !m_prog->consts.contains(e->name)
                && !m_prog->routineIndex.contains(e->name) && !m_eng.funcIndex.contains(e->name)) {
                e->op = XOp::Global;
                e->slot = m_eng.globalSlot(e->name, true);
                return;
            }
        } else if (e->op == XOp::Index) {
            resolveIndex(e);
            if (e->op != XOp::StrIndex)
                return;
        }
        failAt(e, QStringLiteral("параметр-переменная '%1' требует переменную").arg(routine));
    }

    void resolveCall(Expr* e, bool asValue = true)
    {
        if (e->parens && m_cur && (m_cur->index.contains(e->name) || (m_cur->isFunction && e->name == QLatin1String("RESULT"))))
            failAt(e, QStringLiteral("'%1' не является функцией").arg(e->display));
        if (Routine* r = m_prog->routineIndex.value(e->name, nullptr)) {
            if (int(e->kids.size()) != r->paramCount)
                failAt(e, QStringLiteral("неверное число параметров при вызове '%1': нужно %2, передано %3")
                              .arg(r->display).arg(r->paramCount).arg(e->kids.size()));
            const int first = r->isFunction ? 1 : 0;
            for (size_t i = 0; i < e->kids.size(); ++i) {
                if (r->byRef[first + i])
                    resolveDesignator(e->kids[i].get(), r->display);
                else
                    resolveValue(e->kids[i].get());
            }
            if (asValue && !r->isFunction)
                failAt(e, QStringLiteral("процедура '%1' не возвращает значения").arg(r->display));
            e->op = XOp::CallRoutine;
            e->routine = r;
            return;
        }
        const int fn = m_eng.funcIndex.value(e->name, -1);
        if (fn >= 0) {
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
        if ((m_cur && m_cur->consts.contains(t->name)) || m_prog->consts.contains(t->name))
            failAt(t, QStringLiteral("нельзя присвоить значение константе '%1'").arg(t->display));
        failAt(t, QStringLiteral("нельзя присвоить значение процедуре '%1'").arg(t->display));
    }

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
            if ((t->op == XOp::Global || t->op == XOp::Local || t->op == XOp::LocalRef) && x->op == XOp::Add
                && sameVar(x->kids[0].get(), t) && !touches(x->kids[1].get(), t))
                s->op = SOp::AddAssign;   // x := x + y appends in place
            return;
        }
        case SOp::Call: {
            Expr* e = s->expr.get();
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
            if (!resolveVar(t))
                failAt(t, QStringLiteral("переменная цикла '%1' должна быть переменной").arg(t->display));
            if (isArrayVar(t))
                failAt(t, QStringLiteral("переменная цикла '%1' не может быть массивом").arg(t->display));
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
            for (auto& x : s->list)
                resolveStmt(x.get());
            return;
        case SOp::AddAssign:
            return;
        }
    }
};

} // namespace

std::unique_ptr<Program> parseProgram(Engine& engine, const QString& src)
{
    Parser p(engine, src);
    return p.parse();
}

} // namespace pascal_detail

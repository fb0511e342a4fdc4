#include "meta/script_runner.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "data/environment.h"
#include "platform/dataset/dataset.h"

namespace {
TQnScriptRunContext* g_current = nullptr;

// Upper case one character at a time, so positions match the text.
QString upperSameLength(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}
} // namespace

TQnScriptRunContext::TQnScriptRunContext() = default;
TQnScriptRunContext::~TQnScriptRunContext() = default;

TQnScriptRunContext* currentScriptRunContext()
{
    return g_current;
}

TQnScriptRunScope::TQnScriptRunScope(TQnScriptRunContext& context) : m_previous(g_current)
{
    g_current = &context;
}

TQnScriptRunScope::~TQnScriptRunScope()
{
    g_current = m_previous;
}

QString RewriteAssignmentPass(const QString& text, const QString& prefix, const QString& function)
{
    QString out = text;
    const QString upPrefix = upperSameLength(prefix);
    auto makeCopy = [](const QString& t) {
        QString c = upperSameLength(t);
        c.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
        return c;
    };
    QString copy = makeCopy(out);
    int p = copy.indexOf(upPrefix);
    while (p >= 0) {
        const int assign = copy.indexOf(QStringLiteral(":="), p);
        if (assign < 0)
            break;
        const int nameFrom = p + int(upPrefix.size());
        const QString target = out.mid(nameFrom, assign - nameFrom).trimmed();
        const int exprFrom = assign + 2;
        int end = -1;
        for (const QString& term : {QStringLiteral(" END "), QStringLiteral(" END;"), QStringLiteral(" ELSE "),
                                    QStringLiteral(";")}) {
            const int at = copy.indexOf(term, exprFrom);
            if (at >= 0 && (end < 0 || at < end))
                end = at;
        }
        if (end < 0)
            end = int(out.size());
        const QString expr = out.mid(exprFrom, end - exprFrom).trimmed();
        const QString call = function + QStringLiteral("('") + target + QStringLiteral("', ") + expr + QLatin1Char(')');
        out.replace(p, end - p, call);
        copy = makeCopy(out);
        p = copy.indexOf(upPrefix, p + 1);
    }
    return out;
}

QString RewriteScriptAssignments(const QString& text)
{
    return RewriteAssignmentPass(RewriteAssignmentPass(text, QStringLiteral("FIELD."), QStringLiteral("SetFieldValue")),
                                 QStringLiteral("VAR."), QStringLiteral("SetVarValue"));
}

QString EncodeScriptText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("<QUOTE_0027>"));
    out.replace(QLatin1Char('\t'), QStringLiteral("<TAB_0015>"));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<RETURN_0013>"));
    return out;
}

QString DecodeScriptText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("<QUOTE_0027>"), QStringLiteral("'"));
    out.replace(QStringLiteral("<TAB_0015>"), QStringLiteral("\t"));
    out.replace(QStringLiteral("<RETURN_0013>"), QStringLiteral("\r\n"));
    return out;
}

QString ReplaceMacroIgnoringCase(const QString& text, const QString& name, const QString& value)
{
    QString out = text;
    out.replace(QLatin1Char('[') + name + QLatin1Char(']'), value, Qt::CaseInsensitive);
    return out;
}

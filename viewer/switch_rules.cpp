/*
 * JudgeSwitches walks the switches in the order given. It keeps only the first fault it meets and
 * adds one line to the ignored list for each argument it leaves unused. The plain values of the
 * first switch are candidates for the document, unless that switch is one that takes a value.
 * After the loop the first positional argument is a fallback document. If there is still no
 * document, every switch that would act on one is reported as ignored. The document name itself is
 * not returned.
 */
#include "viewer/switch_rules.h"

#include "foundation/command_line.h"

#include <QHash>

namespace {

// The switches that take one value, with what the value names.
QString valueWanted(const QString& lowerName)
{
    if (lowerName == QLatin1String("cleardata"))
        return QStringLiteral("имя виртуальной БД");
    if (lowerName == QLatin1String("loaddata"))
        return QStringLiteral("имя группы передач");
    if (lowerName == QLatin1String("saveas"))
        return QStringLiteral("имя файла");
    return QString();
}

bool takesNoValue(const QString& lowerName)
{
    return lowerName == QLatin1String("edit") || lowerName == QLatin1String("save")
        || lowerName == QLatin1String("autoexit");
}

// A parameter line as it was given: "value" for a plain one, "key=value" for a pair.
QString written(const QString& line)
{
    // Plain values are stored with a leading '='. For example "=report.vesk" gives "report.vesk",
    // while a pair such as "a=b" is returned unchanged.
    return line.startsWith(QLatin1Char('=')) ? line.mid(1) : line;
}

bool isPlain(const QString& line)
{
    return line.startsWith(QLatin1Char('='));
}

} // namespace

TSwitchJudgement JudgeSwitches(const TQnCommandLine& commandLine)
{
    TSwitchJudgement result;
    const TSwitchList& switches = commandLine.switches();
    QString document;
    bool named = false;
    QHash<QString, QString> firstValues;   // value switches met, by lower-case name
    QStringList work;                      // switches that act on the document
    for (int i = 0; i < switches.count(); ++i) {
        const QString name = switches.name(i);
        const QString lower = name.toLower();
        const QString shown = QLatin1Char('/') + name;
        const TParamList& params = switches.params(i);
        const QString wanted = valueWanted(lower);
        // The first switch's plain values are the documents (a value switch
        // there keeps its own rule as well).
        if (i == 0 && wanted.isEmpty()) {
            for (const QString& line : params) {
                // Name=value pairs on the first switch are ignored, except under "environment",
                // where pairs are its own arguments.
                if (!isPlain(line)) {
                    if (lower != QLatin1String("environment"))
                        result.ignored << QStringLiteral("Аргумент \"%1\" не учтён").arg(written(line));
                } else if (!named) {
                    named = true;
                    document = written(line);
                    // An empty document name becomes the fault only when no earlier fault was
                    // recorded.
                    if (document.isEmpty() && result.fault.isEmpty())
                        result.fault = QStringLiteral("Пустое имя документа в командной строке");
                } else {
                    result.ignored << QStringLiteral("Аргумент \"%1\" не учтён: документ уже назван (\"%2\")")
                                          .arg(written(line), document);
                }
            }
        }
        // A switch with an empty name holds only the plain values that came before any switch.
        // Those were handled as documents above.
        if (name.isEmpty())
            continue;
        if (!wanted.isEmpty()) {
            work << shown;
            QStringList values;
            for (const QString& line : params) {
                if (isPlain(line))
                    values << written(line);
                else
                    result.ignored << QStringLiteral("Аргумент \"%1\" ключа %2 не учтён").arg(line, shown);
            }
            // A repeated value switch is ignored as a whole, and the message names the value of
            // its first occurrence.
            if (firstValues.contains(lower)) {
                const QString first = firstValues.value(lower);
                result.ignored << (values.isEmpty()
                                       ? QStringLiteral("Ключ %1 не учтён: действует первый ключ %1 (\"%2\")")
                                             .arg(shown, first)
                                       : QStringLiteral("Ключ %1 \"%2\" не учтён: действует первый ключ %1 (\"%3\")")
                                             .arg(shown, values.join(QStringLiteral("\" \"")), first));
                continue;
            }
            // value(0) is empty when the switch had no plain value, and that empty value is what
            // triggers the missing-value fault.
            const QString value = values.value(0);
            firstValues.insert(lower, value);
            if (value.isEmpty() && result.fault.isEmpty())
                result.fault = QStringLiteral("Ключ %1 указан без значения: нужно %2").arg(shown, wanted);
            for (int k = 1; k < values.size(); ++k)
                result.ignored << QStringLiteral("Аргумент \"%1\" не учтён: ключ %2 берёт одно значение (\"%3\")")
                                      .arg(values.at(k), shown, value);
            continue;
        }
        if (lower == QLatin1String("environment")) {
            // At index 0 the plain values of "environment" were already taken as documents. Later
            // on, a plain value is an error because the switch wants name=value.
            if (i > 0)
                for (const QString& line : params)
                    if (isPlain(line))
                        result.ignored << QStringLiteral("Аргумент \"%1\" ключа /environment не учтён: нужно имя=значение")
                                              .arg(written(line));
            continue;
        }
        const bool known = takesNoValue(lower);
        // "autoexit" is known but not added to the work list, so it is never reported as useless
        // when there is no document.
        if (!known)
            result.ignored << QStringLiteral("Неизвестный ключ %1 не учтён").arg(shown);
        else if (lower != QLatin1String("autoexit"))
            work << shown;
        // The first switch's values were the documents.
        if (i == 0)
            continue;
        // For a switch that takes no value, or one the program does not know, every argument is
        // reported, each with a different message.
        for (const QString& line : params)
            result.ignored << (known ? QStringLiteral("Аргумент \"%1\" не учтён: ключ %2 не принимает значений")
                                     : QStringLiteral("Аргумент \"%1\" ключа %2 не учтён"))
                                  .arg(written(line), shown);
    }
    if (!named) {
        // The first switch may be a value switch: its value is then the document as well.
        document = commandLine.GetPositional(0);
        named = !document.isEmpty();
    }
    // Switches without a document are only listed as ignored and do not set the fault.
    if (!named)
        for (const QString& shown : work)
            result.ignored << QStringLiteral("Ключ %1 не учтён: документ не назван").arg(shown);
    return result;
}

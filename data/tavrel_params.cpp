/*
 * Converts the three provider connection parameters to and from one text line, and lists the
 * ProgIDs registered on this computer. BuildProviderParams writes the form that LoadProviderParams
 * expects to split back into three items.
 */
#include "data/tavrel_params.h"
#include "foundation/system_utils.h"
#include "platform/core/error.h"
#include <QRegularExpression>

QString BuildProviderParams(const TQnProviderParams& params)
{
    return QStringLiteral("ProgID=%1; ServerName=%2; Remote=%3")
        .arg(params.progId, params.serverName,
             params.remote ? QStringLiteral("True") : QStringLiteral("False"));
}

bool LoadProviderParams(const QString& text, TQnProviderParams& params)
{
    // Any run of semicolons and blanks separates items. "ProgID=A.B; ServerName=PC1; Remote=True"
    // gives three items, but a value that holds a blank gives four, and the load fails.
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    if (items.size() != 3)
        return false;
    // remove() takes the name out wherever it occurs in the item, ignoring case, not only at its
    // start.
    params.progId = QString(items.at(0)).remove(QStringLiteral("ProgID="), Qt::CaseInsensitive).trimmed();
    params.serverName = QString(items.at(1)).remove(QStringLiteral("ServerName="), Qt::CaseInsensitive).trimmed();
    // Only "True" in exactly that case sets remote; "true" or "1" read as false.
    params.remote = QString(items.at(2)).remove(QStringLiteral("Remote="), Qt::CaseInsensitive).trimmed()
                 == QLatin1String("True");
    return true;
}

QStringList SearchProviders(bool remote, const QString& computerName, const QString& regKey,
                            const QString& regName, const QString& regValue)
{
    const QString computer = computerName.trimmed();
    // A remote search passes only when the trimmed name is this computer's name, ignoring case. A
    // local search ignores the name altogether.
    if (remote && computer.compare(GetComputerNameText(), Qt::CaseInsensitive) != 0)
        throw EQnError(QStringLiteral("Поиск провайдеров на удалённом компьютере \"%1\" не поддерживается: "
                                      "провайдеры ищутся только на этом компьютере")
                           .arg(computer));
    QStringList found;
    FindRegisteredProgIDs(&found, regKey, regName, regValue);
    return found;
}

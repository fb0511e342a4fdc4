#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The user-visible texts of the cube units. Russian defaults; a loader may
// replace them (the program itself never registers one).
enum class TCubeText {
    axsTrendTitle,
    errInvalidFieldName,
    errIndexOutOfBounds,
    errInvalidCaseCount,
    errCubeSourceNotAssigned,
    errTooManyDimensions,
    errDataSetNotAssigned,
    dimSectionHint,
    cllEmptyField,
    cllResult,
    msgCubeAggNoCases,
    infCellDetail,
    colCubeSelectorCasesCaption,
    infCubeSelectorDimensionNone,
    lblCubeSelectorIntervalMinCaption,
    lblCubeSelectorIntervalMaxCaption,
    lblCubeSelectorMinCaption,
};

// Current text of an entry.
const QString& cubeText(TCubeText id);

// Key of an entry as a language file names it ("" for the entry without a key).
QString cubeTextKey(TCubeText id);

// A loader gets (section, key, current text) and returns the text to use.
// Installing one re-reads every keyed entry at once; an empty function
// restores the defaults.
using TCubeTextLoader = std::function<QString(const QString& section, const QString& key,
                                              const QString& current)>;
void setCubeTextLoader(const TCubeTextLoader& loader, const QString& prefix = QString(),
                       const QString& section = QStringLiteral("CubeCommon"));

// Raise EComponentError with a cube text, with its placeholder filled.
[[noreturn]] void raiseCubeError(TCubeText id);
[[noreturn]] void raiseCubeError(TCubeText id, const QString& arg);
[[noreturn]] void raiseCubeError(TCubeText id, qint64 arg);

// Calendar names used by the date parts.
namespace cube_calendar {
const QStringList& quarterNames();   // "1 кв." .. "4 кв."
const QStringList& monthNames();     // "Январь" .. "Декабрь"
const QStringList& weekDayNames();   // "Вс." .. "Сб.", Sunday first
QString yearTitle();
QString quarterTitle();
QString monthTitle();
QString weekTitle();
QString dayTitle();
QString weekDayTitle();
}

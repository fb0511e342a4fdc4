/*
 * Holds the cube texts in a table indexed by TCubeText. kDefaults pairs each entry's language-file
 * key with its default in the enum's order, and table() keeps the current texts, filled from the
 * defaults on first use. setCubeTextLoader rewrites that table. raiseCubeError throws
 * EComponentError with a current text after filling its placeholder. cube_calendar supplies fixed
 * date-part names.
 */
#include "visualizers/cube/cube_texts.h"
#include "platform/core/error.h"
#include <array>

namespace {

struct Entry {
    const char* key;
    const char* text;
};

// Position must match the TCubeText value (17 entries, as in the enum). The entry with the empty
// key is dimSectionHint, which no loader changes. Keys ending in ".Caption" differ from the enum
// names; cubeTextKey returns the key spelling.
constexpr std::array<Entry, 17> kDefaults{{
    {"axsTrendTitle", "Тренд"},
    {"errInvalidFieldName", "Неверное имя поля %s"},
    {"errIndexOutOfBounds", "Индекс %d вне диапазона"},
    {"errInvalidCaseCount", "Не указано ни одного факта"},
    {"errCubeSourceNotAssigned", "Не подключен источник данных куба"},
    {"errTooManyDimensions", "Слишком много открытых измерений"},
    {"errDataSetNotAssigned", "Не указан набор данных для построения куба"},
    {"", "%s (%d из %d)"},
    {"cllEmptyField", "<...>"},
    {"cllResult", "Итого"},
    {"msgCubeAggNoCases", "Нет не одного факта для отображения"},
    {"infCellDetail", "Детализация ячейки"},
    {"colCubeSelectorCases.Caption", "Факты"},
    {"infCubeSelectorDimensionNone", "(Не фильтровать)"},
    {"lblCubeSelectorIntervalMin.Caption", "Начиная с"},
    {"lblCubeSelectorIntervalMax.Caption", "По"},
    {"lblCubeSelectorMin.Caption", "Значение"},
}};

std::array<QString, kDefaults.size()>& table()
{
    // Built once on first call. cubeText hands out references into this array, and those
    // references stay valid while a loader changes the contents.
    static std::array<QString, kDefaults.size()> texts = [] {
        std::array<QString, kDefaults.size()> t;
        for (size_t i = 0; i < kDefaults.size(); ++i)
            t[i] = QString::fromUtf8(kDefaults[i].text);
        return t;
    }();
    return texts;
}

} // namespace

const QString& cubeText(TCubeText id)
{
    return table()[static_cast<size_t>(id)];
}

QString cubeTextKey(TCubeText id)
{
    return QString::fromLatin1(kDefaults[static_cast<size_t>(id)].key);
}

void setCubeTextLoader(const TCubeTextLoader& loader, const QString& prefix, const QString& section)
{
    auto& t = table();
    for (size_t i = 0; i < kDefaults.size(); ++i) {
        const QString def = QString::fromUtf8(kDefaults[i].text);
        const QString key = QString::fromLatin1(kDefaults[i].key);
        // Without a loader, or for the unkeyed entry, the default is restored.
        if (!loader || key.isEmpty()) {
            t[i] = def;
            continue;
        }
        // The cell-detail text is read without the prefix.
        const bool bare = key == QLatin1String("infCellDetail");
        // The loader receives the text currently in the table, not the default, so a second loader
        // sees the first one's results. With prefix "Cube." the key asked for is "Cube.cllResult",
        // while infCellDetail is asked for as is.
        t[i] = loader(section, bare ? key : prefix + key, t[i]);
    }
}

void raiseCubeError(TCubeText id)
{
    throw EComponentError(cubeText(id));
}

void raiseCubeError(TCubeText id, const QString& arg)
{
    QString text = cubeText(id);
    // Every %s is replaced, each with the same argument.
    text.replace(QLatin1String("%s"), arg);
    throw EComponentError(text);
}

void raiseCubeError(TCubeText id, qint64 arg)
{
    QString text = cubeText(id);
    // Every %d gets the same number, so for errIndexOutOfBounds with 5 its single placeholder
    // becomes "5".
    text.replace(QLatin1String("%d"), QString::number(arg));
    throw EComponentError(text);
}

namespace cube_calendar {

const QStringList& quarterNames()
{
    static const QStringList names{QStringLiteral("1 кв."), QStringLiteral("2 кв."),
                                   QStringLiteral("3 кв."), QStringLiteral("4 кв.")};
    return names;
}

const QStringList& monthNames()
{
    static const QStringList names{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    return names;
}

const QStringList& weekDayNames()
{
    // Sunday comes first, at index 0.
    static const QStringList names{QStringLiteral("Вс."), QStringLiteral("Пн."),
                                   QStringLiteral("Вт."), QStringLiteral("Ср."),
                                   QStringLiteral("Чт."), QStringLiteral("Пт."),
                                   QStringLiteral("Сб.")};
    return names;
}

QString yearTitle() { return QStringLiteral("Год"); }
QString quarterTitle() { return QStringLiteral("Квартал"); }
QString monthTitle() { return QStringLiteral("Месяц"); }
QString weekTitle() { return QStringLiteral("Неделя"); }
QString dayTitle() { return QStringLiteral("День месяца"); }
QString weekDayTitle() { return QStringLiteral("День недели"); }

} // namespace cube_calendar

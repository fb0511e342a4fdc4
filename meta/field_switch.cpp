/*
 * Supplies the fixed table of field switch keywords, each with a group and an editor help text,
 * built into QStrings once on first use. It also provides helpers that read a field's switch text.
 * OfferedSwitchKeywords filters the table for the editor. HasSwitch and GetSwitchValue accept any
 * keyword, listed or not, and search case-insensitively by substring.
 */
#include "meta/field_switch.h"
#include "foundation/sql_text_utils.h"
#include "platform/text/cp1251.h"

namespace {

// Plain form of one keyword, so the table can be constexpr; it is converted to TFieldSwitchKeyword
// on first use.
struct Row
{
    // ASCII text, read with fromLatin1.
    const char* keyword;
    // Groups 1 to 3 are offered and 4 is not. The table puts the CUBE_ words in 2 and the GRAPH_
    // words in 3, except CUBE_MONTH, GRAPH_TITLE and GRAPH_TYPE, which are in 4.
    int group;
    // UTF-8 text, read with fromUtf8; empty for group 4.
    const char* help;
};

// Help texts are the editor's, word for word.
constexpr Row kRows[] = {
    {"AFTERCHANGE", 1, "AFTERCHANGE XXX-YYY Проставление значения другого поля на изменение текущего, где XXX-имя поля, YYY-значение. Например AFTERCHANGE HAND-Да"},
    {"AFTEROK", 1, "AFTEROK XXX Проставление значения поля после редактирования и вставки. Подставляется после нажатия клавиши OK окна редактирования XXX значение поля."},
    {"ASKOK", 1, "Переспросить пользователя на сохранеие данных ASKOK XXX-YYY, где XXX - сообщение YYYY - значение для вставки"},
    {"AUTOCODE", 1, "Автоинкремент Ищется последнее максимальное значение в таблице, прибавляется единица и выставляется в этом поле."},
    {"AUTONUMBER", 1, "AUTONUMBER XXX Автонумерация XXX - имя поля даты. Находится максимальный номер за текущей год для поля даты, прибавляется один."},
    {"AUTOTODAY", 1, "Сегодняшняя дата"},
    {"AUTOZERO", 1, "Автоматически 0"},
    {"BEFOREOK", 1, "Вставка значения перед сохранением в базе данных (нажатием OK). BEFOREOK XXX, Где XXX -Значение, либо переменная окружения."},
    {"CALCULATED", 1, "Вычисляемое поле. Обычно идет для подписи в комбинированном с таблицей запросе"},
    {"CALLMENU", 1, "По значению этого поля вызывается пункт меню. В этом поле указывается либо код меню, либо название пункта меню через точку Группа_меню.Пункт_меню Например: Справочник.Предприятия"},
    {"CALLEMAIL", 1, "По адресу этого поля отправляется электронное письмо"},
    {"CALLSITE", 1, "По значению этого поля открывается Интернет-страничка"},
    {"CHECKBOX", 1, "Логическое поле"},
    {"COMPLEX", 1, "Выбор из справочника XXX имя поля индекса"},
    {"CALCULATOR", 1, "Открыть калькулятор. Результат заносится в поле"},
    {"CURRENCY", 1, "Деньги. Дает 2 знака после запятой"},
    {"DATETIME", 1, "Обработка времени в диалоговом окне"},
    {"DEFAULT", 1, "Выставить значение по умолчанию XXX любое"},
    {"DROPSQL", 1, "Указывается SQL - запрос для подстрочника. Работает макроподстаановка [FIELDNAME]"},
    {"INSERTONLY", 1, "Только вставка"},
    {"IFEMPTY", 1, "IFEMPTY XXX  Перед началом редактирования, если поле пустое (NULL), то ему присваивается значение XXX"},
    {"EDITMASK", 1, "Маска для редактирования XXX - маска"},
    {"FASTPANEL", 1, "Поле выводится в дополнительной нижней панели. Может быть мемо-поле. Может подгружаться картинка."},
    {"FOCUS", 1, "На это поле передается фокус диалогового окна"},
    {"FORMAT", 1, "Форматирует поле XXX строка формата например: 000 000.00 литров,  ##0.00 (0 - обязательная цифра, # пробел если 0)"},
    {"FILENAME", 1, "Занесение имя поля. Второй вариант FILENAME XXX, где XXX - новый путь, куда копируется выбранный файл."},
    {"FILEPATH", 1, "Путь к папке. XХХ - либо абсолютный путь (Например, C:\\Temp\\ ), либо в виде переменной, либо ее использованием (Например, [%APP_PATH%])."},
    {"HIDE", 1, "Сделать поле невидимым"},
    {"KEY", 1, "Первичный ключ.Полей может быть несколько."},
    {"LISTBOX", 1, "LISTBOX XXX-XXX-XXX Выпадающий список тестового поля. XXX-возможные значения,разделяемые \"-\""},
    {"MEMO", 1, "MEMO XXX Мемо - поле XXX - количество строк "},
    {"PAGE", 1, "PAGE XXX Закладка в окне редактирования, должно быть указано имя закладки "},
    {"POSITION", 1, "По этому полю происходит позиционирование после добавлени. Таких полей может быть несколько."},
    {"READONLY", 1, "Только чтение"},
    {"SMALLREF", 1, "Выпадающий список"},
    {"SORTBY", 1, "Переключение сортировки на другое поле. SORTBY XXX, где XXX-новое поле сортировки."},
    {"WINDOW", 1, "WINDOW XXX-YYY Вызов окна приложения, где XXX - имя окна YYY - имя результирующего поля. Если поле не указано, то берется поле связи"},
    {"CUBE_DIM", 2, "Измерение для куба"},
    {"CUBE_YEAR", 2, "Измерение куба как год"},
    {"CUBE_QUARTER", 2, "Измерение куба как квартал"},
    {"CUBE_WEEK", 2, "Измерение куба как неделя"},
    {"CUBE_DAY", 2, "Измерение куба как день"},
    {"CUBE_SUM", 2, "Измерение куба как сумма"},
    {"CUBE_COUNT", 2, "Измерение куба как количество"},
    {"CUBE_AVG", 2, "Измерение куба как среднее"},
    {"CUBE_MIN", 2, "Измерение куба как минимальное"},
    {"CUBE_MAX", 2, "Измерение куба как максимальное"},
    {"CUBE_HIDE", 2, "Измерение куба как скрытое"},
    {"GRAPH_X", 3, "Поле отвечает за ось X"},
    {"GRAPH_Y", 3, "Поле отвечает за ось Y"},
    {"GRAPH_START", 3, "Начало периода для диаграммы Ганта"},
    {"GRAPH_END", 3, "Конец периода для диаграммы Ганта"},
    {"GRAPH_CAPTION", 3, "Подпись к серии"},
    {"GRAPH_COLOR", 3, "Поле для задания цвета графика"},
    {"CUBE_MONTH", 4, ""},
    {"GRAPH_TITLE", 4, ""},
    {"GRAPH_TYPE", 4, ""},
};

} // namespace

const std::vector<TFieldSwitchKeyword>& FieldSwitchKeywords()
{
    // A function-local static, so the lambda runs once even with concurrent first calls; later
    // calls return the same vector in kRows order.
    static const std::vector<TFieldSwitchKeyword> table = [] {
        std::vector<TFieldSwitchKeyword> out;
        for (const Row& r : kRows)
            out.push_back({QString::fromLatin1(r.keyword), r.group, QString::fromUtf8(r.help)});
        return out;
    }();
    return table;
}

QStringList OfferedSwitchKeywords()
{
    QStringList out;
    // Keeps table order and drops group 4, so the last three rows are never offered.
    for (const TFieldSwitchKeyword& k : FieldSwitchKeywords())
        if (k.group <= 3)
            out << k.keyword;
    return out;
}

bool HasSwitch(const QString& switchText, const QString& keyword)
{
    // Both sides are trimmed and upper-cased before a plain contains. HasSwitch("readonly; memo
    // 5", " Memo") is true, and HIDE is also found in CUBE_HIDE.
    return ansiUpperCase(TrimText(switchText)).contains(ansiUpperCase(TrimText(keyword)));
}

// The position is found in the upper-cased text, but the value is cut from text as written,
// keeping its case. For "READONLY; MEMO 5; PAGE Адрес" and keyword memo, at is 10, from is 14 and
// the next ";" is at 16, giving "5". With no ";" after the keyword, the value runs to the end.
QString GetSwitchValue(const QString& switchText, const QString& keyword)
{
    const QString text = TrimText(switchText);
    const QString key = ansiUpperCase(TrimText(keyword));
    const qsizetype at = ansiUpperCase(text).indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype from = at + key.size();
    qsizetype end = text.indexOf(QLatin1Char(';'), from);
    if (end < 0)
        end = text.size();
    return TrimText(text.mid(from, end - from));
}

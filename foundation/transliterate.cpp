/*
 * Transliterate maps each character through one table of Cyrillic lower-case letters and their
 * Latin spellings. It looks up the lower-case form and then restores the case, searching the table
 * in order for every character and taking the first match.
 */
#include "foundation/transliterate.h"

namespace {

struct Pair
{
    char16_t cyrillic;
    const char* latin;
};

// Lower-case letters in the table's order.
constexpr Pair kTable[] = {
    {u'а', "a"}, {u'б', "b"}, {u'в', "v"}, {u'г', "g"}, {u'д', "d"}, {u'е', "e"}, {u'ё', "jo"},
    {u'ж', "zh"}, {u'з', "z"}, {u'и', "i"}, {u'й', "j"}, {u'к', "k"}, {u'л', "l"}, {u'м', "m"},
    {u'н', "n"}, {u'о', "o"}, {u'п', "p"}, {u'р', "r"}, {u'с', "s"}, {u'т', "t"}, {u'у', "u"},
    {u'ф', "f"}, {u'х', "h"}, {u'ц', "c"}, {u'ч', "ch"}, {u'ш', "sh"}, {u'щ', "shh"}, {u'ь', "\""},
    {u'ы', "y"}, {u'ъ', "'"}, {u'э', "eh"}, {u'ю', "yu"}, {u'я', "ya"},
};

} // namespace

QString Transliterate(const QString& text, int toLatin)
{
    QString out;
    // Only a capacity hint: 'щ' becomes three characters, so the Latin result can still outgrow
    // it.
    out.reserve(text.size() * (toLatin == 1 ? 2 : 1));
    for (const QChar ch : text) {
        const QChar lower = ch.toLower();
        const bool upper = lower != ch;
        bool done = false;
        for (const Pair& p : kTable) {
            if (toLatin == 1) {
                if (lower.unicode() == p.cyrillic) {
                    const QString latin = QString::fromLatin1(p.latin);
                    out += upper ? latin.toUpper() : latin;
                    done = true;
                    break;
                }
            } else if (p.latin[1] == '\0' && lower == QLatin1Char(p.latin[0])) {
                const QChar cyr(p.cyrillic);
                out += upper ? cyr.toUpper() : cyr;
                done = true;
                break;
            }
        }
        if (!done)
            out += ch;
    }
    return out;
}

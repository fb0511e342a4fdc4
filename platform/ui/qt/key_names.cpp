/*
 * Converts shortcuts between text such as "Shift+Ctrl+F5" and QKeySequence. Reading peels off
 * modifier prefixes, then looks the key up in a lowercase hash built once from kKeyNames and F1 to
 * F24, with a single printable character as the fallback. Writing scans kKeyNames in order, so the
 * first name listed for a key is the one written. Modifiers are always written in the order Shift,
 * Ctrl, Alt.
 */
#include "platform/ui/qt/key_names.h"

#include <QHash>

namespace {

struct KeyName
{
    const char* name;
    int key;
};

// The first name of a key is the one written back.
const KeyName kKeyNames[] = {
    {"BkSp", Qt::Key_Backspace}, {"Backspace", Qt::Key_Backspace},
    {"Tab", Qt::Key_Tab},
    {"Esc", Qt::Key_Escape}, {"Escape", Qt::Key_Escape},
    {"Enter", Qt::Key_Return}, {"Return", Qt::Key_Return},
    {"Space", Qt::Key_Space},
    {"PgUp", Qt::Key_PageUp}, {"PageUp", Qt::Key_PageUp}, {"Prior", Qt::Key_PageUp},
    {"PgDn", Qt::Key_PageDown}, {"PageDown", Qt::Key_PageDown}, {"Next", Qt::Key_PageDown},
    {"End", Qt::Key_End},
    {"Home", Qt::Key_Home},
    {"Left", Qt::Key_Left},
    {"Up", Qt::Key_Up},
    {"Right", Qt::Key_Right},
    {"Down", Qt::Key_Down},
    {"Ins", Qt::Key_Insert}, {"Insert", Qt::Key_Insert},
    {"Del", Qt::Key_Delete}, {"Delete", Qt::Key_Delete},
};

const QHash<QString, int>& nameToKey()
{
    // The map is built on first use, with lowercase keys so that lookup ignores case. Aliases map
    // to the same key code.
    static const QHash<QString, int> map = [] {
        QHash<QString, int> m;
        for (const KeyName& k : kKeyNames)
            m.insert(QString::fromLatin1(k.name).toLower(), k.key);
        // Qt's F-key codes are consecutive, so "f12" maps to Key_F1 + 11.
        for (int i = 1; i <= 24; ++i)
            m.insert(QStringLiteral("f%1").arg(i), Qt::Key_F1 + i - 1);
        return m;
    }();
    return map;
}

int keyOfName(const QString& name)
{
    const QString lower = name.toLower();
    const auto it = nameToKey().constFind(lower);
    if (it != nameToKey().constEnd())
        return it.value();
    if (name.size() == 1) {
        // The character is uppercased because Qt's letter keys use the uppercase code, so "a"
        // gives Key_A. Space is excluded here and is reached only by its name.
        const QChar c = name.at(0).toUpper();
        if (c.unicode() > 0x20 && c.unicode() < 0x7f)
            return c.unicode();  // Qt's key codes of printable ASCII are the characters
    }
    return 0;
}

} // namespace

QKeySequence shortCutFromText(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return {};
    int modifiers = 0;
    // Prefixes may come in any order and may repeat; each match ORs in its flag and strips the
    // prefix.
    for (;;) {
        // A lone "+" after a prefix is the key itself ("Ctrl++").
        if (rest.size() > 1 && rest.startsWith(QLatin1String("Shift+"), Qt::CaseInsensitive)) {
            modifiers |= Qt::SHIFT;
            rest = rest.mid(6);
        } else if (rest.size() > 1 && rest.startsWith(QLatin1String("Ctrl+"), Qt::CaseInsensitive)) {
            modifiers |= Qt::CTRL;
            rest = rest.mid(5);
        } else if (rest.size() > 1 && rest.startsWith(QLatin1String("Alt+"), Qt::CaseInsensitive)) {
            modifiers |= Qt::ALT;
            rest = rest.mid(4);
        } else {
            break;
        }
    }
    const int key = keyOfName(rest.trimmed());
    // An unknown key name rejects the whole text, modifiers included, and gives an empty sequence.
    if (!key)
        return {};
    return QKeySequence(QKeyCombination::fromCombined(modifiers | key));
}

QString shortCutToText(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return {};
    // Only the first chord of the sequence is written.
    const QKeyCombination combination = sequence[0];
    const int key = combination.key();
    QString name;
    for (const KeyName& k : kKeyNames)
        if (k.key == key) {
            name = QString::fromLatin1(k.name);
            break;
        }
    // A key with no listed name, no F number and no printable code gives empty text, as an empty
    // sequence does.
    if (name.isEmpty() && key >= Qt::Key_F1 && key <= Qt::Key_F24)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    if (name.isEmpty() && key > 0x20 && key < 0x7f)
        name = QChar(key);
    if (name.isEmpty())
        return {};
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    QString prefix;
    if (mods & Qt::ShiftModifier)
        prefix += QLatin1String("Shift+");
    if (mods & Qt::ControlModifier)
        prefix += QLatin1String("Ctrl+");
    if (mods & Qt::AltModifier)
        prefix += QLatin1String("Alt+");
    return prefix + name;
}

// The ini file's memory image against a plain model of it: random writes,
// deletions, erased sections, replaced contents and reloads from disk, with
// keys that differ only in letter case (Latin and Cyrillic), letters code
// page 1251 lacks (in keys and values), duplicate keys (a part file keeps
// the first line of a key), sections of a few
// lines and of many, and values long enough to leave much unused text.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>
#include <vector>

#include "foundation/ini_file.h"
#include "platform/text/cp1251.h"

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Names matched character by character ignoring letter case.
bool sameName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].toLower() != b[i].toLower())
            return false;
    return true;
}

struct ModelLine
{
    QString key, raw;
    bool hasEquals = true;
};
struct ModelSection
{
    QString name;
    std::vector<ModelLine> lines;
};

struct Model
{
    std::vector<ModelSection> sections;

    ModelSection* section(const QString& name)
    {
        for (ModelSection& s : sections)
            if (sameName(s.name, name))
                return &s;
        return nullptr;
    }
    static ModelLine* line(ModelSection* s, const QString& key)
    {
        if (s)
            for (ModelLine& l : s->lines)
                if (sameName(l.key, key))
                    return &l;
        return nullptr;
    }
    QStringList lines() const
    {
        QStringList out;
        for (const ModelSection& s : sections) {
            out << QLatin1Char('[') + s.name + QLatin1Char(']');
            for (const ModelLine& l : s.lines)
                out << (l.hasEquals ? l.key + QLatin1Char('=') + l.raw : l.key);
            out << QString();
        }
        return out;
    }
};

// What a trip through the file leaves of a text: "?" for what code page
// 1251 lacks.
QString throughFile(const QString& text)
{
    return fromCp1251(toCp1251(text));
}

// The first line two images differ in, shortened; empty when they are alike.
std::string firstDifference(const QStringList& got, const QStringList& expected)
{
    for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const QString a = i < got.size() ? got[i] : QStringLiteral("(none)");
        const QString b = i < expected.size() ? expected[i] : QStringLiteral("(none)");
        if (a != b)
            return QStringLiteral("line %1: \"%2\" instead of \"%3\"").arg(i).arg(a.left(60), b.left(60)).toStdString();
    }
    return {};
}

} // namespace

TEST(IniFileStorage, RandomEditsMatchAPlainModel)
{
    const QStringList sectionNames{u("S"), u("s"), u("Раздел"), u("РАЗДЕЛ"), u("Ω")};
    QStringList keys{u("K"), u("k"), u("Ключ"), u("КЛЮЧ"), u("ё"), u("Ё"), u("\u00C0"), u("\u0410"),
                     u("\u00E0"), u("\u0430"), u("中")};
    for (int i = 0; i < 24; ++i)
        keys << QStringLiteral("P%1").arg(i);
    const QStringList values{QString(), u("v"), u("значение"), u("中文"), u("a=b"), u("😀 x"), u("Ā"),
                             u("\u0098\u00A0€"), QString(3000, u'x'), QString(5000, u'ж')};
    std::mt19937 random(4512);
    const auto pick = [&](const QStringList& list) { return list[qsizetype(random() % unsigned(list.size()))]; };
    QTemporaryDir dir;
    const QString path = dir.filePath(u("model.ini"));
    TQnIniFile ini(path);
    Model model;

    for (int step = 0; step < 4000; ++step) {
        const unsigned op = random() % 100;
        const QString section = pick(sectionNames);
        const QString key = pick(keys);
        if (op < 60) {
            const bool encode = random() % 2 == 0;
            ini.setEncode(encode);
            const QString value = pick(values);
            ini.WriteString(section, key, value);
            QString raw = encode ? TQnIniFile::EncodeValue(value) : value;
            if (!model.section(section))
                model.sections.push_back({section, {}});
            if (ModelLine* l = Model::line(model.section(section), key))
                *l = {l->key, raw, true};
            else
                model.section(section)->lines.push_back({key, raw, true});
        } else if (op < 80) {
            ini.DeleteKey(section, key);
            ModelSection* s = model.section(section);
            if (ModelLine* l = Model::line(s, key))
                s->lines.erase(s->lines.begin() + (l - s->lines.data()));
        } else if (op < 83) {
            ini.EraseSection(section);
            if (ModelSection* s = model.section(section))
                model.sections.erase(model.sections.begin() + (s - model.sections.data()));
        } else if (op < 88) {
            // New contents from lines, duplicate keys among them: a part
            // file keeps the first line of a key (the one its readers find),
            // and lines without "=".
            QStringList text;
            model.sections.clear();
            for (int n = int(random() % 4); n > 0; --n) {
                const QString name = pick(sectionNames);
                text << QLatin1Char('[') + name + QLatin1Char(']');
                if (!model.section(name))
                    model.sections.push_back({name, {}});
                ModelSection* s = model.section(name);
                for (int k = int(random() % 30); k > 0; --k) {
                    const bool equals = random() % 8 != 0;
                    const ModelLine line{pick(keys), equals ? pick(values) : QString(), equals};
                    text << (equals ? line.key + QLatin1Char('=') + line.raw : line.key);
                    if (!Model::line(s, line.key))
                        s->lines.push_back(line);
                }
            }
            ini.SetStrings(text);
        } else {
            ini.UpdateFile();
            ini.Rename(path, true);
            // A section whose name became that of another continues it.
            Model read;
            for (const ModelSection& s : model.sections) {
                const QString name = throughFile(s.name);
                if (!read.section(name))
                    read.sections.push_back({name, {}});
                for (const ModelLine& l : s.lines)
                    if (!Model::line(read.section(name), throughFile(l.key)))
                        read.section(name)->lines.push_back({throughFile(l.key), throughFile(l.raw), l.hasEquals});
            }
            model = read;
        }

        SCOPED_TRACE(QStringLiteral("step %1 op %2 %3 %4").arg(step).arg(op).arg(section, key).toStdString());
        ASSERT_EQ(firstDifference(ini.GetStrings(), model.lines()), std::string());
        int lines = 0;
        for (const ModelSection& s : model.sections)
            lines += 1 + int(s.lines.size());
        ASSERT_EQ(ini.LineCount(), lines);
        ini.setEncode(false);
        for (const QString& name : sectionNames) {
            ModelSection* s = model.section(name);
            ASSERT_EQ(ini.SectionExists(name), s != nullptr) << name.toStdString();
            ASSERT_EQ(ini.KeyCount(name), s ? int(s->lines.size()) : 0);
            for (const QString& k : keys) {
                const ModelLine* l = Model::line(s, k);
                ASSERT_EQ(ini.ValueExists(name, k), l != nullptr) << name.toStdString() << " " << k.toStdString();
                ASSERT_EQ(ini.ReadString(name, k, u("<нет>")), l ? l->raw : u("<нет>"))
                    << name.toStdString() << " " << k.toStdString();
            }
        }
    }
}

// A section keeps its letters whatever code page 1251 lacks, before and
// after lines that need another character, and writes them as "?" alone.
TEST(IniFileStorage, LettersTheCodePageLacksStayInMemory)
{
    TQnIniFile ini(QString{});
    ini.setEncode(false);
    ini.SetStrings({u("[S]"), u("Имя=Пётр"), u("\u00C0=latin"), u("\u0410=cyrillic")});
    EXPECT_EQ(ini.ReadString(u("S"), u("\u00E0"), QString()), u("latin"));
    EXPECT_EQ(ini.ReadString(u("S"), u("\u0430"), QString()), u("cyrillic"));
    ini.WriteString(u("S"), u("имя"), u("Ā 中"));
    ini.WriteString(u("S"), u("Новый"), u("ключ"));
    EXPECT_EQ(ini.ReadString(u("S"), u("ИМЯ"), QString()), u("Ā 中"));
    EXPECT_EQ(ini.ReadString(u("S"), u("\u0410"), QString()), u("cyrillic"));
    EXPECT_EQ(ini.toBytes(), toCp1251(u("[S]\r\nИмя=? ?\r\n?=latin\r\nА=cyrillic\r\nНовый=ключ\r\n\r\n")));
}

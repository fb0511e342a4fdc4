/*
 * Tests for TQnCommandLine. It splits a raw process line into the program path and the argument
 * text, then parses the arguments into switches that hold key=value parameters. Arguments given
 * one by one by a shell are instead kept whole as tokens. Parse must run before the queries, the
 * onSwitch events and the table show anything. A failed parse leaves nothing behind, and Clear
 * returns the object to the unparsed state. A static process line feeds default-built instances
 * until it is reset.
 */
#include <gtest/gtest.h>

#include "foundation/command_line.h"
#include "platform/core/error.h"

namespace {

// Converts from UTF-8 so the Cyrillic literals in the cases reach QString intact.
QString u(const char* s) { return QString::fromUtf8(s); }

// "name: key=value, =plain | name2: ..." of a parsed command line.
QString describe(const TQnCommandLine& cl)
{
    // Arguments that come before any switch are grouped under an empty name. An unkeyed value has
    // an empty key, so "doc.vesk" shows as "=doc.vesk".
    QStringList parts;
    for (int i = 0; i < cl.switches().count(); ++i)
        parts << cl.switches().name(i) + u(": ") + cl.switches().params(i).join(u(", "));
    return parts.join(u(" | "));
}

} // namespace

TEST(CommandLine, ArgumentTextWithoutProgramPath)
{
    // The program path is dropped, even when it is quoted and holds blanks, and the rest is
    // trimmed. An unclosed quote or an empty line leaves no argument text.
    struct Case { const char* line; const char* args; };
    const Case cases[] = {
        {"C:\\Prog\\viewer.exe", ""},
        {"\"C:\\Program Files\\viewer.exe\"", ""},
        {"\"C:\\Program Files\\viewer.exe\"   doc.vesk  ", "doc.vesk"},
        {"/usr/bin/veskviewer /home/u/a.vesk /autoexit", "/home/u/a.vesk /autoexit"},
        {"\"unclosed path", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQnCommandLine::argumentsOf(u(c.line)), u(c.args)) << c.line;
}

TEST(CommandLine, ParseTable)
{
    struct Case { const char* args; const char* parsed; };
    // A value after a switch belongs to that switch, and "B = 2" joins into the pair B=2. "/\""
    // stands for a quote. A token like "/home/u/a.vesk", with a further "/", is a positional path,
    // while "/tmp" alone becomes the switch tmp.
    const Case cases[] = {
        {"doc.vesk /cleardata Base1 /environment A=1 B = 2 /autoexit",
         ": =doc.vesk | cleardata: =Base1 | environment: A=1, B=2 | autoexit: "},
        {"/autoexit doc.vesk", "autoexit: =doc.vesk"},
        {"\"/home/u/My Docs/a.vesk\"   /save", ": =/home/u/My Docs/a.vesk | save: "},
        {"/x \"a  b = c\"", "x: =a  b = c"},
        {"/x /\"x/\"", "x: =\"x\""},
        {"/x key=\"a b\" \"k 2\"=v", "x: key=a b, k 2=v"},
        {"/home/u/a.vesk /home/u/b.vesk", ": =/home/u/a.vesk, =/home/u/b.vesk"},
        {"/tmp", "tmp: "},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The constructor takes a whole line and drops its first token as the program path, so
        // each case gets a dummy program name.
        TQnCommandLine cl(u("prog ") + u(c.args), nullptr);
        ASSERT_TRUE(cl.Parse()) << c.args;
        EXPECT_EQ(describe(cl), u(c.parsed)) << c.args;
    }
}

// The shell's arguments are taken as they came: each is one token, a value
// never takes the next argument, quotes, "/", blanks, ";" and "=" are
// characters of it, and only "environment" reads name=value pairs.
TEST(CommandLine, ShellArgumentsAreTakenWhole)
{
    struct Case { QStringList args; const char* parsed; };
    // Outside "environment", "x=/y/" and "eq=ual/demo.vesk" stay whole values. Inside it, the key
    // loses the blank before "=" and the value keeps the blank after, so "A = 1" becomes "A= 1".
    // An argument with nothing but blanks before its "=" stays a whole unkeyed value, so "=V/"
    // shows as "==V/". "/\"q/\"" is not unescaped here.
    const Case cases[] = {
        {{u("/home/u/a.vesk"), u("/home/u/b.vesk")}, ": =/home/u/a.vesk, =/home/u/b.vesk"},
        {{u("/home/u/Мои документы/отчёт.vesk"), u("/autoexit")},
         ": =/home/u/Мои документы/отчёт.vesk | autoexit: "},
        {{u("/save"), u("/home/u/out dir/")}, "save: =/home/u/out dir/"},
        {{u("/environment"), u("PATH=/opt/my app/bin"), u("say=\"hi there\""), u("A = 1"), u("B= 2"), u("plain")},
         "environment: PATH=/opt/my app/bin, say=\"hi there\", A= 1, B= 2, =plain"},
        {{u("/environment"), u("V="), u("/autoexit")}, "environment: V= | autoexit: "},
        {{u("/environment"), u("V=dGVzdA=="), u("/save")}, "environment: V=dGVzdA== | save: "},
        {{u("/environment"), u("V= x")}, "environment: V= x"},
        {{u("V=a/\"b"), u("")}, ": =V=a/\"b, ="},
        {{u("a\"b.vesk"), u("/x"), u("/\"q/\"")}, ": =a\"b.vesk | x: =/\"q/\""},
        {{u("eq=ual/demo.vesk"), u("/loaddata"), u("Итоги"), u("/save"), u("/autoexit")},
         ": =eq=ual/demo.vesk | loaddata: =Итоги | save:  | autoexit: "},
        {{u("/tmp/a;Mode=ro/demo.vesk"), u("/saveas"), u("DIR/x=y.vesk")},
         ": =/tmp/a;Mode=ro/demo.vesk | saveas: =DIR/x=y.vesk"},
        {{u("/tmp/%1 %2/d.vesk")}, ": =/tmp/%1 %2/d.vesk"},
        {{u("/loaddata"), u("/srv/data/"), u("x=/y/")}, "loaddata: =/srv/data/, =x=/y/"},
        {{u("/environment"), u("V=a|b"), u("=V/"), u(" =x")}, "environment: V=a|b, ==V/, = =x"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        TCommandLineSource source;
        source.shell = true;
        source.arguments = c.args;
        TQnCommandLine cl(source, nullptr);
        ASSERT_TRUE(cl.Parse()) << c.args.join(u(" ")).toStdString();
        EXPECT_EQ(describe(cl), u(c.parsed)) << c.args.join(u(" ")).toStdString();
        // The token list equals the input list exactly, empty argument included, so nothing was
        // split or merged.
        EXPECT_EQ(cl.tokens(), c.args);
    }
}

// What a shell argument holds reaches the program as its value: the document
// and the switch values are read whole.
TEST(CommandLine, ShellArgumentsGiveTheDocumentAndValuesWhole)
{
    TCommandLineSource source;
    source.shell = true;
    // A folder name of 300 characters plus a quote, "=" and ";" in the file name checks that the
    // path is neither cut nor split.
    const QString longPath = u("/tmp/") + QString(300, QLatin1Char('d')) + u("/a\"b=c;d.vesk");
    source.arguments = QStringList{longPath, u("/environment"), u("V="), u("W=1=2"), u("/autoexit")};
    TQnCommandLine cl(source, nullptr);
    ASSERT_TRUE(cl.Parse());
    EXPECT_EQ(cl.GetPositional(0), longPath);
    const TParamList* env = cl.switches().GetParamList(u("environment"));
    ASSERT_NE(env, nullptr);
    // "V=" gives an empty value rather than a missing key, and "W=1=2" splits only at its first
    // "=".
    EXPECT_EQ(GetValueByKey(*env, u("V")), u(""));
    EXPECT_EQ(GetValueByKey(*env, u("W")), u("1=2"));
    EXPECT_TRUE(cl.HasSwitch(u("autoexit")));
}

TEST(CommandLine, QueriesEventsAndTable)
{
    TQnCommandLine cl(u("v.exe doc.vesk second /cleardata Base1 /environment A=1 B = 2 /autoexit"), nullptr);
    QStringList seen;
    // The callback gets each switch with its parameters in the order of the line. "/2" is the
    // leading positional group, with its empty name and two values.
    cl.setOnSwitch([&](const QString& name, const TParamList& params) {
        seen << name + u("/") + QString::number(params.size());
    });
    ASSERT_TRUE(cl.Parse());
    EXPECT_TRUE(cl.parsed());
    EXPECT_EQ(seen, (QStringList{u("/2"), u("cleardata/1"), u("environment/2"), u("autoexit/0")}));
    EXPECT_EQ(cl.GetPositional(0), u("doc.vesk"));
    EXPECT_EQ(cl.GetPositional(1), u("second"));
    // A positional index past the end gives empty text, unlike switches().name(9) below, which
    // throws EListError.
    EXPECT_EQ(cl.GetPositional(2), u(""));
    // Switch names are trimmed and matched ignoring case. Keys are treated the same way, as " b "
    // finding B shows.
    EXPECT_TRUE(cl.HasSwitch(u(" AUTOEXIT ")));
    EXPECT_FALSE(cl.HasSwitch(u("save")));
    const TParamList* env = cl.switches().GetParamList(u("Environment"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(GetValueByKey(*env, u(" b ")), u("2"));
    // An unkeyed value is found under the empty key.
    EXPECT_EQ(GetValueByKey(*cl.switches().GetParamList(u("cleardata")), u("")), u("Base1"));
    EXPECT_EQ(cl.switches().GetParamList(u("save")), nullptr);
    ASSERT_EQ(cl.table().size(), 5u);
    EXPECT_EQ(cl.table()[3].codeSwitch, 2);
    // Table rows keep the leading "/" of the switch name, which switches() names drop.
    EXPECT_EQ(cl.table()[3].switchName, u("/environment"));
    EXPECT_EQ(cl.table()[3].keyName, u("A"));
    EXPECT_EQ(cl.table()[0].switchName, u(""));
    EXPECT_THROW(cl.switches().name(9), EListError);

    // Clear drops both the parsed flag and the switches.
    cl.Clear();
    EXPECT_FALSE(cl.parsed());
    EXPECT_EQ(cl.switches().count(), 0);
}

TEST(CommandLine, UnpairedQuoteFails)
{
    // "a\"b" has a single quote with no partner.
    TQnCommandLine cl(u("v.exe /save a\"b"), nullptr);
    bool called = false;
    cl.setOnSwitch([&](const QString&, const TParamList&) { called = true; });
    EXPECT_FALSE(cl.Parse());
    EXPECT_EQ(cl.errorText(), u("Hесоответствие открывающих и закрывающих кавычек."));
    // The first letter is pinned as Latin H on its own, because it looks the same as the Cyrillic
    // letter the rest of the message uses.
    EXPECT_EQ(cl.errorText()[0], QLatin1Char('H'));
    // The failed parse leaves no switches behind, fires no event and keeps parsed() false.
    EXPECT_EQ(cl.switches().count(), 0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(cl.parsed());
}

TEST(CommandLine, ProcessCommandLineCanBeReset)
{
    // The process line is static, so every later default-built instance reads it until it is
    // reset.
    TQnCommandLine::setProcessCommandLine(u("/usr/bin/veskviewer /home/u/a.vesk /autoexit"));
    TQnCommandLine first;
    EXPECT_EQ(first.argumentText(), u("/home/u/a.vesk /autoexit"));
    TQnCommandLine::resetProcessCommandLine();
    TQnCommandLine later;
    EXPECT_EQ(later.argumentText(), u(""));
    EXPECT_TRUE(TQnCommandLine::processSource().arguments.isEmpty());
    // After the reset, startSource still gives the line set earlier, while processSource and new
    // instances see no arguments.
    EXPECT_EQ(TQnCommandLine::startSource().line, u("/usr/bin/veskviewer /home/u/a.vesk /autoexit"));
    ASSERT_TRUE(later.Parse());
    // Parsing empty argument text succeeds with zero switches.
    EXPECT_EQ(later.switches().count(), 0);
}

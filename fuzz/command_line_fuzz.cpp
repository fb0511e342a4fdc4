// libFuzzer program over the command-line parser. The first byte of an input
// picks the road: even, the rest is one typed line (UTF-8) in the parser's own
// syntax; odd, the rest is the shell's arguments, cut at every NUL byte. A
// parse must end, and what it gives must hang together: one table record a
// parameter, a failure only for a typed line with an unpaired quote, and
// each shell argument back whole as its token and its parameter.
//
//   cmake --build build-fuzz --target fuzz_command_line
//   build-fuzz/fuzz/fuzz_command_line -max_total_time=600 -timeout=10 -max_len=4096
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "foundation/command_line.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool shell = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    TCommandLineSource source;
    source.shell = shell;
    if (shell) {
        for (const QByteArray& arg : bytes.split('\0'))
            source.arguments << QString::fromUtf8(arg);
    } else {
        source.line = QStringLiteral("prog ") + QString::fromUtf8(bytes);
    }
    TQnCommandLine cl(source, nullptr);
    int switchCalls = 0;
    cl.setOnSwitch([&](const QString&, const TParamList&) { ++switchCalls; });
    const bool parsed = cl.Parse();
    check(parsed == cl.parsed());
    if (!parsed) {
        check(!shell);
        check(!cl.errorText().isEmpty());
        check(cl.switches().count() == 0 && cl.table().empty());
        return 0;
    }
    check(switchCalls == cl.switches().count());
    size_t params = 0;
    for (int i = 0; i < cl.switches().count(); ++i) {
        params += size_t(cl.switches().params(i).size());
        check(cl.switches().GetParamList(cl.switches().name(i)) != nullptr);
    }
    check(params == cl.table().size());
    for (const TCommandLineRecord& record : cl.table())
        check(record.codeSwitch >= 0 && record.codeSwitch < cl.switches().count());
    (void)cl.GetPositional(0);
    (void)cl.HasSwitch(QStringLiteral("autoexit"));
    if (shell) {
        check(cl.tokens() == source.arguments);
        // Every argument that is no switch is one parameter, and gives back its text.
        size_t k = 0;
        for (const QString& arg : source.arguments) {
            if (TQnCommandLine::isSwitchToken(arg))
                continue;
            check(k < cl.table().size());
            const TCommandLineRecord& record = cl.table()[k++];
            check(record.keyName.isEmpty() ? record.keyValue == arg
                                           : arg.endsWith(QLatin1Char('=') + record.keyValue)
                                                 && arg.contains(record.keyName));
        }
        check(k == cl.table().size());
    }
    return 0;
}

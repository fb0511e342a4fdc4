// libFuzzer program over the connection-string parser. An input is a
// connection string (UTF-8). Its items written back by toString must read
// back as the same items; the items as written (splitConnectionItems) must
// give the same items one by one; a value written by quotedConnectionValue
// must read back whole; params() must end.
//
//   cmake --build build-fuzz --target fuzz_connection_string
//   build-fuzz/fuzz/fuzz_connection_string -max_total_time=600 -timeout=10 -max_len=4096
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/db/connection_string.h"

namespace {

void check(bool condition, const char* what, const QString& text)
{
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TConnectionString parsed = TConnectionString::parse(text);
    const QString written = parsed.toString();
    check(TConnectionString::parse(written).items() == parsed.items(), "toString does not read back", text);

    QList<QPair<QString, QString>> itemwise;
    for (const QString& item : splitConnectionItems(text))
        itemwise += TConnectionString::parse(item).items();
    check(itemwise == parsed.items(), "items as written read otherwise", text);

    for (const auto& [key, value] : parsed.items()) {
        const TConnectionString again = TConnectionString::parse(QStringLiteral("K=") + quotedConnectionValue(value));
        check(again.items().size() == 1 && again.items().first().second == value, "a quoted value reads otherwise",
              value);
    }
    (void)parsed.params();
    return 0;
}

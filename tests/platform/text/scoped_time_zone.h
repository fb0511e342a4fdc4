#pragma once
// Running a test under a given TZ: date-time values must come out the same
// whatever the zone, and with no zone set at all.
#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace vesk::test {

// A zone with daylight saving, written as a rule so no zone file is needed:
// UTC+1, clocks forward 2:00 -> 3:00 on the last Sunday of March and back
// 3:00 -> 2:00 on the last Sunday of October.
inline constexpr const char* kDstZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// The zones the date-time tests run under: the rule above, and TZ unset.
inline constexpr const char* kTestZones[] = {kDstZone, nullptr};

// Sets TZ (nullptr: unsets it) for one scope, then puts back what was there.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        if (tz)
            qputenv("TZ", tz);
        else
            qunsetenv("TZ");
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

inline const char* zoneName(const char* tz)
{
    return tz ? tz : "TZ unset";
}

} // namespace vesk::test

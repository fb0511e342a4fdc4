/*
 * Collects log lines into a code page 1251 byte buffer and appends that buffer to the day's file
 * in batches. Add stamps and encodes each line, then either flushes at once or arms one
 * single-shot timer that flushes once the oldest line has waited a second. Flush writes the whole
 * buffer and only on success clears it, resets the count and stops the timer. The UI sink and the
 * destructor both catch write errors, since neither has a caller to report them to.
 */
#include "foundation/log_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/text/format.h"
#include "platform/ui/ui_service.h"

namespace {
// Lines kept after failed flushes before the oldest are given up.
constexpr int kMaxPendingLines = 10000;
// The longest a buffered line waits for its batch.
constexpr int kMaxWaitMs = 1000;
}

TQnLogManager::TQnLogManager(const QString& logFolder)
{
    // A trailing backslash is replaced by a slash: "C:\logs\" becomes "C:\logs/". An empty folder
    // leaves a bare file name, which QFile resolves against the working directory.
    QString folder = logFolder.trimmed();
    if (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_logFolder = folder;
    m_fileName = folder + FormatDateTime(QStringLiteral("ddmmyyyy"), Date()) + QStringLiteral(".log");
}

TQnLogManager::~TQnLogManager()
{
    // The sink is unhooked first, so no platform log line reaches this object while it is being
    // destroyed.
    if (m_isSink)
        setUiLogSink(nullptr);
    try {
        Flush();
    } catch (...) {
    }
}

void TQnLogManager::Add(const QString& text)
{
    const TDateTime now = Now();
    const QString stamp = DateToStr(now) + QLatin1Char('\t') + TimeToStr(now) + QLatin1Char('\t');
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // The waiting clock starts only with the first line into an empty buffer, so it measures the
    // age of the oldest waiting line.
    if (m_count == 0)
        m_waiting.start();
    // Splitting on CR LF, LF or CR gives each piece its own stamp. A trailing break yields one
    // more, empty, stamped line: "a\n" writes two lines.
    for (const QString& line : text.split(breaks)) {
        m_buffer += toCp1251(stamp + line + QLatin1String("\r\n"));
        ++m_count;
    }
    // More than 20 means the 21st waiting line triggers the write. After a failed flush m_count
    // stays above 20, so every later Add retries the write.
    if (m_count > 20 || text.startsWith(QStringLiteral("Ошибка")) || m_waiting.elapsed() >= kMaxWaitMs) {
        Flush();
        return;
    }
    // Timers need the application's event loop; without one the next line
    // or the end of the log writes what waits.
    if (!QCoreApplication::instance())
        return;
    // The timer is created lazily, only once an application object exists, and it lives exactly as
    // long as this object.
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        // The timer itself is the connection's context, so the lambda cannot fire after the
        // unique_ptr has destroyed the timer along with this object.
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
            try {
                if (m_count > 0)
                    Flush();
            } catch (...) {
                // Kept for the next attempt, as a failed batch is.
            }
        });
    }
    // A running timer is left alone, so its deadline stays tied to the oldest line. If that line
    // has waited 300 ms, the timer is set for 700 ms.
    if (!m_timer->isActive())
        m_timer->start(qMax<qint64>(0, kMaxWaitMs - m_waiting.elapsed()));
}

void TQnLogManager::Flush()
{
    QFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)
        || f.write(m_buffer) != m_buffer.size() || !f.flush()) {
        const QString reason = f.errorString();
        // Lines are kept after any failure (open, short write or flush) so the next attempt can
        // write them. Only beyond 10000 pending lines is the buffer dropped, and the error is
        // still raised.
        if (m_count > kMaxPendingLines) {
            m_buffer.clear();
            m_count = 0;
        }
        throw EQnError(QStringLiteral("Не удалось записать журнал \"%1\": %2").arg(m_fileName, reason));
    }
    m_buffer.clear();
    m_count = 0;
    // After a successful write the timer has nothing left to write.
    if (m_timer)
        m_timer->stop();
}

void TQnLogManager::installAsUiLogSink()
{
    m_isSink = true;
    // Errors from Add are caught, so a failed write never escapes into the code that logged the
    // line.
    setUiLogSink([this](const QString& line) {
        try {
            Add(line);
        } catch (...) {
        }
    });
}

#include "foundation/log_manager.h"

#include <QFile>

#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/text/format.h"
#include "platform/ui/ui_service.h"

namespace {
// Lines kept after failed flushes before the oldest are given up.
constexpr int kMaxPendingLines = 10000;
}

TQnLogManager::TQnLogManager(const QString& logFolder)
{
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
    const QString line = DateToStr(now) + QLatin1Char('\t') + TimeToStr(now) + QLatin1Char('\t')
                       + text + QLatin1String("\r\n");
    m_buffer += toCp1251(line);
    ++m_count;
    if (m_count > 20)
        Flush();
}

void TQnLogManager::Flush()
{
    QFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)
        || f.write(m_buffer) != m_buffer.size() || !f.flush()) {
        const QString reason = f.errorString();
        if (m_count > kMaxPendingLines) {
            m_buffer.clear();
            m_count = 0;
        }
        throw EQnError(QStringLiteral("Не удалось записать журнал \"%1\": %2").arg(m_fileName, reason));
    }
    m_buffer.clear();
    m_count = 0;
}

void TQnLogManager::installAsUiLogSink()
{
    m_isSink = true;
    setUiLogSink([this](const QString& line) {
        try {
            Add(line);
        } catch (...) {
        }
    });
}

#pragma once
#include "platform/ui/ui_service.h"

#include <QStringList>

namespace vesk::test {

// Collects the lines the user-interface service logs while it lives.
struct UiLogCapture
{
    QStringList lines;
    UiLogCapture()
    {
        setUiLogSink([this](const QString& line) { lines << line; });
    }
    ~UiLogCapture() { setUiLogSink(nullptr); }
    UiLogCapture(const UiLogCapture&) = delete;
    UiLogCapture& operator=(const UiLogCapture&) = delete;
};

} // namespace vesk::test

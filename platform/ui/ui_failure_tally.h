#pragma once
#include "platform/ui/ui_service.h"

// Counts the failures shown while it lives: an error box, or any box that
// tells a step failed (UiMessage::failure). The work it spans failed when
// one was shown. Tallies nest: every live one counts. Each service notes
// the messages it is given (note()), whatever it does with them.
class UiFailureTally
{
public:
    UiFailureTally();
    ~UiFailureTally();
    UiFailureTally(const UiFailureTally&) = delete;
    UiFailureTally& operator=(const UiFailureTally&) = delete;

    bool failed() const { return m_count > 0; }
    int count() const { return m_count; }
    // The text of the first failure shown; empty when none was.
    const QString& first() const { return m_first; }

    static void note(const UiMessage& message);

private:
    int m_count = 0;
    QString m_first;
};

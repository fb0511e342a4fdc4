/*
 * Keeps a process-wide list of live tallies; each tally joins on construction and leaves on
 * destruction. note() adds every error or failure message to all of them and remembers each
 * tally's first text.
 */
#include "platform/ui/ui_failure_tally.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<UiFailureTally*>& liveTallies()
{
    static std::vector<UiFailureTally*> tallies;
    return tallies;
}

} // namespace

UiFailureTally::UiFailureTally()
{
    liveTallies().push_back(this);
}

UiFailureTally::~UiFailureTally()
{
    auto& live = liveTallies();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void UiFailureTally::note(const UiMessage& message)
{
    if (message.type != TMsgDlgType::mtError && !message.failure)
        return;
    for (UiFailureTally* tally : liveTallies()) {
        if (tally->m_count++ == 0)
            tally->m_first = message.text;
    }
}

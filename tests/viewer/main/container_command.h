#pragma once
// A visualizer's command run as its button runs it, found by its picture name.
#include "foundation/bill.h"
#include "foundation/ui/container.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

namespace vesk::test {

inline void runCommand(TQnContainer* container, const char* pictureName)
{
    for (int i = 0; i < container->bill().count(); ++i)
        if (const TQnBillItem* item = container->bill().getItem(i); item->pictureName == QLatin1String(pictureName)) {
            if (!item->action) {
                ADD_FAILURE() << "the command " << pictureName << " has no action";
                return;
            }
            item->action->trigger();
            QTest::qWait(20);
            return;
        }
    ADD_FAILURE() << "no command " << pictureName;
}

} // namespace vesk::test

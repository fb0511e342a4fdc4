#pragma once
#include <QVariant>
#include "platform/text/date_time.h"   // IsLeapYear, DaysInMonth

// The year of a date.
int YearOfDate(TDateTime date);

// The test of a grid colour rule. Value is a field's value, Pattern the rule's
// text. Conditions: 0 =, 1 >, 2 <, 3 <> (numbers numerically, dates as dates
// after converting Pattern, texts as texts); 7 contains, 8 begins with,
// 9 ends with (on the text forms; an empty Pattern matches none). Any other
// condition, a null Value and any failed conversion give false.
bool CompareByCondition(const QVariant& value, const QVariant& pattern, int condition);

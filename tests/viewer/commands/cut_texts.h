#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace cut_texts {

// The text as drawn: "&&" is an ampersand, a single "&" marks the mnemonic.
QString shownText(const QString& text);
// A window's class and title, as the test's lines name it.
QString windowName(QWidget* window);
// Cut texts of window on each page of each of its tab widgets, as a user
// turning the pages sees them: one line each.
QStringList cutTexts(QWidget* window);

} // namespace cut_texts

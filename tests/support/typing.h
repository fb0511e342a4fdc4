#pragma once
// Types text as key presses, in any alphabet (QTest::keyClicks takes Latin
// letters only).
#include <QString>
#include <QTest>
#include <QWidget>

namespace vesk::test {

inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace vesk::test

#pragma once
#include <QObject>
#include <QVariant>
#include <functional>

// A plain notification with its sender (the action, menu item or button that
// fired it); commands of containers have this shape.
using TNotifyEvent = std::function<void(QObject* sender)>;

// The integer tag that actions, buttons and menu items carry; 0 when unset.
inline int qnTag(const QObject* object)
{
    return object ? object->property("tag").toInt() : 0;
}

inline void setQnTag(QObject* object, int tag)
{
    if (object)
        object->setProperty("tag", tag);
}

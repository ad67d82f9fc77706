#pragma once

#include <QByteArray>
#include <QVariant>

class QObject;

// Animated changes of a layout value (a size, margin or spacing property).
class ConstraintAnimation
{
public:
    // Moves the target's property to `value` over 0.2 s, linearly. The animation
    // belongs to the target, so it ends with it; nothing runs afterwards.
    static void changeConstantAnimated(QObject* target, const QByteArray& property, const QVariant& value);
};

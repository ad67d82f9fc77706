/*
 * Starts a one-shot property animation and returns at once, before the value has changed. No start
 * value is set, so it begins from whatever the property holds at that moment.
 */
#include "foundation/ui/controls/ConstraintAnimation.h"

#include <QEasingCurve>
#include <QPropertyAnimation>

void ConstraintAnimation::changeConstantAnimated(QObject* target, const QByteArray& property,
                                                 const QVariant& value)
{
    if (!target)
        return;
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setEndValue(value);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

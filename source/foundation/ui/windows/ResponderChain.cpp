/*
 * Finds who handles an action by walking from a start object up its parents and looking each one
 * up in Qt's meta-object system by name. Sending resolves the target first, then calls it
 * synchronously, so the handler has run by the time the call returns.
 */
#include "foundation/ui/windows/ResponderChain.h"

#include "foundation/ui/controls/VeskBaseView.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWidget>

namespace {

QObject* nextOf(QObject* object)
{
    // A top-level widget ends the chain even when it has a parent, so a dialog's actions don't
    // reach the window that owns it.
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->isWindow() ? nullptr : widget->parentWidget();
    return object->parent();
}

int slotIndex(const QObject* object, const QByteArray& action, bool withSender)
{
    const QByteArray signature = action + (withSender ? "(QObject*)" : "()");
    const int index =
        object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()));
    if (index < 0)
        return -1;
    const QMetaMethod method = object->metaObject()->method(index);
    // The method lookup also finds signals; rejecting them keeps an object that merely emits a
    // signal of this name from being taken as the handler.
    return method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method ? index
                                                                                                  : -1;
}

} // namespace

QList<QObject*> ResponderChain::chainFrom(QObject* start)
{
    QList<QObject*> chain;
    const auto add = [&chain](QObject* object) {
        if (object && !chain.contains(object))
            chain.append(object);
    };
    for (QObject* object = start; object; object = nextOf(object)) {
        add(object);
        // The walk goes on from the view, not from its controller, so the controller's own parents
        // are not followed.
        if (auto* view = qobject_cast<VeskBaseView*>(object))
            add(view->viewController());
    }
    return chain;
}

QWidget* ResponderChain::firstResponder()
{
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

QObject* ResponderChain::targetForAction(const QByteArray& action, QObject* start)
{
    if (action.isEmpty())
        return nullptr;
    for (QObject* object : chainFrom(start)) {
        if (slotIndex(object, action, true) >= 0 || slotIndex(object, action, false) >= 0)
            return object;
    }
    return nullptr;
}

bool ResponderChain::sendAction(const QByteArray& action, QObject* sender, QObject* start)
{
    QObject* target = targetForAction(action, start ? start : firstResponder());
    if (!target)
        return false;
    // The form with the sender wins when the target has both. The result tells whether the call
    // was made; what the slot itself returns is dropped.
    const int withSender = slotIndex(target, action, true);
    if (withSender >= 0)
        return target->metaObject()
            ->method(withSender)
            .invoke(target, Qt::DirectConnection, Q_ARG(QObject*, sender));
    return target->metaObject()
        ->method(slotIndex(target, action, false))
        .invoke(target, Qt::DirectConnection);
}

/*
 * Keeps a locked list of observers and delivers each post to those whose name matches. A post
 * copies the matching entries under the lock and runs them after releasing it, so a handler may
 * add or remove observers, or post again, without a deadlock. An observer removed while a post is
 * under way may therefore still be called by it.
 */
#include "platform/NotificationCenter.h"

#include "platform/Dispatch.h"

#include <QMetaObject>

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: objects that go away during exit still remove their
    // observers from it.
    static NotificationCenter& center = *new NotificationCenter;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Handler handler,
                                                          QObject* context, Delivery delivery)
{
    QMutexLocker locker(&m_lock);
    const Token token = m_next++;
    // The flag is kept beside the pointer because a QPointer turns null when its object dies,
    // which would look like an observer that never had a context.
    m_observers.push_back(Observer{token, name, std::move(handler), context != nullptr, context, delivery});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    QMutexLocker locker(&m_lock);
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::removeObserver(QObject* context)
{
    QMutexLocker locker(&m_lock);
    std::erase_if(m_observers, [context](const Observer& o) { return o.hasContext && o.context == context; });
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    std::vector<Observer> matching;
    {
        QMutexLocker locker(&m_lock);
        // Observers whose context is gone are dropped here.
        std::erase_if(m_observers, [](const Observer& o) { return o.hasContext && o.context.isNull(); });
        for (const Observer& o : m_observers) {
            if (o.name == name)
                matching.push_back(o);
        }
    }
    const Notification note{name, object, userInfo};
    for (const Observer& o : matching) {
        // Queued delivery without a context has no thread to go to, so it becomes a direct call
        // below.
        if (o.hasContext && o.delivery == Delivery::Queued) {
            QObject* context = o.context.data();
            if (!context)
                continue;
            QMetaObject::invokeMethod(
                context, [handler = o.handler, note] { handler(note); }, Qt::QueuedConnection);
            continue;
        }
        // An earlier handler of this same post may have destroyed the context.
        if (o.hasContext && o.context.isNull())
            continue;
        o.handler(note);
    }
}

void NotificationCenter::postOnMainThread(const QString& name, const QVariant& object,
                                          const QVariantMap& userInfo)
{
    Dispatch::onMainThread([this, name, object, userInfo] { post(name, object, userInfo); });
}

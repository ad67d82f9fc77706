#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

// One named notification: its name, the object it concerns (any value, often a
// QObject pointer or a number) and a user-info map.
struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// The process-wide registry of observers keyed by notification name. A post runs
// the matching observers synchronously on the posting thread, in the order they
// were added; an observer given a context object is dropped when that object is
// destroyed, and with `Queued` delivery runs in the context's thread instead.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = quint64;
    enum class Delivery
    {
        Direct,
        Queued
    };

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    Token addObserver(const QString& name, Handler handler, QObject* context = nullptr,
                      Delivery delivery = Delivery::Direct);
    void removeObserver(Token token);
    // Removes every observer registered with this context.
    void removeObserver(QObject* context);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    // Posts on the main thread: at once when called there, else queued to it.
    void postOnMainThread(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

private:
    struct Observer
    {
        Token token;
        QString name;
        Handler handler;
        bool hasContext;
        QPointer<QObject> context;
        Delivery delivery;
    };

    QMutex m_lock;
    std::vector<Observer> m_observers;
    Token m_next = 1;
};

#pragma once

#include "drops/VSKDrop.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QPointer>

// The push-channel notifications one object listens to, each carrying a drop.
// A handler runs on the main thread (at once when posted there), only while
// its object lives; the observers go with this list.
class PushedDropObservers
{
public:
    PushedDropObservers() = default;
    PushedDropObservers(const PushedDropObservers&) = delete;
    PushedDropObservers& operator=(const PushedDropObservers&) = delete;
    ~PushedDropObservers()
    {
        for (const auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }

    template <class Target>
    void observe(const QString& name, Target* target, void (Target::*handler)(const VSKDropRef&))
    {
        const QPointer<Target> self(target);
        m_tokens << NotificationCenter::defaultCenter().addObserver(
            name,
            [self, handler](const Notification& notification) {
                const VSKDropRef drop = notification.object.value<VSKDropRef>();
                if (!drop)
                    return;
                // A drop without slug or uuid names nothing in the lists.
                if (drop->folderId().isEmpty()) {
                    Log::info(
                        QStringLiteral("[pusher] %1 without an identifier ignored").arg(notification.name));
                    return;
                }
                Dispatch::onMainThread([self, handler, drop] {
                    if (self)
                        (self.data()->*handler)(drop);
                });
            },
            target);
    }

private:
    QList<NotificationCenter::Token> m_tokens;
};

#include "foundation/Debounce.h"

#include <QTimer>

namespace {

// One pending call: a single-shot timer owned by the receiver.
class PendingCall : public QTimer
{
public:
    PendingCall(QObject* receiver, QByteArray member, std::shared_ptr<void> argument)
        : QTimer(receiver), member(std::move(member)), argument(std::move(argument))
    {
    }

    const QByteArray member;
    // The request's argument (a Debounce::Argument), null for a call without one.
    const std::shared_ptr<void> argument;
};

} // namespace

int Debounce::pendingCount(const QObject* receiver)
{
    int count = 0;
    if (receiver) {
        for (const QObject* child : receiver->children())
            count += dynamic_cast<const PendingCall*>(child) ? 1 : 0;
    }
    return count;
}

void Debounce::schedule(QObject* receiver, const QByteArray& member, std::shared_ptr<Argument> argument,
                        std::function<void()> run, std::chrono::milliseconds delay)
{
    if (!receiver)
        return;
    const QObjectList children = receiver->children();
    for (QObject* child : children) {
        auto* pending = dynamic_cast<PendingCall*>(child);
        if (!pending || pending->member != member)
            continue;
        auto* earlier = static_cast<Argument*>(pending->argument.get());
        const bool replaced = !argument ? !earlier : earlier && argument->same(earlier->value.get());
        if (replaced)
            delete pending;
    }
    auto* pending = new PendingCall(receiver, member, argument);
    pending->setSingleShot(true);
    // Never before its delay: a coarse timer may fire up to 5 % early.
    pending->setTimerType(Qt::PreciseTimer);
    QObject::connect(pending, &QTimer::timeout, receiver, [pending, run = std::move(run)] {
        pending->deleteLater();
        // Gone from the pending ones before it runs, so the call may debounce again.
        pending->setParent(nullptr);
        run();
    });
    pending->start(delay);
}

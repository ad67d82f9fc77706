#pragma once

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

// Runs a member function of an object once, after a quiet delay: each call
// cancels what an earlier call left pending for the same member (and, in the
// form with an argument, an equal argument) and schedules it again. So a burst
// of calls runs it once, at the end; calls with different arguments each run
// once.
//
//     Debounce::call(list, &DropsList::reloadRow, drop, std::chrono::seconds(1));
//
// The pending call belongs to the object: it is dropped when the object goes.
// It runs in the thread that asked for it, from its event loop.
class Debounce
{
public:
    template <typename T> static void call(T* receiver, void (T::*member)(), std::chrono::milliseconds delay)
    {
        schedule(
            receiver, memberKey(member), nullptr, [receiver, member] { (receiver->*member)(); }, delay);
    }

    template <typename T, typename Param, typename Arg>
    static void call(T* receiver, void (T::*member)(Param), const Arg& argument,
                     std::chrono::milliseconds delay)
    {
        using Value = std::decay_t<Param>;
        auto stored = std::make_shared<const Value>(argument);
        Same same = [stored](const void* other) { return *stored == *static_cast<const Value*>(other); };
        schedule(
            receiver, memberKey(member), std::make_shared<Argument>(Argument{stored, std::move(same)}),
            [receiver, member, stored] { (receiver->*member)(*stored); }, delay);
    }

    // How many calls are pending for the object (any member).
    static int pendingCount(const QObject* receiver);

private:
    using Same = std::function<bool(const void* other)>;
    struct Argument
    {
        std::shared_ptr<const void> value;
        Same same;
    };

    template <typename M> static QByteArray memberKey(M member)
    {
        QByteArray key(int(sizeof(M)), Qt::Uninitialized);
        std::memcpy(key.data(), &member, sizeof(M));
        return key;
    }

    static void schedule(QObject* receiver, const QByteArray& member, std::shared_ptr<Argument> argument,
                         std::function<void()> run, std::chrono::milliseconds delay);
};

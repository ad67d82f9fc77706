#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <utility>

// A value handed between threads: set (mostly once, at start-up) on one
// thread and read as a copy on any other.
template <typename T> class GuardedValue
{
public:
    void set(T value)
    {
        QMutexLocker locker(&m_lock);
        m_value = std::move(value);
    }
    T get() const
    {
        QMutexLocker locker(&m_lock);
        return m_value;
    }

private:
    mutable QMutex m_lock;
    T m_value{};
};

#pragma once

#include "foundation/Logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <type_traits>

// An ordered list that several threads share. One lock per instance orders
// every access: a read sees every write issued before it from any thread.
// Appending keeps elements unique. Text elements are logged on append as a
// compact JSON array ("[hls] [\"part00000.ts\"]"); other elements are not.
//
// Reading an index outside the list answers a default element; writing there
// does nothing.
template <typename T> class SynchronizedArray
{
public:
    static inline const QString AccessLabel = QStringLiteral("SynchronizedArrayAccess");

    SynchronizedArray() = default;
    virtual ~SynchronizedArray() = default;
    SynchronizedArray(const SynchronizedArray&) = delete;
    SynchronizedArray& operator=(const SynchronizedArray&) = delete;

    // Adds the element at the end unless an equal one is present.
    virtual void append(const T& element)
    {
        QMutexLocker locker(&m_lock);
        if (m_array.contains(element))
            return;
        m_array.append(element);
        logContentsLocked();
    }

    // Removes every element equal to the argument.
    virtual void remove(const T& element)
    {
        QMutexLocker locker(&m_lock);
        m_array.removeAll(element);
    }

    virtual void removeAll()
    {
        QMutexLocker locker(&m_lock);
        QList<T>().swap(m_array);
    }

    // Element read, write and read-change-write by index.
    virtual T at(qsizetype index) const
    {
        QMutexLocker locker(&m_lock);
        if (index < 0 || index >= m_array.size())
            return T{};
        return m_array.at(index);
    }
    T operator[](qsizetype index) const { return at(index); }

    virtual void set(qsizetype index, const T& element)
    {
        QMutexLocker locker(&m_lock);
        if (index < 0 || index >= m_array.size())
            return;
        m_array[index] = element;
    }

    // A read followed by a write: another thread's write may fall between.
    virtual void update(qsizetype index, const std::function<void(T&)>& change)
    {
        T element = at(index);
        change(element);
        set(index, element);
    }

    virtual qsizetype count() const
    {
        QMutexLocker locker(&m_lock);
        return m_array.size();
    }

    // A copy of the whole list, for callers that walk it.
    QList<T> snapshot() const
    {
        QMutexLocker locker(&m_lock);
        return m_array;
    }

    virtual void logContents() const
    {
        QMutexLocker locker(&m_lock);
        logContentsLocked();
    }

private:
    void logContentsLocked() const
    {
        if constexpr (std::is_convertible_v<T, QString>) {
            QJsonArray json;
            for (const T& element : m_array)
                json.append(QString(element));
            Logger::common(QStringLiteral("[hls] ") +
                           QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        }
    }

    mutable QMutex m_lock;
    QList<T> m_array;
};

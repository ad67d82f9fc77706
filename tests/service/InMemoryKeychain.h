/*
 * Stands in for the system keychain by holding byte arrays in a map keyed by service and account.
 * Calls through the Keychain interface look at the failure flags first and at the map second,
 * while put, has, item and items go straight to the map, so a test can prepare and inspect items
 * even while reads, removes or saves are set to fail. One mutex guards the map and the flags, so
 * background work may call in while a test polls.
 */
#pragma once

#include "platform/Keychain.h"

#include <QMap>
#include <QMutex>
#include <QPair>

// A keychain in memory for tests. It can play a missing Secret Service (every call
// fails) or fail single kinds of call with a message of its own.
class InMemoryKeychain final : public Keychain
{
public:
    using Key = QPair<QString, QString>; // service, account

    ReadResult read(const QString& service, const QString& account) override
    {
        QMutexLocker locker(&m_lock);
        // The flags win over the lookup, so an absent item also answers Error here, not NotFound.
        if (m_unavailable || m_failReads)
            return {Status::Error, {}, failureMessage()};
        const auto it = m_items.constFind({service, account});
        if (it == m_items.cend())
            return {Status::NotFound, {}, QStringLiteral("not found")};
        return {Status::Ok, *it, {}};
    }

    Result remove(const QString& service, const QString& account) override
    {
        QMutexLocker locker(&m_lock);
        if (m_unavailable || m_failRemoves)
            return {Status::Error, failureMessage()};
        // QMap::remove returns how many entries went, 0 or 1 here, so a second remove of the same
        // item answers NotFound.
        return m_items.remove({service, account}) ? Result{Status::Ok, {}}
                                                  : Result{Status::NotFound, QStringLiteral("not found")};
    }

    Result save(const QByteArray& data, const QString& service, const QString& account) override
    {
        QMutexLocker locker(&m_lock);
        if (m_unavailable || m_failSaves)
            return {Status::Error, failureMessage()};
        m_items.insert({service, account}, data);
        return {Status::Ok, {}};
    }

    void put(const QString& service, const QString& account, const QByteArray& data)
    {
        QMutexLocker locker(&m_lock);
        m_items.insert({service, account}, data);
    }
    bool has(const QString& service, const QString& account) const
    {
        QMutexLocker locker(&m_lock);
        return m_items.contains({service, account});
    }
    QByteArray item(const QString& service, const QString& account) const
    {
        QMutexLocker locker(&m_lock);
        // An absent item gives an empty array, as a stored empty one does; has() tells them apart.
        return m_items.value({service, account});
    }
    QMap<Key, QByteArray> items() const
    {
        QMutexLocker locker(&m_lock);
        return m_items;
    }

    void setUnavailable(bool unavailable)
    {
        QMutexLocker locker(&m_lock);
        m_unavailable = unavailable;
    }
    void setFailReads(bool fail)
    {
        QMutexLocker locker(&m_lock);
        m_failReads = fail;
    }
    void setFailRemoves(bool fail)
    {
        QMutexLocker locker(&m_lock);
        m_failRemoves = fail;
    }
    void setFailSaves(bool fail)
    {
        QMutexLocker locker(&m_lock);
        m_failSaves = fail;
    }

    static QString failureMessage() { return QStringLiteral("The test keychain refused"); }

private:
    mutable QMutex m_lock;
    QMap<Key, QByteArray> m_items;
    bool m_unavailable = false;
    bool m_failReads = false;
    bool m_failRemoves = false;
    bool m_failSaves = false;
};

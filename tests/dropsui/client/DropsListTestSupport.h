/*
 * Gives suites drops with fixed, predictable fields and a record of what a drops collection
 * announces. makeDrop fills slug, uuid, name and creation time, and slugsOf turns a list of drops
 * into strings that compare and print easily. ListJournal subscribes in its constructor, turns
 * each notification into an Entry using slugsOf, and unsubscribes in its destructor, so it must
 * exist before the change under test.
 */
#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTimeZone>

#include <vector>

// Drops made to measure and a journal of the list notifications, for the
// drops-list suites.
namespace DropsListTestSupport {

// Times count back from noon UTC on a fixed day, so minutesAgo = 5 gives 11:55 and a larger value
// sorts as older whatever the clock says. A null name becomes the slug plus ".png"; an empty but
// non-null name is kept.
inline VSKDropRef makeDrop(const QString& slug, int minutesAgo = 0, const QString& name = {},
                           const QString& uuid = {})
{
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(slug);
    drop->setUuid(uuid);
    drop->setName(name.isNull() ? slug + QStringLiteral(".png") : name);
    drop->setCreatedAt(QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo));
    return drop;
}

inline QStringList slugsOf(const QList<VSKDropRef>& drops)
{
    QStringList slugs;
    for (const VSKDropRef& drop : drops)
        slugs << (drop ? drop->slug() : QStringLiteral("<none>"));
    return slugs;
}

// Every list notification posted while it lives, in order.
class ListJournal
{
public:
    struct Entry
    {
        QString name;
        QVariant object;
        QStringList slugs; // "drops" of the user info, or the object drop
        // -1 means the notification carried no such value.
        int action = -1;
        int listType = -1;
    };

    ListJournal()
    {
        for (const QString& name :
             {VeskDropsCollection::UpdatedWithDropsNotification, VeskDropsCollection::UpdatedNotification,
              VeskDropsCollection::DropUpdatedNotification}) {
            m_tokens << NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                Entry entry;
                entry.name = n.name;
                entry.object = n.object;
                // The list in the user info wins; the object is read as a single drop only when
                // that key is absent.
                if (n.userInfo.contains(QStringLiteral("drops")))
                    entry.slugs =
                        slugsOf(n.userInfo.value(QStringLiteral("drops")).value<QList<VSKDropRef>>());
                else if (const auto drop = n.object.value<VSKDropRef>())
                    entry.slugs = {drop->slug()};
                entry.action = n.userInfo.value(QStringLiteral("action"), -1).toInt();
                entry.listType = n.userInfo.value(QStringLiteral("listType"), -1).toInt();
                entries.push_back(entry);
            });
        }
    }
    ~ListJournal()
    {
        for (const auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    // The observers capture this, so a copy would hold tokens for callbacks that write into
    // another journal.
    ListJournal(const ListJournal&) = delete;
    ListJournal& operator=(const ListJournal&) = delete;

    // The entries posted by one collection with one action.
    std::vector<Entry> of(const VeskDropsCollection* collection, int action) const
    {
        std::vector<Entry> found;
        for (const Entry& entry : entries) {
            // Collections are matched by address, so two lists with equal contents stay apart.
            if (entry.object.value<VeskDropsCollection*>() == collection && entry.action == action)
                found.push_back(entry);
        }
        return found;
    }

    std::vector<Entry> entries;

private:
    QList<NotificationCenter::Token> m_tokens;
};

} // namespace DropsListTestSupport

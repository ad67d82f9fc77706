/*
 * Keeps the list of collections sorted by name and in step with the server. A fetch replaces the
 * whole list, while push notices add, refresh or remove single entries found by slug, or swap a
 * changed drop into the collections that hold it. The push handlers tell observers through
 * postUpdated; a fetch reports only through its completion. Server replies hop to the main thread
 * before they touch the list.
 */
#include "dropsui/client/CollectionsController.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace {
// Atomic, so it can be read and set from different threads without a lock.
std::atomic_bool g_collectionsActive{false};

const QString kCollectionCreated = QStringLiteral("VeskPusherCollectionCreatedNotification");
const QString kCollectionDeleted = QStringLiteral("VeskPusherCollectionDeletedNotification");
const QString kCollectionUpdated = QStringLiteral("VeskPusherCollectionUpdatedNotification");
const QString kDropUpdated = QStringLiteral("VeskPusherDropUpdatedNotification");

// Absent slugs are equal to each other.
bool sameSlug(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    return a == b;
}
} // namespace

CollectionsController& CollectionsController::shared()
{
    // A child of the application object, which deletes it at shutdown. The application has to
    // exist before the first call, or the controller gets no parent.
    static CollectionsController* instance = new CollectionsController(QCoreApplication::instance());
    return *instance;
}

CollectionsController::CollectionsController(QObject* parent) : QObject(parent)
{
    // No fetch starts here; the list stays empty until a fetch or a created notice fills it.
    m_observers.observe(kCollectionCreated, this, &CollectionsController::pusherDidCreateCollection);
    m_observers.observe(kCollectionDeleted, this, &CollectionsController::pusherDidDeleteCollection);
    m_observers.observe(kCollectionUpdated, this, &CollectionsController::pusherDidUpdateCollection);
    m_observers.observe(kDropUpdated, this, &CollectionsController::pusherDidUpdateDrop);
}

CollectionsController::~CollectionsController() = default;

bool CollectionsController::isCollectionsActive()
{
    return g_collectionsActive;
}

void CollectionsController::setIsCollectionsActive(bool active)
{
    g_collectionsActive = active;
}

void CollectionsController::sortByName()
{
    // A stable sort keeps entries that compare equal, such as "Work" and "work", in their present
    // order, so repeated sorting does not swap them.
    std::stable_sort(m_collections.begin(), m_collections.end(),
                     [](const VSKDropRef& a, const VSKDropRef& b) {
                         return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
                     });
}

void CollectionsController::postUpdated()
{
    NotificationCenter::defaultCenter().post(DidUpdateCollectionsNotification);
}

qsizetype CollectionsController::indexOfCollection(const QString& slug) const
{
    for (qsizetype i = 0; i < m_collections.size(); ++i) {
        // The first match wins. Since absent slugs are equal, a collection without one matches the
        // first other entry without one.
        if (sameSlug(m_collections.at(i)->slug(), slug))
            return i;
    }
    return -1;
}

void CollectionsController::fetchCollections()
{
    fetchCollectionsWithCompletion(nullptr);
}

void CollectionsController::fetchCollectionsWithCompletion(std::function<void()> completion)
{
    // The reply may arrive after the controller is gone; the QPointer then reads null where a
    // plain this would dangle.
    const QPointer<CollectionsController> self(this);
    VSKAPIv5::shared().getCollectionsWithCompletion(
        [self, completion](std::optional<QList<VSKDropRef>> collections, std::optional<PlatformError> error) {
            // Applied on the main thread, where the views and the push
            // handlers read and change the list.
            Dispatch::asyncMain([self, completion, collections, error] {
                // An error leaves the old list in place, while a reply with neither error nor list
                // empties it. The completion runs in all these cases, and also when the controller
                // is gone, so a waiting caller is released.
                if (self && !error) {
                    self->m_collections = collections.value_or(QList<VSKDropRef>());
                    self->sortByName();
                }
                if (completion)
                    completion();
            });
        });
}

void CollectionsController::deleteCollection(const QString& identifier)
{
    // The list is not changed here; the entry leaves it through pusherDidDeleteCollection or a
    // later fetch.
    VSKAPIv5::shared().deleteCollectionWithId(
        identifier, [identifier](bool success, std::optional<PlatformError> error) {
            Log::info(QStringLiteral("Collection deleted: %1 %2 error: %3")
                          .arg(identifier)
                          .arg(success ? 1 : 0)
                          .arg(error ? error->debugDescription() : QString()));
        });
}

void CollectionsController::pusherDidCreateCollection(const VSKDropRef& collection)
{
    // A slug already listed, perhaps through a fetch, is not added twice; sorting and the notice
    // still follow.
    if (indexOfCollection(collection->slug()) < 0)
        m_collections.append(collection);
    sortByName();
    postUpdated();
}

void CollectionsController::pusherDidUpdateCollection(const VSKDropRef& pushed)
{
    const qsizetype index = indexOfCollection(pushed->slug());
    if (index < 0)
        return;
    // Kept as a reference and not as an index, because the list may be sorted or replaced before
    // the reply comes, and the index would then name another entry.
    const VSKDropRef found = m_collections.at(index);
    // The record changes at once; sorting and the notice wait for the drops, and an error reply
    // ends without them.
    found->updateWithDrop(*pushed);
    const QPointer<CollectionsController> self(this);
    VSKAPIv5::shared().getDropsFromCollectionWithCollection(
        pushed, 0,
        [self, found](VSKDropRef, std::optional<QList<VSKDropRef>> drops,
                      std::optional<PlatformError> error) {
            if (error || !drops)
                return;
            Dispatch::asyncMain([self, found, drops] {
                if (!self)
                    return;
                found->setDropsInCollection(*drops);
                self->sortByName();
                self->postUpdated();
            });
        });
}

void CollectionsController::pusherDidDeleteCollection(const VSKDropRef& collection)
{
    const qsizetype index = indexOfCollection(collection->slug());
    // An unknown slug changes nothing, so observers are not told.
    if (index < 0)
        return;
    m_collections.removeAt(index);
    sortByName();
    postUpdated();
}

void CollectionsController::pusherDidUpdateDrop(const VSKDropRef& drop)
{
    // A snapshot: observers of the notice may change the list.
    const QList<VSKDropRef> collections = m_collections;
    for (const VSKDropRef& collection : collections) {
        QList<VSKDropRef> entries = collection->dropsInCollection();
        if (entries.isEmpty())
            continue;
        // The search goes on after a match and posts once for each: a drop held once by two of
        // three collections gives two notices. entries is a local copy, so each swap has to be
        // written back.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i) && sameSlug(entries.at(i)->slug(), drop->slug())) {
                entries[i] = drop;
                collection->setDropsInCollection(entries);
                postUpdated();
            }
        }
    }
}

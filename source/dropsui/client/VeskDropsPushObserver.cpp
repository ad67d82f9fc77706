/*
 * Turns push events into changes of the controller's drops collection. An event's drop is first
 * matched by folder id to the object already held; the list type and the drop's favourite and
 * trash state then decide whether it is added, merged, removed or ignored. Merges change the held
 * object in place and announce it afterwards. Adding and removing are left to the collection,
 * which posts its own notices.
 */
#include "dropsui/client/VeskDropsPushObserver.h"

#include "dropsui/client/VeskDropsApiClientController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QPointer>

namespace {
const QString kDropCreated = QStringLiteral("VeskPusherDropCreatedNotification");
const QString kDropUpdated = QStringLiteral("VeskPusherDropUpdatedNotification");
const QString kDropFileUpdated = QStringLiteral("VeskPusherDropFileUpdatedNotification");
const QString kDropDeleted = QStringLiteral("VeskPusherDropDeletedNotification");
const QString kCollectionDeleted = QStringLiteral("VeskPusherCollectionDeletedNotification");

// Cuts at the last dot, but not at a leading one: "a.b.mp4" gives "a.b", while ".clip" and "clip"
// stay whole.
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

VSKDropRef heldDrop(const VeskDropsCollection* drops, const VSKDropRef& pushed)
{
    // An unknown drop gives row -1, for which dropAtRow returns null, so callers only test for
    // null.
    return drops->dropAtRow(drops->indexForDrop(pushed));
}
} // namespace

VeskDropsPushObserver::VeskDropsPushObserver(VeskDropsApiClientController* controller)
    : QObject(controller), m_controller(controller)
{
    // The controller is also the QObject parent, so it outlives this observer and the plain
    // pointer stays valid. Its list type must be set by now, since it is read once, here, to
    // decide about created drops.
    if (controller->listType() == VeskDropsListTypeDrops)
        m_observers.observe(kDropCreated, this, &VeskDropsPushObserver::pusherDidCreateDrop);
    m_observers.observe(kDropDeleted, this, &VeskDropsPushObserver::pusherDidDeleteDrop);
    m_observers.observe(kDropUpdated, this, &VeskDropsPushObserver::pusherDidUpdateDrop);
    m_observers.observe(kCollectionDeleted, this, &VeskDropsPushObserver::pusherDidDeleteCollection);
    m_observers.observe(kDropFileUpdated, this, &VeskDropsPushObserver::pusherDidUpdateDropFile);
}

VeskDropsPushObserver::~VeskDropsPushObserver() = default;

void VeskDropsPushObserver::pusherDidCreateDrop(const VSKDropRef& pushed)
{
    VeskDropsCollection* drops = m_controller->drops();
    if (drops->indexForDrop(pushed) != VeskDropsCollection::NotFound)
        return;
    // The finished recording takes the place of its live stream.
    const QString base = withoutExtension(pushed->name());
    // drops() returns a copy, so removing from the collection does not disturb this loop. Names
    // are compared without extension because the stream and the finished file may differ there.
    for (const VSKDropRef& held : drops->drops()) {
        if (held->isHLSStream() && withoutExtension(held->name()) == base) {
            drops->removeDrop(held);
            break;
        }
    }
    // Asked again because removing the stream posts a notice at once, and a receiver may have
    // changed the list meanwhile.
    if (drops->indexForDrop(pushed) == VeskDropsCollection::NotFound)
        drops->addDrop(pushed);
}

void VeskDropsPushObserver::pusherDidUpdateDrop(const VSKDropRef& pushed)
{
    VeskDropsCollection* drops = m_controller->drops();
    const VSKDropRef held = heldDrop(drops, pushed);

    // In the favourites list the flag decides membership: a favourite not held is added, a held
    // drop that lost the flag is removed, and one that is held and still a favourite is merged.
    if (m_controller->listType() == VeskDropsListTypeFavorites) {
        if (!pushed->isFavorite() && !held)
            return;
        if (pushed->isFavorite() && !held) {
            drops->addDrop(pushed);
            return;
        }
        if (!pushed->isFavorite()) {
            drops->removeDrop(held);
            return;
        }
        updateHeldDrop(held, pushed);
        return;
    }

    if (pushed->isCollection())
        return;
    if (!held) {
        updateDropNotHeld(pushed);
        return;
    }
    // Compared before the merge below, which may bring the new flag into the held drop and hide
    // the change.
    if (pushed->isFavorite() != held->isFavorite()) {
        if (VeskDropsCollection* favorites = VeskDropsCollection::favoritesCollection())
            favorites->favoriteDrop(pushed);
    }
    updateHeldDrop(held, pushed);
}

void VeskDropsPushObserver::updateHeldDrop(const VSKDropRef& held, const VSKDropRef& pushed)
{
    VeskDropsCollection* drops = m_controller->drops();
    // A trashed drop leaves the list instead of being merged.
    if (pushed->trash()) {
        drops->removeDrop(held);
        return;
    }
    held->updateWithDrop(*pushed);
    drops->refreshDrop(held);
    if (m_selectedCollection)
        NotificationCenter::defaultCenter().post(CollectionItemUpdatedNotification, {},
                                                 {{QStringLiteral("drop"), QVariant::fromValue(pushed)}});
}

void VeskDropsPushObserver::updateDropNotHeld(const VSKDropRef& pushed)
{
    // A late update must not bring back a drop whose deletion is under way.
    if (m_controller->deletingSlugs().contains(pushed->slug())) {
        Log::info(QStringLiteral("[pusher] updated drop while deleting: %1").arg(pushed->name()));
        return;
    }
    if (m_selectedCollection && !pushed->trash())
        return;
    if (pushed->trash())
        return;
    VeskDropsCollection* drops = m_controller->drops();
    const VSKDropRef oldest = drops->oldestDrop();
    // A drop older than everything listed belongs to a page further down. If the list reaches back
    // to 10 May, one from 15 May is added and one from 5 May is not; an empty list takes none.
    if (oldest && pushed->createdAt() > oldest->createdAt())
        drops->addDrop(pushed);
}

void VeskDropsPushObserver::pusherDidUpdateDropFile(const VSKDropRef& pushed)
{
    const VSKDropRef held = heldDrop(m_controller->drops(), pushed);
    if (!held)
        return;
    // Merged first, so that cacheDrop works from the held drop with its new details. A drop that
    // is not listed is not cached.
    held->updateWithDrop(*pushed);
    m_controller->cacheDrop(held);
}

void VeskDropsPushObserver::pusherDidDeleteDrop(const VSKDropRef& pushed)
{
    m_controller->drops()->removeDrop(pushed);
}

void VeskDropsPushObserver::pusherDidDeleteCollection(const VSKDropRef& collection)
{
    m_controller->drops()->removeCollection(collection);
}

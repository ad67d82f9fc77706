/*
 * Keeps a set of distinct drops, a date-sorted copy of it and the list of delivered drops in step.
 * Changes go into the set first, and orderedDropsNeedUpdate then rebuilds the sorted copy, from
 * which rows, indexes and the oldest drop are read; lookups by identifier or name read the set.
 * Repeats in a further page and removals are found through the delivered list, which replaceDrops
 * leaves alone and defineGeneralDrops sets. Removing a drop also takes it out of the cached first
 * page on disk.
 */
#include "dropsui/client/VeskDropsCollection.h"

#include "dropsui/client/FavoritesController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "service/FirstPageDropsCache.h"
#include "service/VeskAccountController.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {
VeskDropsCollection* g_favoritesForTesting = nullptr;

// Strictly greater, as a sort needs; with the stable sort, drops of the same date keep the order
// in which they entered the set.
bool newestFirst(const VSKDropRef& a, const VSKDropRef& b)
{
    return a->createdAt() > b->createdAt();
}
} // namespace

VeskDropsCollection::VeskDropsCollection(VeskDropsListType listType, QObject* parent)
    : QObject(parent), m_listType(listType)
{
}

QString VeskDropsCollection::description() const
{
    return QStringLiteral("[drops collection 0x%1] %2 drops").arg(quintptr(this), 0, 16).arg(count());
}

VSKDropRef VeskDropsCollection::dropAtRow(qsizetype row) const
{
    // The lower bound also catches NotFound (-1), so the result of indexForDrop can be passed in
    // unchecked.
    if (row < 0 || row >= m_orderedDrops.size())
        return nullptr;
    return m_orderedDrops.at(row);
}

qsizetype VeskDropsCollection::indexForDrop(const VSKDropRef& drop) const
{
    if (!drop)
        return NotFound;
    // Compared by folder id and not by pointer, so a freshly parsed drop finds the held object it
    // stands for.
    const QString folderId = drop->folderId();
    for (qsizetype i = 0; i < m_orderedDrops.size(); ++i) {
        if (m_orderedDrops.at(i)->folderId() == folderId)
            return i;
    }
    return NotFound;
}

VSKDropRef VeskDropsCollection::dropForIdentifier(const QString& identifier) const
{
    // An empty identifier names nothing: drops without a uuid must not all
    // match each other.
    if (identifier.isEmpty())
        return nullptr;
    for (const VSKDropRef& drop : m_dropsSet) {
        if (drop->slug() == identifier || drop->uuid() == identifier)
            return drop;
    }
    return nullptr;
}

VSKDropRef VeskDropsCollection::dropForName(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    // The same accented letter can be written as one character or as a letter plus a combining
    // mark. Composing the searched text lets "e" followed by an acute accent match a held "é";
    // held names are compared as they are.
    const QString composed = name.normalized(QString::NormalizationForm_C);
    for (const VSKDropRef& drop : m_dropsSet) {
        if (drop->name() == composed)
            return drop;
    }
    return nullptr;
}

VSKDropRef VeskDropsCollection::oldestDrop() const
{
    return m_orderedDrops.isEmpty() ? nullptr : m_orderedDrops.last();
}

// Has to follow every change of the set, or rows and oldestDrop answer from the old content.
// Sorting a copy leaves the set in insertion order: drops dated 3, 1, 2 are shown as 3, 2, 1.
void VeskDropsCollection::orderedDropsNeedUpdate()
{
    QList<VSKDropRef> ordered = m_dropsSet;
    std::stable_sort(ordered.begin(), ordered.end(), newestFirst);
    m_orderedDrops = ordered;
}

void VeskDropsCollection::refreshDrop(const VSKDropRef& drop)
{
    NotificationCenter::defaultCenter().post(DropUpdatedNotification, QVariant::fromValue(drop));
}

bool VeskDropsCollection::setContains(const VSKDropRef& drop) const
{
    return std::any_of(m_dropsSet.cbegin(), m_dropsSet.cend(),
                       [&drop](const VSKDropRef& held) { return held->isEqualToDrop(drop.get()); });
}

void VeskDropsCollection::postUpdated(const QList<VSKDropRef>& drops, VeskDropsUpdateAction action)
{
    NotificationCenter::defaultCenter().post(UpdatedWithDropsNotification, QVariant::fromValue(this),
                                             {{QStringLiteral("drops"), QVariant::fromValue(drops)},
                                              {QStringLiteral("action"), unsigned(action)},
                                              {QStringLiteral("listType"), unsigned(m_listType)}});
}

bool VeskDropsCollection::addDrop(const VSKDropRef& drop)
{
    if (!drop)
        return false;
    // The folder id is looked up among slugs and uuids. A failed upload is changed in place so
    // that its row survives the retry, and no list notice is posted from here; any other held drop
    // is left unchanged and the notice carries the drop passed in.
    if (const VSKDropRef held = dropForIdentifier(drop->folderId())) {
        if (held->isFailedUpload()) {
            held->setSlug(drop->slug());
            held->setUuid(drop->uuid());
            held->updateWithDrop(*drop);
            return false;
        }
        postUpdated({drop}, VeskDropsUpdateActionUpdated);
        return false;
    }
    m_generalDrops.append(drop);
    // The two lists have different tests: the drop always joins the delivered list, but the set
    // takes it only if no equal drop is there.
    if (!setContains(drop))
        m_dropsSet.append(drop);
    orderedDropsNeedUpdate();
    // An addition to the favourites list posts no Added notice from here.
    if (m_listType != VeskDropsListTypeFavorites)
        postUpdated({drop}, VeskDropsUpdateActionAdded);
    return true;
}

void VeskDropsCollection::addDrops(const QList<VSKDropRef>& drops)
{
    for (const VSKDropRef& drop : drops) {
        if (!drop)
            continue;
        const QString folderId = drop->folderId();
        // The delivered list grows inside the loop, so a repeat within one page is caught too: a
        // page of A, B, A adds A and B.
        const bool delivered =
            std::any_of(m_generalDrops.cbegin(), m_generalDrops.cend(),
                        [&folderId](const VSKDropRef& held) { return held->folderId() == folderId; });
        if (delivered)
            continue;
        m_generalDrops.append(drop);
        if (!setContains(drop))
            m_dropsSet.append(drop);
    }
    orderedDropsNeedUpdate();
    postUpdated(drops, VeskDropsUpdateActionAppended);
}

// The new drops are captured by value and the collection by a guarded pointer, since the work may
// run after the caller has returned and the collection is gone.
void VeskDropsCollection::replaceDrops(const QList<VSKDropRef>& drops)
{
    QPointer<VeskDropsCollection> self(this);
    Dispatch::onMainThread([self, drops] {
        if (!self)
            return;
        self->m_dropsSet.clear();
        for (const VSKDropRef& drop : drops) {
            if (drop && !self->setContains(drop))
                self->m_dropsSet.append(drop);
        }
        self->orderedDropsNeedUpdate();
        NotificationCenter::defaultCenter().post(UpdatedNotification, QVariant::fromValue(self.data()));
    });
}

void VeskDropsCollection::defineGeneralDrops(const QList<VSKDropRef>& drops)
{
    m_generalDrops.clear();
    for (const VSKDropRef& drop : drops) {
        // Null entries are left out because the searches by folder id call into every entry
        // without a check.
        if (drop)
            m_generalDrops.append(drop);
    }
}

void VeskDropsCollection::removeDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    const QString folderId = drop->folderId();
    const auto found =
        std::find_if(m_generalDrops.cbegin(), m_generalDrops.cend(),
                     [&folderId](const VSKDropRef& held) { return held->folderId() == folderId; });
    // A drop that was never delivered is ignored without a notice, even if it is shown.
    if (found == m_generalDrops.cend())
        return;
    // Holds its own reference: receivers of the notice run at once and may change the list, and
    // the removal below invalidates the iterator.
    const VSKDropRef held = *found;

    // Goes out before the lists change, so a receiver can still ask indexForDrop for the row about
    // to disappear.
    postUpdated({drop}, VeskDropsUpdateActionRemoved);

    m_generalDrops.removeIf([&held](const VSKDropRef& entry) { return entry->isEqualToDrop(held.get()); });
    const QString heldFolderId = held->folderId();
    const auto inSet =
        std::find_if(m_dropsSet.begin(), m_dropsSet.end(),
                     [&heldFolderId](const VSKDropRef& entry) { return entry->folderId() == heldFolderId; });
    if (inSet != m_dropsSet.end())
        m_dropsSet.erase(inSet);
    removeFromCachedFirstPage(heldFolderId);
    orderedDropsNeedUpdate();
}

// Keeps a deleted drop from coming back out of the cache. With no account, no path, an unreadable
// file or content that is not an array, it leaves the cache as it is.
void VeskDropsCollection::removeFromCachedFirstPage(const QString& folderId) const
{
    const auto account = VeskAccountController::sharedController().account();
    if (!account)
        return;
    const FirstPageDropsCache cache;
    const auto path = cache.pathForUser(account->uid());
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isArray())
        return;
    QJsonArray page = document.array();
    for (qsizetype i = 0; i < page.size(); ++i) {
        // Each entry is parsed into a drop so that its folder id is worked out by the same code as
        // the held drop's.
        const VSKDropRef entry = VSKDrop::fromJSONObject(page.at(i).toObject());
        if (entry && entry->folderId() == folderId) {
            // Returning right after the removal means the shifted indexes do not matter, and the
            // file is rewritten only when an entry was taken out.
            page.removeAt(i);
            cache.write(account->uid(), QJsonDocument(page).toJson(QJsonDocument::Compact));
            return;
        }
    }
}

void VeskDropsCollection::removeCollection(const VSKDropRef& collection)
{
    if (!collection)
        return;
    const QString folderId = collection->folderId();
    for (const VSKDropRef& drop : m_dropsSet) {
        const QList<VSKDropRef> before = drop->collections();
        QList<VSKDropRef> after;
        for (const VSKDropRef& entry : before) {
            // Null entries are kept, so the sizes differ only when the collection was really
            // there. Taking B from A, B, C leaves 2 of 3, and the drop is updated and announced;
            // other drops cause no notice.
            if (!entry || entry->folderId() != folderId)
                after.append(entry);
        }
        if (after.size() != before.size()) {
            drop->setCollections(after);
            refreshDrop(drop);
        }
    }
}

void VeskDropsCollection::favoriteDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    VeskDropsCollection* favorites = favoritesCollection();
    if (drop->isFavorite()) {
        if (favorites)
            favorites->addDrop(drop);
        postUpdated({drop}, VeskDropsUpdateActionFavorited);
        return;
    }
    QList<VSKDropRef> matching;
    for (const VSKDropRef& held : m_orderedDrops) {
        // Empty slugs and uuids are excluded, or all drops lacking one would count as the same
        // drop.
        const bool sameSlug = !drop->slug().isEmpty() && held->slug() == drop->slug();
        const bool sameUuid = !drop->uuid().isEmpty() && held->uuid() == drop->uuid();
        if (sameSlug || sameUuid)
            matching.append(held);
    }
    std::stable_sort(matching.begin(), matching.end(), newestFirst);
    // The newest match from this list is handed over, and removeDrop finds its counterpart in the
    // favourites by folder id.
    if (!matching.isEmpty() && favorites)
        favorites->removeDrop(matching.first());
}

void VeskDropsCollection::deleteCachedDrops()
{
    m_dropsSet.clear();
    m_generalDrops.clear();
    // Rebuilding from the empty set is what clears the sorted copy; without it drops() would still
    // return the old rows.
    orderedDropsNeedUpdate();
}

VeskDropsCollection* VeskDropsCollection::favoritesCollection()
{
    if (g_favoritesForTesting)
        return g_favoritesForTesting;
    return FavoritesController::shared().drops();
}

void VeskDropsCollection::setFavoritesCollectionForTesting(VeskDropsCollection* collection)
{
    g_favoritesForTesting = collection;
}

#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/VeskDropsListType.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <limits>

// The drops of one list (drops, favourites or collections) in memory and in
// display order, newest first by creation date. The fetcher of the list fills
// it page by page; uploads, push events, favourites, renames and deletions
// pass through it, and every change is announced on the NotificationCenter:
//
// - "VeskDropsUpdatedWithDropsNotification", object this collection, user info
//   "drops" (QList<VSKDropRef>), "action" (VeskDropsUpdateAction) and
//   "listType";
// - "VeskDropsUpdatedNotification", object this collection, after a whole
//   page replaced the content;
// - "VeskDropUpdatedNotification", object the drop whose fields changed.
//
// Two lists are kept: the shown set (membership by VSKDrop::isEqualToDrop,
// ordered into `drops()`) and the general list of every drop delivered, in
// arrival order, which finds duplicates and removals by folder id.
//
// Main thread only, except replaceDrops, which moves itself there.
// Notifications are posted synchronously on the calling thread.
class VeskDropsCollection : public QObject
{
    Q_OBJECT

public:
    static inline const QString UpdatedWithDropsNotification =
        QStringLiteral("VeskDropsUpdatedWithDropsNotification");
    static inline const QString UpdatedNotification = QStringLiteral("VeskDropsUpdatedNotification");
    static inline const QString DropUpdatedNotification = QStringLiteral("VeskDropUpdatedNotification");
    static constexpr qsizetype NotFound = -1;

    explicit VeskDropsCollection(VeskDropsListType listType, QObject* parent = nullptr);

    VeskDropsListType listType() const { return m_listType; }
    // The shown drops in display order.
    QList<VSKDropRef> drops() const { return m_orderedDrops; }
    QList<VSKDropRef> generalDrops() const { return m_generalDrops; }
    qsizetype count() const { return m_orderedDrops.size(); }
    QString description() const;

    // None outside the list.
    VSKDropRef dropAtRow(qsizetype row) const;
    // The row of the first shown drop with the same folder id, or NotFound.
    qsizetype indexForDrop(const VSKDropRef& drop) const;
    // A shown drop whose slug or uuid equals the text.
    VSKDropRef dropForIdentifier(const QString& identifier) const;
    // A shown drop whose name equals the text in its composed (NFC) form.
    VSKDropRef dropForName(const QString& name) const;
    VSKDropRef oldestDrop() const;

    void orderedDropsNeedUpdate();
    void refreshDrops() { orderedDropsNeedUpdate(); }
    // Announces that the drop's fields changed; the list stays as it is.
    void refreshDrop(const VSKDropRef& drop);

    // A new or refreshed drop. Answers whether it was inserted. A held failed
    // upload with the new drop's folder id takes over its slug, uuid and
    // fields in place; another held drop only causes an Updated notice.
    bool addDrop(const VSKDropRef& drop);
    // A further page: drops whose folder id is already delivered are skipped.
    void addDrops(const QList<VSKDropRef>& drops);
    // A fresh first page replaces the shown drops (on the main thread).
    void replaceDrops(const QList<VSKDropRef>& drops);
    void defineGeneralDrops(const QList<VSKDropRef>& drops);
    // Removes the delivered drop with the same folder id from both lists and
    // from the signed-in user's cached first page. The Removed notice is
    // posted while the drop is still in place.
    void removeDrop(const VSKDropRef& drop);
    // Takes a deleted collection out of every shown drop's collections.
    void removeCollection(const VSKDropRef& collection);
    // After the service confirmed a favourite change: adds a favourite to the
    // favourites list, or takes a drop that is no longer one out of it.
    void favoriteDrop(const VSKDropRef& drop);
    // Empties the lists without a notice (sign-out).
    void deleteCachedDrops();

    // The collection favoriteDrop adds to and removes from. By default the
    // shared favourites fetcher's; tests may point it elsewhere.
    static VeskDropsCollection* favoritesCollection();
    static void setFavoritesCollectionForTesting(VeskDropsCollection* collection);

private:
    void postUpdated(const QList<VSKDropRef>& drops, VeskDropsUpdateAction action);
    bool setContains(const VSKDropRef& drop) const;
    void removeFromCachedFirstPage(const QString& folderId) const;

    VeskDropsListType m_listType;
    QList<VSKDropRef> m_dropsSet;
    QList<VSKDropRef> m_orderedDrops;
    QList<VSKDropRef> m_generalDrops;
};

#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/PushedDropObservers.h"

#include <QList>
#include <QObject>

#include <functional>

// The signed-in user's collections, as collection drops sorted by name
// (case-insensitive, stable), for the whole application. Fetched on request,
// deleted on request, and kept current by the push channel: collections
// created, changed or deleted on the service, and drops changed inside them.
// Each change the store makes is announced with
// "CollectionsControllerDidUpdateCollectionsNotification" (no object); a
// fetch announces nothing, its caller uses the completion.
//
// The list is read and changed on the main thread only: answers of the
// service are moved there before they touch it.
class CollectionsController : public QObject
{
    Q_OBJECT

public:
    static inline const QString DidUpdateCollectionsNotification =
        QStringLiteral("CollectionsControllerDidUpdateCollectionsNotification");

    // Made on first use on the main thread; lives until the application
    // object goes.
    static CollectionsController& shared();

    explicit CollectionsController(QObject* parent = nullptr);
    ~CollectionsController() override;

    // A snapshot; the collection drops in it are shared records.
    QList<VSKDropRef> collections() const { return m_collections; }
    // Replaces the list as given: no sorting, no notice.
    void setCollections(const QList<VSKDropRef>& collections) { m_collections = collections; }

    // True while the collections list is on screen.
    static bool isCollectionsActive();
    static void setIsCollectionsActive(bool active);

    void fetchCollections();
    // The completion runs on the main queue afterwards, also after a failure
    // (which leaves the list as it was).
    void fetchCollectionsWithCompletion(std::function<void()> completion);
    // Asks the service; the collection leaves the list when the push channel
    // reports the deletion.
    void deleteCollection(const QString& identifier);

    void pusherDidCreateCollection(const VSKDropRef& collection);
    void pusherDidUpdateCollection(const VSKDropRef& collection);
    void pusherDidDeleteCollection(const VSKDropRef& collection);
    void pusherDidUpdateDrop(const VSKDropRef& drop);

private:
    void sortByName();
    void postUpdated();
    qsizetype indexOfCollection(const QString& slug) const;

    QList<VSKDropRef> m_collections;
    PushedDropObservers m_observers;
};

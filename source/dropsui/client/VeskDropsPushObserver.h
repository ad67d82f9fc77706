#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/PushedDropObservers.h"

#include <QList>
#include <QObject>

class VeskDropsApiClientController;

// Applies the push channel's drop events to the list of one fetcher, so that
// the drops and favourites lists follow what changed on the service:
// "VeskPusherDropCreatedNotification" (drops list only: the new drop, in
// place of a live-stream drop of the same name), "VeskPusherDropUpdatedNotification"
// (merge, move in or out of the favourites, remove a trashed drop),
// "VeskPusherDropFileUpdatedNotification" (merge and cache the new file),
// "VeskPusherDropDeletedNotification" and "VeskPusherCollectionDeletedNotification".
// The list's own notifications then tell the views what changed; views only
// refresh their rows.
//
// Made and owned by its fetcher; observes on the main thread.
class VeskDropsPushObserver : public QObject
{
    Q_OBJECT

public:
    // Posted when a drop of the shown collection changed, user info "drop".
    static inline const QString CollectionItemUpdatedNotification =
        QStringLiteral("VeskCollectionItemUpdatedNotification");

    explicit VeskDropsPushObserver(VeskDropsApiClientController* controller);
    ~VeskDropsPushObserver() override;

    // The collection the list shows the drops of, when one is selected.
    VSKDropRef selectedCollection() const { return m_selectedCollection; }
    void setSelectedCollection(const VSKDropRef& collection) { m_selectedCollection = collection; }

    void pusherDidCreateDrop(const VSKDropRef& drop);
    void pusherDidUpdateDrop(const VSKDropRef& drop);
    void pusherDidUpdateDropFile(const VSKDropRef& drop);
    void pusherDidDeleteDrop(const VSKDropRef& drop);
    void pusherDidDeleteCollection(const VSKDropRef& collection);

private:
    void updateHeldDrop(const VSKDropRef& held, const VSKDropRef& pushed);
    void updateDropNotHeld(const VSKDropRef& pushed);

    VeskDropsApiClientController* m_controller;
    VSKDropRef m_selectedCollection;
    PushedDropObservers m_observers;
};

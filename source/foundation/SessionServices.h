#pragma once

#include <QString>

// What the account's session asks of the application: signing out, reloading
// drops, favourites and collections after the organisation changed, and what
// signing out clears (the drops lists, the caching of drops and the dragging
// cache, the session's preferences). Implemented by the shell
// (ApplicationServices); main thread.
class SessionServices
{
public:
    virtual ~SessionServices() = default;
    // Every road out of the account (menus, the "orvane://logout" address, a
    // refused token) runs this one sequence; the sender becomes the event
    // source of "user_signed_out" (empty: none).
    virtual void signOut(const QString& sender = QString()) = 0;
    virtual void reloadAllContent() {}
    virtual void forgetDropsContent() {}
    virtual void cancelCachingDrops() {}
    // Stops caching and empties the dragging cache (the drop copies of the
    // account that signs out).
    virtual void clearDraggingCache() {}
    virtual void clearSessionPreferences() {}
    // Removes the cached file and the temporary recording of a drop deleted
    // on the service, named by its folder id.
    virtual void removeCachedDropFiles(const QString& folderId) { Q_UNUSED(folderId); }

    static SessionServices& shared();
};

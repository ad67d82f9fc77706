#pragma once

#include "drops/VSKDrop.h"

#include <QString>

#include <memory>

// The notices the link actions show. The default shows them as desktop notices
// through VeskNotification; which ones appear also follows the user's
// notification settings there.
class DropLinkNotices
{
public:
    virtual ~DropLinkNotices() = default;

    virtual void linkCopiedForMultipleDrops();
    virtual void linkIsReadyToShare(const VSKDropRef& drop, int copyContentType);
    virtual void linkUploadedForDrop(const VSKDropRef& drop);
    virtual void embedCodeReadyToShare();
    virtual void notify(const QString& title, const QString& description);
    // Nothing reached the clipboard.
    virtual void copyFailed(const QString& reason);

    static DropLinkNotices& shared();
    // Replaces the notices; nullptr puts back the default.
    static void install(std::shared_ptr<DropLinkNotices> notices);
};

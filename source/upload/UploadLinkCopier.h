#pragma once

#include "NotificationCenter.h"

// After the service has created an upload's drop, puts what the copy-content
// setting names on the clipboard and shows the link notice (through the drop
// representation), unless the copy-link setting is off, the upload asks to
// skip it, or the user copied something else since the upload was queued.
// The drops list takes this over once it handles uploads itself: stop() then.
class UploadLinkCopier
{
public:
    static UploadLinkCopier& shared();
    void start();
    void stop();
    bool isRunning() const { return m_token != 0; }

private:
    UploadLinkCopier() = default;
    NotificationCenter::Token m_token = 0;
};

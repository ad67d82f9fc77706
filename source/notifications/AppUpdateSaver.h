#pragma once

#include "notifications/KivraUpdate.h"

#include <QString>

#include <functional>
#include <memory>

class UpdateInvocation;

// Downloads, verifies and unpacks a found update on the update queue (one
// operation at a time), then announces it and, for an automatic install,
// describes the install process. The archive and its signature go to the
// application-support folder; the update is unpacked into "Kivra" inside the
// private temporary folder, emptied first. Nothing is unpacked unless the
// signature verifies against the installed trust anchor.
class AppUpdateSaver
{
public:
    using Completion = std::function<void(std::shared_ptr<UpdateInvocation>)>;
    using Enqueue = std::function<void(std::function<void()>)>;

    struct Settings
    {
        Enqueue enqueue;                       // runs work on the update queue
        std::function<QString()> downloadPage; // the download page's address
        std::function<qint64()> processId;     // the pid the install script ends
    };

    explicit AppUpdateSaver(Settings settings);

    // Nothing happens (and the completion never runs) for an update without an
    // archive address. A prepared process always reaches the completion on the
    // main thread; a failure shows the failure alert and completes with none.
    void saveAppUpdateToDisk(const KivraUpdate& update, bool isSecurityUpdate, bool shouldAutomaticallyUpdate,
                             Completion completion);

    // The folder the update is unpacked into.
    static QString unpackFolder();
    // The unpacked copy ("Kivra" inside the unpack folder).
    static QString unpackedApplication();

private:
    struct Prepared
    {
        bool ok = false;
        QString scriptPath;
        QString failure;
    };
    Prepared prepare(const KivraUpdate& update) const;
    void handleAppUpdateError(const Completion& completion) const;

    Settings m_settings;
};

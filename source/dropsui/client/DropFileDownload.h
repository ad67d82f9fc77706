#pragma once

#include <QString>
#include <QUrl>

// Downloads one address into one file, streaming: the body goes to a temporary
// file beside the target as it arrives and replaces the target only when the
// whole body came with a successful HTTP status, so a failed download leaves
// the target as it was. Blocks the calling thread (never call it on the main
// thread); a transfer that stalls for the idle time-out is abandoned.
class DropFileDownload
{
public:
    struct Result
    {
        bool ok = false;
        qint64 bytes = 0;
        int httpStatus = 0;       // 0 when no HTTP answer came
        bool writeFailed = false; // the body came but could not be stored
        QString error;
    };

    static constexpr int DefaultIdleTimeoutMs = 60000;

    static Result toFile(const QUrl& url, const QString& path, int idleTimeoutMs = DefaultIdleTimeoutMs);

    // Abandons every download running now (within a tenth of a second), as
    // when the account goes or the application quits; later ones run as usual.
    static void abortRunning();
    // For quitting: abandons every running download and refuses later ones.
    static void stopForGood();
};

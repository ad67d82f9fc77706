#pragma once

#include <QString>
#include <QUrl>

// Streams a URL to a file on the calling thread (the update queue), with a
// stall limit (no bytes for that long ends the download) and an overall limit.
// The file is written beside its place and renamed in only when complete.
class UpdateDownloader
{
public:
    static constexpr int DefaultStallMs = 30000;
    static constexpr int DefaultOverallMs = 30 * 60 * 1000;

    struct Result
    {
        bool ok = false;
        qint64 bytes = 0;
        QString error;
    };

    static Result download(const QUrl& url, const QString& path, int stallMs = DefaultStallMs,
                           int overallMs = DefaultOverallMs);
};

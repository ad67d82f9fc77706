#pragma once

#include "foundation/PlatformError.h"
#include "service/VSKAPIv5.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Asks the service to assemble a multipart upload from its stored parts, and
// tells a completion that the service still runs, or already finished, from one
// it refuses. A completion that outlived its time limit is sent again by the
// request frame while the service may still assemble the first; that one is
// answered 409. On a 409 the item is fetched: when it holds the object of these
// parts (its checksum is their multipart ETag) the completion succeeded; when
// the answer says a completion is still running, it is asked again after
// FirstRunningWait × 2^n (n = 0 … MaxRunningWaits − 1, scaled by StorageTiming);
// any other 409, or one still running after the last wait, is the error.
class MultipartCompletion final : public std::enable_shared_from_this<MultipartCompletion>
{
    struct Private
    {
        explicit Private() = default;
    };

public:
    struct Request
    {
        QString url;         // the completion address ("callback_url")
        QString key;         // the object key
        QString multipartId; // the storage's multipart upload id
        QStringList parts;   // the parts' ETags, in part order
        QString slug;        // the item, to check its state after a 409
    };
    // Whether the completion is still wanted; when it is not, nothing more is
    // sent and finish is not called.
    using Wanted = std::function<bool()>;
    using Finish = std::function<void(VSKAPIv5::DropRecord drop, std::optional<PlatformError> error)>;

    static constexpr int MaxRunningWaits = 6;
    static constexpr std::chrono::milliseconds FirstRunningWait{2000};

    MultipartCompletion(Private, Request request, Wanted wanted, Finish finish);

    // Sends the completion; finish runs once, on the thread of the last
    // answer, unless wanted() turned false.
    static void start(Request request, Wanted wanted, Finish finish);

    // The checksum of an object assembled from parts with these ETags: the MD5
    // of their binary MD5s, "-" and their count; empty when one is not an MD5.
    static QString assembledChecksum(const QStringList& parts);
    // Whether a refusal says that a completion of the upload is running.
    static bool saysRunning(const PlatformError& error);

private:
    void ask();
    void answered(VSKAPIv5::DropRecord drop, std::optional<PlatformError> error);
    void checkItem(const PlatformError& refusal);

    const Request m_request;
    const Wanted m_wanted;
    const Finish m_finish;
    int m_waits = 0; // one request at a time: never touched by two threads at once
};

#pragma once

#include "foundation/PlatformError.h"
#include "upload/StorageTransfers.h"

#include <QString>
#include <QVariant>

// What the storage's answer to a form upload means, judged from the answer
// alone (its status, body and type, or the transport's error) in the mode of
// the upload: finalising a drop, or storing a live segment. A finalised drop
// is known only by the object's key and ETag in a 201's XML; an answer that
// names neither is never a finalising upload's success.
class StorageFormAnswer
{
public:
    enum class Kind
    {
        Answer,     // not finalising: a 2xx answer, empty or JSON, handed on decoded
        Success,    // not finalising: any other 201, "success"
        Failed,     // not finalising: refused (403) or offline, "failed"
        Finalize,   // finalising: a 201 naming the object's key and ETag
        Unreadable, // finalising: a 201 without both, which cannot be finalised
        Cancelled,  // the user's cancellation
        Error,      // any other failure
    };
    struct Verdict
    {
        Kind kind = Kind::Error;
        QVariant answer;
        QString key;
        QString etag;
        PlatformError error; // of every kind but Answer, Success and Finalize
    };

    StorageFormAnswer() = delete;

    static Verdict judge(const StorageTransfers::Answer& answer, bool shouldFinalize);
    // A 2xx answer the client takes as its own: empty, or JSON (decoded into
    // `decoded`).
    static bool accepted(const StorageTransfers::Answer& answer, QVariant* decoded);
};

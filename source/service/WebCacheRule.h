#pragma once

#include "service/HttpRequest.h"

#include <QString>

// What the HTTP session's disk cache may keep, and its folder. Only answers to
// GET requests that carry no credentials are kept: a request with an
// Authorization, Proxy-Authorization or Cookie header, with a user name or
// password in its address, or with a secret among its query items (a token,
// a password, a key) is answered from the network and its answer never reaches
// the disk. The service hands out secrets only to such requests (the sign-in,
// the account with its token, a refresh), so none lands in the cache.
class WebCacheRule
{
public:
    WebCacheRule() = delete;

    // Bumped whenever the rule keeps less than before: a folder of an older
    // rule is emptied once, as what it holds may be what is now kept out.
    static constexpr int Version = 2;

    static bool mayStoreAnswerTo(const HttpRequest& request);
    // Makes the folder when missing, readable by its owner only (0700), and
    // empties it when an older rule filled it (or none is recorded there).
    // False when the folder cannot be made so; the session then keeps no cache.
    static bool prepareFolder(const QString& folder);
};

#pragma once

#include <QtGlobal>

// Turns Nagle's algorithm off on HTTP connections the process already holds.
// Qt's HTTP client leaves it on and offers no option for it: a request body
// goes out in 16 KiB writes, and the last of them can wait for the peer's
// delayed acknowledgement (40 ms on Linux) before it leaves, once per request.
// Browsers and curl send without it; so does Kivra's storage traffic, by
// marking its connections once a transfer has started on them.
class TcpLowDelay
{
public:
    // Every TCP socket of this process connected to `peerPort` sends at once
    // from now on. Returns how many had Nagle's algorithm on. Looks at no
    // more than the first 4096 open files.
    static int applyToConnectionsTo(quint16 peerPort);
};

#pragma once

#include <QString>
#include <QVariantMap>

// An error as it travels through completions: a domain, a code, and details.
// Domains are compared as exact texts. Transport failures use the domain
// "NSURLErrorDomain" with the URL-loading codes (-1001 timed out, -1004 cannot
// connect, -1005 connection lost, -999 cancelled, -1017 cannot parse response).
struct PlatformError
{
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;
    QString description; // human-readable; empty for errors that have none of their own

    bool operator==(const PlatformError& other) const { return domain == other.domain && code == other.code; }

    // "The operation couldn’t be completed. (<domain> error <code>.)" unless the
    // error carries a description of its own.
    QString localizedDescription() const;
    // A debug text naming the domain, code and description.
    QString debugDescription() const;

    static inline const QString UrlDomain = QStringLiteral("NSURLErrorDomain");
    enum UrlCode : qint64
    {
        UrlCancelled = -999,
        UrlBadURL = -1000,
        UrlTimedOut = -1001,
        UrlUnsupportedURL = -1002,
        UrlCannotFindHost = -1003,
        UrlCannotConnectToHost = -1004,
        UrlNetworkConnectionLost = -1005,
        UrlNotConnectedToInternet = -1009,
        UrlBadServerResponse = -1011,
        UrlCannotParseResponse = -1017,
    };
};

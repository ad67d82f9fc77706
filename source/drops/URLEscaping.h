#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Percent-escaping of the addresses the service sends. The service sends them
// encoded, partly encoded or not encoded at all; decoding and encoding again
// gives one usable form whichever it was.
class URLEscaping
{
public:
    URLEscaping() = delete;

    // The text with every "%XY" sequence replaced by its byte, read as UTF-8.
    // Nothing when a "%" is not followed by two hexadecimal digits or when the
    // bytes are not valid UTF-8.
    static std::optional<QString> removingPercentEncoding(const QString& text);
    // Every character outside the URL-query set (letters, digits and
    // "-._~!$&'()*+,;=:@/?") becomes the percent sequences of its UTF-8 bytes,
    // in upper-case hexadecimal.
    static QString addingPercentEncodingForURLQuery(const QString& text);
    // The text as an address when the strict parser accepts it; nothing for an
    // empty or malformed text.
    static std::optional<QUrl> url(const QString& text);
    // Decode, encode again with the URL-query set, parse. Nothing when decoding
    // fails or the result is no address.
    static std::optional<QUrl> reencodedURL(const QString& text);
};

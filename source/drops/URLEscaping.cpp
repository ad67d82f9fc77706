/*
 * Brings web addresses into one escaped form and parses them strictly. Decoding and encoding both
 * work on UTF-8 bytes, not on characters, and reencodedURL chains them before the parse. A failure
 * at any step there ends in an empty optional.
 */
#include "drops/URLEscaping.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isURLQueryAllowed(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr char others[] = "-._~!$&'()*+,;=:@/?";
    for (const char allowed : others) {
        // The array ends with its terminating zero, which the loop also visits; without this test
        // a zero byte would pass unescaped.
        if (allowed != '\0' && allowed == c)
            return true;
    }
    return false;
}
} // namespace

std::optional<QString> URLEscaping::removingPercentEncoding(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Two more bytes must follow: "%41" has size 3 and passes, "%4" has size 2 and fails.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexValue(char16_t(uchar(utf8.at(i + 1))));
        const int low = hexValue(char16_t(uchar(utf8.at(i + 2))));
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%C3" the digits 12 and 3 give 12 * 16 + 3 = 195, the first of the two bytes of "é".
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString does the decoding, so hasError means something only after it.
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString URLEscaping::addingPercentEncodingForURLQuery(const QString& text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString encoded;
    encoded.reserve(utf8.size());
    for (const char c : utf8) {
        if (isURLQueryAllowed(c)) {
            encoded.append(QLatin1Char(c));
        } else {
            // Unsigned, because a negative char such as byte 0xC3 would shift to a negative index
            // into digits.
            const uchar byte = uchar(c);
            encoded.append(u'%');
            encoded.append(QLatin1Char(digits[byte >> 4]));
            encoded.append(QLatin1Char(digits[byte & 0xF]));
        }
    }
    return encoded;
}

std::optional<QUrl> URLEscaping::url(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<QUrl> URLEscaping::reencodedURL(const QString& text)
{
    const auto decoded = removingPercentEncoding(text);
    if (!decoded)
        return std::nullopt;
    return url(addingPercentEncodingForURLQuery(*decoded));
}

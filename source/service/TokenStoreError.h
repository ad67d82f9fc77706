#pragma once

#include "foundation/AnalyticsReporter.h"

#include <QString>

// Why the token store could not do what it was asked. The message never carries
// a token.
class TokenStoreError
{
public:
    enum class Code
    {
        FileLocation = 1,   // the token folder could not be made
        FileAccess = 2,     // the token file or key file could not be read, written or removed
        TooShort = 3,       // fewer bytes than a nonce and a tag
        Authentication = 4, // sealed under another key, or altered
        Decoding = 5,       // the opened record is not the expected JSON
        Encoding = 6,
        Secret = 7,      // no secret to seal with, and none could be kept
        Crypto = 8,      // the crypto library failed
        Timeout = 9,     // the store's queue did not answer in time
        LegacyData = 10, // the older keychain item holds no readable JSON
    };

    TokenStoreError() = default;
    TokenStoreError(Code code, QString message);

    static QString domain();

    Code code() const { return m_code; }
    QString message() const { return m_message; }
    // The text written after "... failed: " in the log.
    QString description() const;
    AnalyticsReporter::ErrorReport report() const;

private:
    Code m_code = Code::Crypto;
    QString m_message;
};

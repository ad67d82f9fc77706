#pragma once

#include "service/TokenStoreError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The record kept in the token file: a JSON object with "accessToken" and
// "refreshToken", each left out when there is no such token.
struct SecureTokens
{
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;

    bool isEmpty() const { return !accessToken && !refreshToken; }

    QByteArray toJson() const;
    // Nothing, with the error set, when the bytes are not such an object. A key
    // whose value is not text counts as undecodable.
    static std::optional<SecureTokens> fromJson(const QByteArray& json, TokenStoreError& error);
};

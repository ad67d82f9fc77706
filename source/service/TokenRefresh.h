#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The answer of both token refresh requests. Inside "attributes", "token" is the
// new refresh token; at the top level, "token" is a new access token.
struct TokenRefresh
{
    struct Meta
    {
        float version = 0;
    };
    struct Tokens
    {
        QString accessToken; // "access_token"
        QString token;       // "token": the new refresh token
    };
    struct RefreshToken
    {
        Tokens attributes;
    };
    struct APIData
    {
        RefreshToken refreshToken; // "refresh_token"
    };

    std::optional<Meta> meta;
    APIData data;
    std::optional<QString> token;

    // The whole answer, or nothing (with the reason) when any required member is
    // missing, null or of the wrong type.
    static std::optional<TokenRefresh> decode(const QByteArray& body, QString* problem = nullptr);
};

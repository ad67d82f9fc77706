#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// An address of the service's own pages that signs the user in through the
// account token ("token=<token>" added to its query). Made only for the
// service's host over https, or for loopback; nothing when the address or
// the token is missing or the address may not carry the token. Logs name the
// host, never the token.
class ServiceTokenLink
{
public:
    static std::optional<QUrl> make(const QString& address, const QString& token);
};

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Generic-password items of the user's keychain (Keychain::shared()), addressed by
// service and account, with the application's logging and failure reports. Holds
// no state; any thread. The calls wait for the keychain (at most its time limit).
class STKivraKeychain
{
public:
    static STKivraKeychain& standard();

    // The item's data as UTF-8 text; nothing when there is no item, the keychain
    // fails, or the data is not valid UTF-8.
    std::optional<QString> read(const QString& service, const QString& account) const;
    // True when the item was removed or did not exist. ("delete" is a C++ keyword,
    // so this keeps the older name.)
    bool deleteWithService(const QString& service, const QString& account) const;
    // Adds the item or replaces the data of the one already there.
    bool save(const QByteArray& data, const QString& service, const QString& account) const;
};

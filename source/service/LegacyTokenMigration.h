#pragma once

#include <QString>

// Moves the tokens of the older keychain item into the token file, once: when the
// file holds no tokens yet and the item of "Kivra v5.1" plus the environment name
// exists for the account, its tokens are saved for the user id, and then that
// item and the one of "Kivra v5" plus the environment name are removed. A failed
// step leaves file and items as they were. SecureTokenManager runs it on its queue.
class LegacyTokenMigration
{
public:
    static void run(const QString& email, const QString& userId);
};

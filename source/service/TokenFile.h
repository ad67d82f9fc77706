#pragma once

#include "service/SecureTokens.h"
#include "service/TokenFileSecret.h"
#include "service/TokenStoreError.h"

#include <QString>

#include <optional>

// The encrypted token file of the current server environment:
// <data home>/<bundle identifier>/session<environment name>.json.enc, in a folder
// of mode 0700, holding the sealed JSON record (file mode 0600). These calls do
// no locking and no logging; SecureTokenManager orders them.
class TokenFile
{
public:
    // The file-name pattern; "%@" takes the environment name.
    static QString fileNamePattern();
    // The bundle identifier, or "app" when the build has none.
    static QString folderName();

    // Makes the folder (with its parents) and answers the file's path.
    static std::optional<QString> path(TokenStoreError& error);

    // The stored tokens; empty tokens when there is no file.
    static std::optional<SecureTokens> load(const QString& userId, TokenStoreError& error);
    // `placement`, when given, says where the file's key is kept.
    static bool save(const SecureTokens& tokens, const QString& userId, TokenStoreError& error,
                     TokenFileSecret::Placement* placement = nullptr);
    // Removes the file when there is one.
    static bool remove(TokenStoreError& error);
};

/*
 * Decides which answers may be cached on disk and prepares the cache folder. mayStoreAnswerTo
 * judges the request alone. prepareFolder creates the folder, restricts it, compares the recorded
 * rule version and, if that differs, empties the folder. The new version is recorded last, so an
 * interrupted clean-up is repeated on the next call.
 */
#include "service/WebCacheRule.h"

#include "platform/Log.h"
#include "service/SecretRedactor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace {
const QString MarkerName = QStringLiteral(".cache-rule");

bool carriesCredentials(const HttpRequest& request)
{
    static const QByteArray credentialHeaders[] = {"Authorization", "Proxy-Authorization", "Cookie"};
    for (const QByteArray& name : credentialHeaders)
        if (request.hasHeader(name))
            return true;
    if (!request.url.userInfo().isEmpty())
        return true;
    const QUrlQuery query(request.url);
    // Names are percent-decoded before the comparison, so an escaped letter does not hide a match.
    // Only names are compared, not values.
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        if (SecretRedactor::secretKeys().contains(item.first, Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

bool WebCacheRule::mayStoreAnswerTo(const HttpRequest& request)
{
    return request.effectiveMethod() == QLatin1String("GET") && request.body.isEmpty() &&
           !carriesCredentials(request);
}

bool WebCacheRule::prepareFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The permissions are read back because some file systems accept the call without applying it.
    if (!QFile::setPermissions(folder, ownerOnly) || (QFileInfo(folder).permissions() & others)) {
        Log::error(
            QStringLiteral("[web cache] %1 cannot be made private; no answers are cached").arg(folder));
        return false;
    }
    const QString marker = QDir(folder).filePath(MarkerName);
    QFile recorded(marker);
    const QByteArray version = QByteArray::number(Version);
    // The trim drops the newline written after the number, so "2\n" matches version 2. A missing
    // marker or any other number, even a higher one, leads to emptying.
    if (recorded.open(QIODevice::ReadOnly) && recorded.read(16).trimmed() == version)
        return true;
    // The marker is itself a hidden entry of the folder and is removed by the loop below, so it is
    // closed first.
    recorded.close();
    // Answers an older rule kept: the account's among them held its token.
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a link; recursing into it would delete files outside
        // the cache.
        const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                              : QFile::remove(entry.filePath());
        removed += gone ? 1 : 0;
        if (!gone) {
            Log::error(QStringLiteral("[web cache] could not remove %1; no answers are cached")
                           .arg(entry.filePath()));
            // Stops before the marker is written, so the next call tries to empty the folder
            // again.
            return false;
        }
    }
    QFile write(marker);
    if (!write.open(QIODevice::WriteOnly | QIODevice::Truncate) || write.write(version + '\n') < 0)
        return false;
    Log::info(QStringLiteral("[web cache] emptied for the current rule (%1 entries removed)").arg(removed));
    return true;
}

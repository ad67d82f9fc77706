/*
 * Stores one page of drops per user as a JSON file and reads it back as list records. write
 * derives the path, strips passwords, then fills a temporary file that takes the old one's place
 * on commit. read derives the same path, decodes the file and converts the drops. The object's one
 * member is the folder, which the shown methods leave unchanged after construction.
 */
#include "service/FirstPageDropsCache.h"

#include "drops/Drop.h"
#include "foundation/JSONDecoding.h"
#include "foundation/VeskPath.h"
#include "platform/Log.h"
#include "service/DropConversion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
const QString kPasswordKey = QStringLiteral("password");

// Rebuilds the value recursively: arrays and objects are copied member by member, and other values
// come back as they are.
QJsonValue strippedOfPasswords(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(strippedOfPasswords(element));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it) {
            // Matches the exact, case-sensitive name and drops the whole member, including
            // anything nested under it.
            if (it.key() != kPasswordKey)
                object.insert(it.key(), strippedOfPasswords(it.value()));
        }
        return object;
    }
    return value;
}

void logNotWritten(const QString& userId, const QString& why)
{
    Log::error(QStringLiteral("[cache] first page of drops of user %1 not written: %2").arg(userId, why));
}
} // namespace

FirstPageDropsCache::FirstPageDropsCache() : m_folder(VeskPath::applicationSupportDirectory()) {}

FirstPageDropsCache::FirstPageDropsCache(QString folder) : m_folder(std::move(folder)) {}

std::optional<QString> FirstPageDropsCache::pathForUser(const QString& userId) const
{
    // The id becomes part of a file name, so anything that could lead out of the folder is
    // refused: "42" gives "42.json", while "../42" gives no path.
    if (userId.isEmpty() || userId == QLatin1String(".") || userId == QLatin1String("..") ||
        userId.contains(QLatin1Char('/')) || userId.contains(QLatin1Char('\\')) || userId.contains(QChar(0)))
        return std::nullopt;
    return QDir(m_folder).filePath(userId + QStringLiteral(".json"));
}

std::optional<QByteArray> FirstPageDropsCache::withoutPasswords(const QByteArray& page)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(page, &error);
    // An object or a damaged text ends here, so the stripping below starts from an array and
    // toArray gets one back.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return QJsonDocument(strippedOfPasswords(document.array()).toArray()).toJson(QJsonDocument::Compact);
}

bool FirstPageDropsCache::write(const QString& userId, const QByteArray& page) const
{
    const auto path = pathForUser(userId);
    if (!path) {
        logNotWritten(userId, QStringLiteral("the user id is no file name"));
        return false;
    }
    const auto stored = withoutPasswords(page);
    if (!stored) {
        logNotWritten(userId, QStringLiteral("the page is no JSON list"));
        return false;
    }
    // The page goes to a temporary file that replaces the old one only once it
    // is complete; without a commit the temporary file is removed.
    QSaveFile file(*path);
    // Opens a temporary file beside the target; the earlier page stays in place until commit.
    if (!file.open(QIODevice::WriteOnly)) {
        logNotWritten(userId, file.errorString());
        return false;
    }
    // Set before the first byte is written, so the page's content is not put into a file that
    // others may still read.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        logNotWritten(userId, file.errorString());
        file.cancelWriting();
        return false;
    }
    // The buffer is flushed here, not left to the commit: a write that stops
    // short there would go unnoticed and a cut-off page would replace the old one.
    if (file.write(*stored) != stored->size() || !file.flush()) {
        // The error text is logged before cancelWriting, which sets an error of its own.
        logNotWritten(userId, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        logNotWritten(userId, file.errorString());
        return false;
    }
    return true;
}

QList<VSKDropRef> FirstPageDropsCache::read(const QString& userId) const
{
    const auto path = pathForUser(userId);
    if (!path)
        return {};
    QFile file(*path);
    // A user without a stored page is an ordinary case, so it returns an empty list without a
    // warning.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        Log::warning(QStringLiteral("[cache] first page of drops of user %1 ignored: %2")
                         .arg(userId, file.errorString()));
        return {};
    }
    JSONDecoding state;
    const auto drops = Drop::listFromJSON(file.readAll(), state);
    if (!drops) {
        Log::warning(QStringLiteral("[cache] first page of drops of user %1 ignored: %2")
                         .arg(userId, state.description()));
        return {};
    }
    // Uses the default limit of -1, so the stored page is converted without a cap on the number of
    // records.
    return DropConversion::vskDrops(*drops);
}

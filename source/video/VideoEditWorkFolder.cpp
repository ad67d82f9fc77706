/*
 * Gives each editor a folder of its own on disk and ties it to a C++ object's lifetime. The uuid
 * is filtered into a key, a random tail is added, and mkdir itself decides whether the name is
 * free; the destructor then removes the folder with its contents. Failing to create is logged and
 * gives null, failing to remove is only logged.
 */
#include "video/VideoEditWorkFolder.h"

#include "foundation/VeskPath.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace {
// Dropping "/" and "." keeps the text from naming another folder: "a/../b" becomes "ab". A uuid
// with nothing usable in it becomes "drop".
QString keyOf(const QString& uuid)
{
    QString key;
    for (const QChar c : uuid)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_'))
            key += c;
    return key.left(64).isEmpty() ? QStringLiteral("drop") : key.left(64);
}
} // namespace

QString VideoEditWorkFolder::root()
{
    // The temporary folder always ends in "/".
    return VeskPath::temporaryDirectory() + QStringLiteral("videoedits");
}

std::shared_ptr<VideoEditWorkFolder> VideoEditWorkFolder::create(const QString& dropUuid)
{
    const QString base = root();
    if (!QDir().mkpath(base)) {
        Log::error(QStringLiteral("[videoedit] cannot make %1").arg(base));
        return nullptr;
    }
    ::chmod(QFile::encodeName(base).constData(), 0700);
    // Each attempt draws a new tail, so a name already taken costs one round; eight failures of
    // any kind give null.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString tail = QString::number(QRandomGenerator::global()->generate64(), 36);
        const QString path = QDir(base).filePath(keyOf(dropUuid) + QLatin1Char('-') + tail);
        // mkdir fails on anything already there: a folder is never shared.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
            return std::shared_ptr<VideoEditWorkFolder>(new VideoEditWorkFolder(path));
    }
    Log::error(QStringLiteral("[videoedit] cannot make a folder in %1").arg(base));
    return nullptr;
}

VideoEditWorkFolder::VideoEditWorkFolder(QString path) : m_path(std::move(path)) {}

VideoEditWorkFolder::~VideoEditWorkFolder()
{
    if (!QDir(m_path).removeRecursively())
        Log::warning(QStringLiteral("[videoedit] could not remove %1").arg(m_path));
}

// Compares the parent path as text, so a file in a subfolder does not count.
bool VideoEditWorkFolder::holds(const QString& file) const
{
    return !file.isEmpty() && QFileInfo(file).absolutePath() == m_path;
}

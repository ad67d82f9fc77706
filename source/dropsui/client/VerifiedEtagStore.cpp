/*
 * Stores a small value for a file, in an extended attribute or else in a side file. Unless the
 * test switch is set, read() and write() try the attribute first and turn to the side file only
 * when the system reports attributes as unsupported; other errors end as no value or false. Both
 * ways to the side file take its name from sideFile(), so reader and writer agree on it.
 */
#include "dropsui/client/VerifiedEtagStore.h"

#include "foundation/VeskPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <vector>

#include <sys/xattr.h>

namespace {
std::atomic_bool forcedUnsupported{false};

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

QString sideFile(const QString& path)
{
    // Resolves symbolic links, so different spellings of one path share a side file. A file that
    // does not exist gives an empty path, and nothing is read or stored.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    const QByteArray key = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return VerifiedEtagStore::sideFolder() + u'/' + QString::fromLatin1(key);
}

std::optional<QByteArray> readSide(const QString& path, int largest)
{
    const QString side = sideFile(path);
    QFile file(side);
    if (side.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The extra byte tells a value that fits from one that is too long: with a limit of 100, a
    // 300-byte file yields 101 bytes and is refused, not cut.
    const QByteArray value = file.read(qint64(largest) + 1);
    if (value.isEmpty() || value.size() > largest)
        return std::nullopt;
    return value;
}

bool writeSide(const QString& path, const QByteArray& value)
{
    const QString side = sideFile(path);
    if (side.isEmpty() || !QDir().mkpath(VerifiedEtagStore::sideFolder()))
        return false;
    QSaveFile file(side);
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size() && file.commit();
}
} // namespace

std::optional<QByteArray> VerifiedEtagStore::read(const QString& path, int largest)
{
    // Given a size of 0, getxattr() would return the attribute's length without filling the
    // buffer.
    if (largest < 1)
        return std::nullopt;
    if (forcedUnsupported)
        return readSide(path, largest);
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> buffer(static_cast<size_t>(largest));
    // A longer attribute does not fit the buffer and fails with ERANGE, which ends as no value.
    const ssize_t size = ::getxattr(name.constData(), AttributeName, buffer.data(), buffer.size());
    if (size < 0)
        return unsupported(errno) ? readSide(path, largest) : std::nullopt;
    if (size == 0)
        return std::nullopt;
    return QByteArray(buffer.data(), qsizetype(size));
}

bool VerifiedEtagStore::write(const QString& path, const QByteArray& value)
{
    if (forcedUnsupported)
        return writeSide(path, value);
    const QByteArray name = QFile::encodeName(path);
    if (::setxattr(name.constData(), AttributeName, value.constData(), size_t(value.size()), 0) == 0)
        return true;
    return unsupported(errno) && writeSide(path, value);
}

QString VerifiedEtagStore::sideFolder()
{
    return VeskPath::pathForCacheDirectory(QStringLiteral("verifiedEtags"));
}

void VerifiedEtagStore::pruneSideFiles(const QDateTime& before)
{
    QDirIterator entries(sideFolder(), QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.lastModified() < before)
            QFile::remove(entry.filePath());
    }
}

void VerifiedEtagStore::setExtendedAttributesUnsupportedForTesting(bool unsupported)
{
    forcedUnsupported = unsupported;
}

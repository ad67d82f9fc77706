/*
 * Looks up the user's base folders in the environment at each call, keeping no state in between.
 * The config, data, cache and state folders follow one rule: an absolute variable wins, else a
 * folder under home() is used. The runtime folder must also be a real directory owned by this
 * user; otherwise a per-user folder in the temporary directory, created on demand, takes its
 * place.
 */
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString fromEnv(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return fallback;
}

bool isPrivateFolderOfOurs(const QString& path)
{
    struct stat st
    {
    };
    // lstat() does not follow links, so a symbolic link fails the directory test below even when
    // it points to a folder of ours.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}
} // namespace

QString StandardFolders::home()
{
    const QString value = qEnvironmentVariable("HOME");
    return value.isEmpty() ? QDir::homePath() : QDir::cleanPath(value);
}

QString StandardFolders::configHome()
{
    return fromEnv("XDG_CONFIG_HOME", home() + QStringLiteral("/.config"));
}

QString StandardFolders::dataHome()
{
    return fromEnv("XDG_DATA_HOME", home() + QStringLiteral("/.local/share"));
}

QString StandardFolders::cacheHome()
{
    return fromEnv("XDG_CACHE_HOME", home() + QStringLiteral("/.cache"));
}

QString StandardFolders::stateHome()
{
    return fromEnv("XDG_STATE_HOME", home() + QStringLiteral("/.local/state"));
}

QString StandardFolders::runtimeDir()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value) && isPrivateFolderOfOurs(value))
        return QDir::cleanPath(value);
    return privateTempDir();
}

QString StandardFolders::privateTempDir()
{
    const QString path = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/kivra-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(path);
    // A folder that exists already is let through here; the ownership check below decides whether
    // it may be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isPrivateFolderOfOurs(path))
        return {};
    // mkdir() leaves an existing folder's mode alone, so the mode is set here for that case.
    if (::chmod(native.constData(), 0700) != 0)
        return {};
    return path;
}

bool StandardFolders::makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

/*
 * Decides whether a path lies in a folder by making both canonical and comparing the texts. The
 * inside checks differ in whether a link at the end is followed and whether the folder itself
 * counts, then share one comparison helper. A path that cannot be made canonical becomes an empty
 * string, which the checks answer with false.
 */
#include "drops/ConfinedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
bool within(const QString& path, const QString& folder, bool allowEqual)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (path == folder)
        return allowEqual;
    // The root folder already ends in a slash; adding another would give a prefix that no
    // canonical path starts with.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}
} // namespace

QString ConfinedPath::canonical(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return {};
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);

    // The deepest part that exists (a link counts even when it leads nowhere).
    qsizetype existing = parts.size();
    QString resolved;
    // Tries the longest prefix first and drops one part at a time down to the root. For
    // /data/x/new/f with only /data/x present it stops at existing = 2, and "new" and "f" are
    // appended below.
    for (; existing >= 0; --existing) {
        const QString prefix = u'/' + parts.mid(0, existing).join(u'/');
        const QFileInfo info(prefix);
        if (info.isSymLink() && !info.exists())
            return {};
        if (info.exists()) {
            resolved = info.canonicalFilePath();
            break;
        }
    }
    if (resolved.isEmpty())
        return {};
    for (qsizetype i = existing; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // The missing rest is joined as plain text, so a ".." here would stay in the result and
        // mislead the prefix comparison.
        if (part == QStringLiteral(".") || part == QStringLiteral(".."))
            return {};
        resolved += (resolved.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
    }
    return resolved;
}

QString ConfinedPath::canonicalEntry(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (path.endsWith(u'/') || name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    const QString folder = canonical(info.path());
    if (folder.isEmpty())
        return {};
    return (folder.endsWith(u'/') ? folder : folder + u'/') + name;
}

bool ConfinedPath::isEntryInside(const QString& path, const QString& folder)
{
    return within(canonicalEntry(path), canonical(folder), false);
}

bool ConfinedPath::isInside(const QString& path, const QString& folder)
{
    return within(canonical(path), canonical(folder), false);
}

bool ConfinedPath::isInsideOrEqual(const QString& path, const QString& folder)
{
    return within(canonical(path), canonical(folder), true);
}

bool ConfinedPath::isSame(const QString& path, const QString& other)
{
    // Two paths that both fail give equal empty strings, which must not count as the same place.
    const QString first = canonical(path);
    return !first.isEmpty() && first == canonical(other);
}

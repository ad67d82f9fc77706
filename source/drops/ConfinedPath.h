#pragma once

#include <QString>

// Checks that a path lies inside the folder it belongs to, on canonical paths:
// links and "." or ".." are resolved before two paths are compared, and paths
// are compared by whole components ("/cache/a" is not inside "/cache/ab").
// Parts of a path that do not exist yet are allowed, but may not be "." or
// "..", and a link that leads nowhere is refused.
class ConfinedPath
{
public:
    ConfinedPath() = delete;

    // The absolute path with links resolved as far as the path exists; the
    // missing rest appended. Empty when it cannot be made canonical.
    static QString canonical(const QString& path);
    // The canonical path of the entry itself: its folder made canonical, its
    // own name kept (a link there is not followed). This is what deleting,
    // moving or replacing the entry acts on. Empty for a name of "", "." or "..".
    static QString canonicalEntry(const QString& path);

    // The entry lies strictly inside the folder (deleting, moving or replacing
    // it stays inside).
    static bool isEntryInside(const QString& path, const QString& folder);
    // The path, with every link followed, lies strictly inside the folder
    // (writing into it stays inside).
    static bool isInside(const QString& path, const QString& folder);
    // The same, allowing the folder itself.
    static bool isInsideOrEqual(const QString& path, const QString& folder);
    // Both paths name the same place once made canonical.
    static bool isSame(const QString& path, const QString& other);
};

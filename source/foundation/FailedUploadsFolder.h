#pragma once

#include <QString>

#include <functional>

// The failed-uploads folder as the drops lists see it, for code that sits
// below the upload pipeline: its path, and the removal of the entry of a drop
// deleted from the lists. The upload pipeline owns the folder and may install
// its own removal; without one the entry folder named by the uuid is removed.
class FailedUploadsFolder
{
public:
    FailedUploadsFolder() = delete;

    // "Kivra Failed Uploads" in the application-support folder, made when
    // missing (owner only); the application-support folder itself when it
    // cannot be made (logged).
    static QString path();

    // Removes what the failed-uploads folder holds for a deleted drop.
    using RemoveEntry = std::function<void(const QString& uuid, const QString& name)>;
    static void removeEntry(const QString& uuid, const QString& name);
    // Replaces the removal; an empty function brings back the default.
    static void installRemoveEntry(RemoveEntry removeEntry);
};

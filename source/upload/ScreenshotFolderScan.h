#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// The file-system work of the screenshot-folder offer, free of any state so it
// can run on a worker thread: listing a folder, and looking for the newest
// screenshot that appeared since listening began.
class ScreenshotFolderScan
{
public:
    struct Listing
    {
        bool opened = false;
        QSet<QString> names;
        // Inode numbers of the entries; used where the file system keeps no
        // birth time, so that an old file cannot pass for a new one.
        QSet<quint64> inodes;
        bool hasBirthTimes = true;
    };

    struct Result
    {
        // The newest screenshot (the first listed among equals); empty for none.
        QString candidate;
        QDateTime candidateDate;
        // New files found without the screenshot mark, not seen before: they
        // are worth one more look.
        QStringList unmarkedNames;
    };

    // The folder's entries (names in the order listed); opened is false when
    // the folder cannot be read.
    static Listing list(const QString& folder);

    // Walks the folder: skips dot names, names present at the start, entries
    // that are no regular files or were made before `start` (or, without birth
    // times, whose inode was present at the start). Among the rest, keeps the
    // screenshot made last; an unmarked file not in `alreadyChecked` is noted.
    static Result findNewScreenshot(const QString& folder, const Listing& atStart, const QDateTime& start,
                                    const QSet<QString>& alreadyChecked);

    // True as soon as one entry of the folder is a screenshot.
    static bool containsScreenshot(const QString& folder);
};

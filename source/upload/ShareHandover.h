#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The copies that kivrashare hands over: each share lies in a folder of its own
// directly inside a named pasteboard's hand-over folder. Kivra removes a
// share's folder once the upload made from it has ended, and at start the
// folders left from earlier runs.
class ShareHandover
{
public:
    // The entries directly inside the hand-over folder that hold the files;
    // an address outside it gives none.
    static QStringList entriesFor(const QString& handoverFolder, const QList<QUrl>& urls);
    // Removes the entries (a folder with everything in it; links are removed,
    // not followed).
    static void remove(const QStringList& entries);
    // Removes the entries of the hand-over folder last changed before the
    // limit; answers how many went.
    static int removeOlderThan(const QString& handoverFolder, const QDateTime& limit);
};

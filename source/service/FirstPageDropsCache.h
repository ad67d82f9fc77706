#pragma once

#include "drops/VSKDrop.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The first page of each user's drops, kept in a file so the drops list can
// show something before the service answers: "<user id>.json" in the
// application-support folder, holding the page as a JSON array of drops in the
// form the items API sends them.
//
// A write replaces the file whole (a temporary file renamed over it), so a
// reader never sees half a page and a failed write leaves the earlier page as
// it was. The file is readable by its owner only and holds no "password"
// value: those are removed, at any depth, before writing. A file that cannot
// be read or decoded reads as no drops and is logged. Nothing here throws or
// crashes on damaged input. Safe on any thread; each call works on the
// calling thread.
class FirstPageDropsCache
{
public:
    // The cache in the application-support folder (VeskPath).
    FirstPageDropsCache();
    // The cache in another folder (tests); the folder is not created here.
    explicit FirstPageDropsCache(QString folder);

    // The file of a user, or none when the id is no plain file name (empty,
    // "." or "..", or holding a path separator or NUL).
    std::optional<QString> pathForUser(const QString& userId) const;

    // Stores a page. Answers false, and logs why, when the id is unusable, the
    // bytes are no JSON array, or the file cannot be written.
    bool write(const QString& userId, const QByteArray& page) const;
    // The drops of a user's page in order; an empty list when there is no
    // file or it does not decode.
    QList<VSKDropRef> read(const QString& userId) const;

    // The page without any "password" member, as compact JSON; none when the
    // bytes are no JSON array.
    static std::optional<QByteArray> withoutPasswords(const QByteArray& page);

private:
    QString m_folder;
};

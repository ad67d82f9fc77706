#pragma once

#include <QString>

// Streamed copies for the hand-over: a regular file, or a folder with
// everything in it (links are copied as links, other special files are left
// out). Nothing is read into memory whole; the kernel copies between the files
// where it can.
class ShareCopier
{
public:
    // Copies the file or folder at source (a link given here is followed) to
    // destination, which must not exist yet. On failure nothing is left at the
    // destination and errorString() says why.
    bool copy(const QString& source, const QString& destination);
    QString errorString() const { return m_error; }

private:
    bool copyFile(const QByteArray& source, const QByteArray& destination, unsigned mode);
    bool copyFolder(const QByteArray& source, const QByteArray& destination);
    bool copyLink(const QByteArray& source, const QByteArray& destination);
    bool fail(const QString& what, const QByteArray& path, int error);

    QString m_error;
};

#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

// What the screenshot-folder code needs to know of one directory entry, read
// without following a symbolic link: whether it is a regular file, its file
// number (device and inode) and its dates. The creation date is the birth time
// where the file system keeps one; elsewhere the change time stands in (and
// the callers then treat a file number seen at their start as never new).
class ScreenshotFileStatus
{
public:
    struct FileNumber
    {
        quint64 device = 0;
        quint64 inode = 0;
        friend bool operator==(const FileNumber&, const FileNumber&) = default;
        friend size_t qHash(const FileNumber& number, size_t seed = 0)
        {
            return qHashMulti(seed, number.device, number.inode);
        }
    };

    // The entry at the path; exists() is false when it cannot be read.
    static ScreenshotFileStatus read(const QString& path);
    // Whether the file system holding the path records birth times.
    static bool hasBirthTimes(const QString& path);
    // The clock file times are taken from (the kernel's coarse wall clock), so
    // a file made after this moment never carries an earlier time.
    static QDateTime fileSystemNow();

    bool exists() const { return m_exists; }
    bool isRegularFile() const { return m_regular; }
    FileNumber fileNumber() const { return m_number; }
    bool hasBirthTime() const { return m_birth.has_value(); }
    QDateTime creationDate() const { return m_birth ? *m_birth : m_change; }
    QDateTime modificationDate() const { return m_modification; }

private:
    bool m_exists = false;
    bool m_regular = false;
    FileNumber m_number;
    std::optional<QDateTime> m_birth;
    QDateTime m_change;
    QDateTime m_modification;
};

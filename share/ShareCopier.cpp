#include "ShareCopier.h"

#include "platform/PageAlignedBuffer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Small enough to stay in the processor cache between the read and the write.
constexpr size_t chunkBytes = 128 * 1024;
constexpr size_t rangeBytes = size_t(1) << 30;

// Closes a descriptor on every way out.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

enum class CopyResult
{
    Copied,
    Unsupported,
    Failed
};

// Copies all the rest of `from` to `to` with `kernelCopy`; Unsupported when it
// cannot copy between these two files before it copied anything.
CopyResult copyInKernel(int from, int to, ssize_t (*kernelCopy)(int, int))
{
    bool started = false;
    for (;;) {
        const ssize_t copied = kernelCopy(from, to);
        if (copied > 0) {
            started = true;
            continue;
        }
        if (copied == 0)
            return CopyResult::Copied;
        if (errno == EINTR)
            continue;
        if (!started &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM))
            return CopyResult::Unsupported;
        return CopyResult::Failed;
    }
}

void removeAll(const QByteArray& path)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        QDir(QFile::decodeName(path)).removeRecursively();
    else
        ::unlink(path.constData());
}
} // namespace

bool ShareCopier::fail(const QString& what, const QByteArray& path, int error)
{
    m_error = QStringLiteral("%1 %2: %3")
                  .arg(what, QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

bool ShareCopier::copy(const QString& source, const QString& destination)
{
    m_error.clear();
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    struct stat st
    {
    };
    if (::stat(from.constData(), &st) != 0)
        return fail(QStringLiteral("cannot read"), from, errno);
    bool copied = false;
    if (S_ISDIR(st.st_mode)) {
        copied = copyFolder(from, to);
    } else if (S_ISREG(st.st_mode)) {
        copied = copyFile(from, to, st.st_mode);
    } else {
        m_error = QStringLiteral("%1 is not a file or a folder").arg(source);
    }
    if (!copied)
        removeAll(to);
    return copied;
}

bool ShareCopier::copyFile(const QByteArray& source, const QByteArray& destination, unsigned mode)
{
    Descriptor in{::open(source.constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return fail(QStringLiteral("cannot read"), source, errno);
    // Only the owner's bits are kept, and the owner can always read the copy.
    Descriptor out{
        ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode & 0700) | 0600)};
    if (out.fd < 0)
        return fail(QStringLiteral("cannot create"), destination, errno);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // The kernel copies without passing the bytes through this process: within
    // one file system by copy_file_range, between two (a home folder and the
    // runtime folder's tmpfs) by sendfile, one copy from the page cache instead
    // of a read and a write. Where neither works between these two files, they
    // are read and written in chunks.
    bool inKernel = false;
    for (const auto& kernelCopy :
         {+[](int from, int to) { return ::copy_file_range(from, nullptr, to, nullptr, rangeBytes, 0); },
          +[](int from, int to) { return ::sendfile(to, from, nullptr, rangeBytes); }}) {
        const CopyResult result = copyInKernel(in.fd, out.fd, kernelCopy);
        if (result == CopyResult::Failed)
            return fail(QStringLiteral("cannot copy"), source, errno);
        if (result == CopyResult::Copied) {
            inKernel = true;
            break;
        }
    }
    if (!inKernel) {
        const PageAlignedBuffer buffer(chunkBytes);
        for (;;) {
            const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(QStringLiteral("cannot read"), source, errno);
            if (got == 0)
                break;
            if (!writeAll(out.fd, buffer.data(), got))
                return fail(QStringLiteral("cannot write"), destination, errno);
        }
    }
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0)
        return fail(QStringLiteral("cannot write"), destination, errno);
    return true;
}

bool ShareCopier::copyLink(const QByteArray& source, const QByteArray& destination)
{
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t size = ::readlink(source.constData(), target.data(), PATH_MAX);
    if (size < 0)
        return fail(QStringLiteral("cannot read the link"), source, errno);
    target[size_t(size)] = '\0';
    if (::symlink(target.data(), destination.constData()) != 0)
        return fail(QStringLiteral("cannot create"), destination, errno);
    return true;
}

bool ShareCopier::copyFolder(const QByteArray& source, const QByteArray& destination)
{
    if (::mkdir(destination.constData(), 0700) != 0)
        return fail(QStringLiteral("cannot create"), destination, errno);
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(source.constData()), ::closedir);
    if (!folder)
        return fail(QStringLiteral("cannot read"), source, errno);
    while (const dirent* entry = ::readdir(folder.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray from = source + '/' + name;
        const QByteArray to = destination + '/' + name;
        struct stat st
        {
        };
        if (::lstat(from.constData(), &st) != 0)
            return fail(QStringLiteral("cannot read"), from, errno);
        bool copied = true;
        if (S_ISLNK(st.st_mode))
            copied = copyLink(from, to);
        else if (S_ISDIR(st.st_mode))
            copied = copyFolder(from, to);
        else if (S_ISREG(st.st_mode))
            copied = copyFile(from, to, st.st_mode);
        // Pipes, sockets and devices have no bytes to hand over.
        if (!copied)
            return false;
    }
    return true;
}

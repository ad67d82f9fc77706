/*
 * Computes the MD5-based checksum of a local file in the form of a given ETag and remembers a
 * match, so that an unchanged file need not be read again. fileMD5 first compares the remembered
 * value with the file's current stamp; failing that, computeFileMD5 picks the plain or the
 * multipart form from the ETag. Both forms open a ReadableFile and let feed pass it through one
 * buffer into an MD5Digest. A match is stored only when the stamps taken before and after hashing
 * agree.
 */
#include "dropsui/client/VeskFileMD5.h"

#include "dropsui/client/VerifiedEtagStore.h"
#include "platform/Log.h"
#include "platform/PageAlignedBuffer.h"
#include "service/MultipartPartSizing.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// An open regular file, closed when it goes out of scope.
class ReadableFile
{
public:
    explicit ReadableFile(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        // Non-blocking open, so that a pipe or device named like a file cannot
        // stall the caller; only regular files are read.
        m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        struct stat status
        {
        };
        // The check uses the open descriptor, not the path, so it judges the very file that will
        // be read even if the path is replaced meanwhile. Closing here makes isOpen() false, the
        // one sign of failure the callers get.
        if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            close();
            return;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        m_size = status.st_size;
    }
    ~ReadableFile() { close(); }
    // A copy would close the same descriptor a second time.
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    // Up to `length` bytes at `offset`; -1 on a read error.
    qint64 readAt(char* buffer, qint64 length, qint64 offset) const
    {
        // pread takes its own offset and leaves the file position alone, so parts can be read from
        // a const object. A read interrupted by a signal is repeated; a short count is passed on
        // to feed.
        for (;;) {
            const ssize_t got = ::pread(m_fd, buffer, size_t(length), off_t(offset));
            if (got >= 0 || errno != EINTR)
                return qint64(got);
        }
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    qint64 m_size = 0;
};

struct DigestDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// MD5 fed piece by piece.
class MD5Digest
{
public:
    MD5Digest() : m_context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr); }
    void add(const char* data, qint64 length) { EVP_DigestUpdate(m_context.get(), data, size_t(length)); }
    // Ends the digest: a finished context takes no more data, so each part needs an MD5Digest of
    // its own. The result is the 16 raw bytes, not hex text.
    QByteArray finish()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length));
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> m_context;
};

// Feeds `length` bytes from `offset` (fewer at the end of the file) to the
// digest; answers the bytes read, or -1 on a read error.
qint64 feed(const ReadableFile& file, MD5Digest& digest, const PageAlignedBuffer& buffer, qint64 offset,
            qint64 length)
{
    qint64 done = 0;
    // A negative length means up to the end of the file. Otherwise the last piece is cut to fit:
    // with a buffer of 1048576 bytes and a length of 2621440, the pieces asked for are 1048576,
    // 1048576 and 524288. The loop advances by what was read, so a short read just leads to
    // another one.
    while (length < 0 || done < length) {
        const qint64 want =
            length < 0 ? qint64(buffer.size()) : qMin<qint64>(qint64(buffer.size()), length - done);
        const qint64 got = file.readAt(buffer.data(), want, offset + done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        digest.add(buffer.data(), got);
        done += got;
    }
    return done;
}

const QRegularExpression& checksumPattern()
{
    // At most nine digits keep the part count well inside the range of toLongLong in
    // computeFileMD5. Group 1 is the count and stays empty for the plain form.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}(?:-([0-9]{1,9}))?$"));
    return pattern;
}
} // namespace

std::optional<QString> VeskFileMD5::fileStampForURL(const QUrl& file)
{
    const QByteArray name = QFile::encodeName(file.toLocalFile());
    struct stat status
    {
    };
    if (name.isEmpty() || ::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // 1234 bytes changed 5 ns after second 1700000000 give "1234|1700000000.000000005|". The
    // closing bar keeps the ETag appended by the callers apart from the time.
    return QString::asprintf("%lld|%ld.%09ld|", static_cast<long long>(status.st_size),
                             static_cast<long>(status.st_mtim.tv_sec),
                             static_cast<long>(status.st_mtim.tv_nsec));
}

bool VeskFileMD5::hasVerifiedEtag(const QString& etag, const QUrl& file)
{
    if (etag.isEmpty())
        return false;
    const auto stamp = fileStampForURL(file);
    if (!stamp)
        return false;
    const auto value = VerifiedEtagStore::read(file.toLocalFile(), LargestRememberedValue);
    return value && QString::fromUtf8(*value) == *stamp + etag;
}

void VeskFileMD5::rememberVerifiedEtag(const QString& etag, const QUrl& file)
{
    if (etag.isEmpty())
        return;
    if (const auto stamp = fileStampForURL(file))
        VerifiedEtagStore::write(file.toLocalFile(), (*stamp + etag).toUtf8());
}

QString VeskFileMD5::digestToHexString(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

std::optional<QString> VeskFileMD5::singleFileMD5(const QUrl& file)
{
    const ReadableFile input(file.toLocalFile());
    if (!input.isOpen())
        return std::nullopt;
    const PageAlignedBuffer buffer(static_cast<size_t>(ReadSize));
    MD5Digest digest;
    if (feed(input, digest, buffer, 0, -1) < 0)
        return std::nullopt;
    return digestToHexString(digest.finish());
}

std::optional<QString> VeskFileMD5::computeFileMD5(const QUrl& file, const QString& etag)
{
    const QRegularExpressionMatch match = checksumPattern().match(etag);
    if (!match.hasMatch()) {
        Log::info(
            QStringLiteral("[Cache] unusable checksum \"%1\", %2 not read").arg(etag, file.toLocalFile()));
        return std::nullopt;
    }
    // The pattern admits a hyphen only before a part count, so its presence alone tells the two
    // forms apart.
    if (!etag.contains(u'-'))
        return singleFileMD5(file);

    const ReadableFile input(file.toLocalFile());
    if (!input.isOpen())
        return std::nullopt;
    const qint64 size = input.size();
    const qint64 partSize = MultipartPartSizing::partSize(size);
    const qint64 parts = MultipartPartSizing::partCount(size);
    if (match.captured(1).toLongLong() != parts) {
        Log::info(
            QStringLiteral("[Cache] checksum \"%1\" names %2 parts, a file of %3 bytes has %4; %5 not read")
                .arg(etag, match.captured(1))
                .arg(size)
                .arg(parts)
                .arg(file.toLocalFile()));
        return std::nullopt;
    }

    const PageAlignedBuffer buffer(static_cast<size_t>(ReadSize));
    QByteArray digests;
    for (qint64 part = 0; part < parts; ++part) {
        // With a size of 25 and a part size of 10, the parts start at 0, 10 and 20 and are 10, 10
        // and 5 long. The length must not fall below zero, which feed would take as "to the end".
        const qint64 offset = part * partSize;
        MD5Digest digest;
        const qint64 read = feed(input, digest, buffer, offset, qMin(partSize, size - offset));
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        // The raw digests are joined, not their hex text: three parts give 48 bytes for the final
        // MD5.
        digests += digest.finish();
    }
    MD5Digest whole;
    whole.add(digests.constData(), digests.size());
    return QStringLiteral("%1-%2").arg(digestToHexString(whole.finish())).arg(parts);
}

std::optional<QString> VeskFileMD5::fileMD5(const QUrl& file, const QString& etag)
{
    if (hasVerifiedEtag(etag, file))
        return etag;
    // Remembered only for the state that was read: a file changed while it was
    // hashed is checked again next time.
    const auto before = fileStampForURL(file);
    const auto checksum = computeFileMD5(file, etag);
    // `before` is tested on its own because two empty stamps would compare equal.
    if (checksum && *checksum == etag && before && fileStampForURL(file) == before)
        rememberVerifiedEtag(etag, file);
    return checksum;
}

bool VeskFileMD5::isChecksumForm(const QString& etag)
{
    return checksumPattern().match(etag).hasMatch();
}

/*
 * Lists a folder, keeps the entries named by a number with the format's extension, and returns
 * their addresses in numeric order, so that 10.png follows 9.png. listNames() supplies the names,
 * frameNumber() reads each number, and a stable sort orders them.
 */
#include "foundation/SortedContents.h"

#include "foundation/URLs.h"
#include "platform/Log.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <utility>

namespace {

// The names in the folder, "." and ".." left out, in name order; the system's
// description of the failure when it cannot be listed.
std::optional<QStringList> listNames(const QString& path, QString* failure)
{
    DIR* const directory = opendir(QFile::encodeName(path).constData());
    if (!directory) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    QStringList names;
    // readdir() returns null both at the end and on an error, and only errno tells the two apart,
    // so it is cleared before each call.
    errno = 0;
    while (const dirent* entry = readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QStringLiteral(".") && name != QStringLiteral(".."))
            names.append(name);
        errno = 0;
    }
    // Saved at once, because closedir() may change errno.
    const int readError = errno;
    closedir(directory);
    if (readError != 0) {
        *failure = QString::fromLocal8Bit(std::strerror(readError));
        return std::nullopt;
    }
    names.sort();
    return names;
}

} // namespace

std::optional<qint64> SortedContents::frameNumber(QStringView text)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        ++index;
    }
    if (index == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches the minimum.
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t character = text[index].unicode();
        if (character < u'0' || character > u'9')
            return std::nullopt;
        const int digit = character - u'0';
        // Tests the next step before taking it, since signed overflow is undefined. For a last
        // digit of 8 the limit is -922337203685477580, so the minimum, -9223372036854775808, still
        // passes; a last digit of 9 there is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // refused.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

QList<QUrl> SortedContents::sortedContentsOfDirectory(const QUrl& folder,
                                                      ScrollingScreenshotOutputFormat format)
{
    const QString path = folder.toLocalFile();
    QString failure;
    const std::optional<QStringList> names = listNames(path, &failure);
    if (!names) {
        Log::error(QStringLiteral("Error reading directory: %1. %2").arg(path, failure));
        return {};
    }
    const QString extension = rawValue(format);
    const QString dottedExtension = QLatin1Char('.') + extension;
    QList<std::pair<qint64, QString>> frames;
    for (const QString& name : *names) {
        // The comparison is case-sensitive: 7.PNG is not a png frame.
        if (URLs::pathExtension(name) != extension)
            continue;
        QString base = name;
        // Drops each occurrence, so 7.png.png counts as frame 7, while scroll-7.png leaves letters
        // behind and is skipped below.
        base.remove(dottedExtension);
        if (const std::optional<qint64> number = frameNumber(base))
            frames.append({*number, name});
    }
    // Equal numbers, as in 07.png and 7.png, keep the name order that listNames() gave them.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    const QString folderPath = path.endsWith(u'/') ? path : path + QLatin1Char('/');
    QList<QUrl> urls;
    urls.reserve(frames.size());
    for (const auto& frame : std::as_const(frames))
        urls.append(QUrl::fromLocalFile(folderPath + frame.second));
    return urls;
}

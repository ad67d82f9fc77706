/*
 * Finds links in text, describes the application and system versions, and takes file names apart.
 * The link questions all go through linkMatches(), which runs one expression over the text, trims
 * and converts each match, and drops those that give no usable URL. The helpers that replace or
 * remove an extension rest on pathExtension(), so its rules for hidden files and trailing slashes
 * hold for them too.
 */
#include "foundation/URLs.h"

#include "foundation/VeskConstants.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <array>

namespace {

// One expression for every kind of link, so that matches never overlap and come
// out in text order. At one position a scheme address wins over an e-mail
// address, which wins over a "www." host ("www.me@example.com" is an address).
const QRegularExpression& linkExpression()
{
    // Compiled once. urlForMatch() tells the kinds apart by the group names, so the two have to
    // change together. The lookbehinds keep an e-mail address from starting inside a longer local
    // part, and a www host from starting inside a word, path or address.
    static const QRegularExpression expression(
        QStringLiteral(
            R"((?<scheme>\b(?:https?|ftp)://[^\s<>"]+))"
            R"(|(?<email>(?<![\w.%+-])(?:mailto:)?[a-z0-9._%+-]+@)"
            R"([a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)*\.[a-z]{2,}\b))"
            R"(|(?<www>(?<![\w.@/-])www\.[a-z0-9-]+(?:\.[a-z0-9-]+)+(?::\d+)?(?:[/?#][^\s<>"]*)?))"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// Punctuation that ends a sentence rather than an address, and closing brackets
// that have no opening partner inside the address.
qsizetype trimmedLinkLength(QStringView link)
{
    // The two strings pair up by position, which is also the index into unmatched.
    static const QString closing = QStringLiteral(")]}");
    static const QString opening = QStringLiteral("([{");
    // Unmatched closing brackets per kind: closing minus opening ones.
    std::array<qsizetype, 3> unmatched{};
    for (const QChar c : link) {
        if (const qsizetype i = closing.indexOf(c); i >= 0)
            ++unmatched[size_t(i)];
        else if (const qsizetype j = opening.indexOf(c); j >= 0)
            --unmatched[size_t(j)];
    }
    qsizetype length = link.size();
    // Works from the end, one character at a time. For an address ending in x_(y)). the full stop
    // goes first, then one bracket, because two close and one opens; the count is then 0 and x_(y)
    // stays.
    while (length > 0) {
        const QChar last = link[length - 1];
        if (QStringLiteral(".,;:!?'\"").contains(last)) {
            --length;
            continue;
        }
        const qsizetype bracket = closing.indexOf(last);
        if (bracket < 0 || unmatched[size_t(bracket)] <= 0)
            break;
        --unmatched[size_t(bracket)];
        --length;
    }
    return length;
}

QUrl urlForMatch(const QRegularExpressionMatch& match, QString* text, qsizetype* start)
{
    // An e-mail match is not trimmed, since the expression already ends it on letters.
    if (match.hasCaptured(u"email")) {
        *text = match.captured(u"email");
        *start = match.capturedStart(u"email");
        const bool hasScheme = text->startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
        return QUrl(hasScheme ? *text : QStringLiteral("mailto:") + *text);
    }
    const bool isWww = match.hasCaptured(u"www");
    const QString group = isWww ? QStringLiteral("www") : QStringLiteral("scheme");
    *start = match.capturedStart(group);
    // The caller takes the length of the match from this trimmed text, so the cut-off punctuation
    // does not count as part of the link.
    const QString captured = match.captured(group);
    *text = captured.left(trimmedLinkLength(captured));
    const QUrl url(isWww ? QStringLiteral("http://") + *text : *text);
    // A scheme followed by nothing but full stops has no host left after trimming; the empty URL
    // makes linkMatches() drop it.
    return url.host().isEmpty() ? QUrl() : url;
}

QString readVersionId(const QString& osReleasePath)
{
    QFile file(osReleasePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QStringLiteral("VERSION_ID=")))
            continue;
        QString value = line.mid(int(qstrlen("VERSION_ID=")));
        // Quotes come off only as a matching pair, and the size check keeps a lone quote from
        // counting as both ends.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // Values in this file follow shell quoting, so a backslash goes and the character after it
        // stays.
        value.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        // An empty value becomes null, which is what sends operatingSystemVersion() on to its
        // second source.
        return value.isEmpty() ? QString() : value;
    }
    return {};
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, yet that link still occupies the
    // name.
    return info.exists() || info.isSymLink();
}

} // namespace

QString URLs::userAgent(const QString& osReleasePath)
{
    // Both places are filled in one pass, so a percent sign inside a version is not taken for a
    // placeholder.
    return QStringLiteral("Orvane/%1 (Mac OS X %2)")
        .arg(applicationVersion(), VeskConstants::textOrNull(operatingSystemVersion(osReleasePath)));
}

QString URLs::applicationVersion()
{
    return QStringLiteral("%1 Direct (%2)")
        .arg(VeskConstants::textOrNull(VeskConstants::applicationShortBundleString()),
             VeskConstants::textOrNull(VeskConstants::applicationBuildString()));
}

QString URLs::applicationShortVersion()
{
    return VeskConstants::applicationShortBundleString();
}

bool URLs::isStaging()
{
    return UserDefaults::standard()
        .stringForKey(QStringLiteral("baseurl"))
        .contains(QStringLiteral("staging"));
}

QString URLs::env()
{
    return isStaging() ? QStringLiteral("&env=staging") : QString(QLatin1String(""));
}

QString URLs::envName()
{
    return isStaging() ? QStringLiteral("staging") : QString(QLatin1String(""));
}

QString URLs::operatingSystemVersion(const QString& osReleasePath)
{
    const QString versionId = readVersionId(osReleasePath);
    if (!versionId.isNull())
        return versionId;
    // Qt answers "unknown" when it cannot tell the version; that becomes null here, as an empty
    // answer does.
    const QString product = QSysInfo::productVersion();
    return product.isEmpty() || product == QLatin1String("unknown") ? QString() : product;
}

QList<LinkMatch> URLs::linkMatches(const QString& text)
{
    const QRegularExpression& expression = linkExpression();
    if (!expression.isValid()) {
        Log::error(QStringLiteral("[links] error creating link detector: %1").arg(expression.errorString()));
        return {};
    }
    QList<LinkMatch> matches;
    for (auto it = expression.globalMatch(text); it.hasNext();) {
        QString linkText;
        qsizetype start = 0;
        const QUrl url = urlForMatch(it.next(), &linkText, &start);
        if (url.isValid() && !url.isEmpty())
            matches.append({start, linkText.size(), url});
    }
    return matches;
}

QStringList URLs::links(const QString& text)
{
    QStringList answer;
    for (const LinkMatch& match : linkMatches(text))
        answer.append(match.url.toString(QUrl::FullyEncoded));
    // Percent-encoded, so the text can differ from what was written in the source, and www hosts
    // and bare e-mail addresses carry the scheme that was added to them.
    return answer;
}

QList<QUrl> URLs::urls(const QString& text)
{
    QList<QUrl> answer;
    for (const LinkMatch& match : linkMatches(text))
        answer.append(match.url);
    return answer;
}

bool URLs::isLink(const QString& text)
{
    const QList<LinkMatch> matches = linkMatches(text);
    // The match has to cover the text from end to end: a space around it, or a final full stop
    // that trimming cut off, makes this false.
    return matches.size() == 1 && matches.front().start == 0 && matches.front().length == text.size();
}

bool URLs::isEmailAddress(const QString& text)
{
    const QList<LinkMatch> matches = linkMatches(text);
    // Words around the address are allowed here, unlike in isLink(), but a second link of any kind
    // is not.
    return matches.size() == 1 && matches.front().url.scheme() == QLatin1String("mailto");
}

QString URLs::MD5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool URLs::isImageExtension(const QString& extension)
{
    static const QSet<QString> image{"bmp", "gif", "ico",  "jp2",  "jpe", "jpeg",
                                     "jpf", "jpg", "jpg2", "jpgm", "png"};
    return image.contains(extension.toLower());
}

bool URLs::isVideoExtension(const QString& extension)
{
    // mp3 is in this set and in the audio one, so the two answers do not exclude each other.
    static const QSet<QString> video{"mp4", "mov", "mpeg4", "m3u", "m3u8", "3gpp", "mp3", "avi", "m4r"};
    return video.contains(extension.toLower());
}

bool URLs::isAudioExtension(const QString& extension)
{
    static const QSet<QString> audio{"m4a", "mp3"};
    return audio.contains(extension.toLower());
}

bool URLs::hasImageExtension(const QString& path)
{
    return isImageExtension(pathExtension(path));
}

QString URLs::pathExtension(const QString& path)
{
    QStringView name(path);
    // A lone slash is kept, so the root has an empty name; clip.mov/ is read as clip.mov.
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    name = name.sliced(name.lastIndexOf(u'/') + 1);
    const qsizetype point = name.lastIndexOf(u'.');
    // A point at the start marks a hidden file, so .profile has no extension; archive.tar.gz gives
    // gz.
    return point > 0 ? name.sliced(point + 1).toString() : QString(QLatin1String(""));
}

QString URLs::uniqueFilenameInPath(const QString& name, const QString& folder)
{
    if (!isTaken(joinPath(folder, name)))
        return name;
    const QString extension = pathExtension(name);
    for (qint64 n = 1;; ++n) {
        // The number follows the whole name, so a taken photo.png leads to photo.png 1.png, then
        // photo.png 2.png.
        const QString candidate = QStringLiteral("%1 %2.%3").arg(name, QString::number(n), extension);
        if (!isTaken(joinPath(folder, candidate)))
            return candidate;
    }
}

QString URLs::deletingPathExtension(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString extension = pathExtension(trimmed);
    if (extension.isEmpty())
        return trimmed;
    // The extra 1 is the point itself: clip.mov has 8 characters, less 3 and 1 leaves clip.
    return trimmed.left(trimmed.size() - extension.size() - 1);
}

QString URLs::replaceExtensionWithExt(const QString& path, const QString& extension)
{
    const QString base = deletingPathExtension(path);
    // Null means that no path can be built: there is no name to extend, no extension to add, or a
    // slash in it that would point into another folder.
    if (base.isEmpty() || base == QStringLiteral("/") || extension.isEmpty() || extension.contains(u'/'))
        return QString();
    return base + QLatin1Char('.') + extension;
}

QString URLs::replaceExtensionWithMP4(const QString& path)
{
    return replaceExtensionWithExt(path, QStringLiteral("mp4"));
}

QString URLs::replaceExtensionWithM3U8(const QString& path)
{
    return replaceExtensionWithExt(path, QStringLiteral("m3u8"));
}

QString URLs::replaceExtensionWithTS(const QString& path)
{
    return replaceExtensionWithExt(path, QStringLiteral("ts"));
}

QString URLs::appendingTToBaseName(const QString& path)
{
    // The letter goes before the point: clip.mp4 becomes clipt.mp4.
    return deletingPathExtension(path) + QStringLiteral("t.") + pathExtension(path);
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One link found in a text: its range in UTF-16 code units and the address it
// stands for ("www." hosts become http addresses, e-mail addresses mailto ones).
struct LinkMatch
{
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;
};

// String helpers shared across the application: the User-Agent and version texts,
// the server-environment suffix, link and e-mail detection, MD5, file types by
// extension and free file names.
class URLs
{
public:
    static QString defaultOsReleasePath() { return QStringLiteral("/etc/os-release"); }

    // "Orvane/<applicationVersion> (Mac OS X <operatingSystemVersion>)"; the
    // service expects this form.
    static QString userAgent(const QString& osReleasePath = defaultOsReleasePath());
    // "<short version> Direct (<build>)", for example "7.1.0 Direct (1234)".
    static QString applicationVersion();
    static QString applicationShortVersion();
    // "&env=staging" / "staging" when the "baseurl" setting names a staging
    // server, else empty.
    static QString env();
    static QString envName();
    static bool isStaging();
    // VERSION_ID of the os-release file, else Qt's idea of the product version;
    // null when neither is known.
    static QString operatingSystemVersion(const QString& osReleasePath = defaultOsReleasePath());

    // Links: http, https and ftp addresses, "www." hosts and e-mail addresses,
    // in the order they appear.
    static QList<LinkMatch> linkMatches(const QString& text);
    static QStringList links(const QString& text);
    static QList<QUrl> urls(const QString& text);
    // The whole text is one link and nothing else.
    static bool isLink(const QString& text);
    // The text holds exactly one link, and it is an e-mail address.
    static bool isEmailAddress(const QString& text);

    // 32 lower-case hexadecimal digits of the MD5 digest of the UTF-8 text.
    static QString MD5(const QString& text);

    // Whether the extension (any case) names an image, video or audio type.
    static bool isImageExtension(const QString& extension);
    static bool isVideoExtension(const QString& extension);
    static bool isAudioExtension(const QString& extension);
    static bool hasImageExtension(const QString& path);
    // The extension of a path's last component: what follows its last point,
    // empty when there is none (a leading point of a hidden file does not count).
    static QString pathExtension(const QString& path);

    // `name` when nothing exists under that name in `folder`, else the first free
    // "<name> <n>.<extension>" for n = 1, 2, ... (photo.png -> "photo.png 1.png").
    // A symbolic link counts as taken even when it points nowhere.
    static QString uniqueFilenameInPath(const QString& name, const QString& folder);

    // The path with its last extension replaced: trailing slashes and the last
    // extension go (a leading point of a hidden name is not one), then "." and
    // `extension` follow. Null when nothing can take an extension: an empty path,
    // one made of slashes only, or an extension that is empty or holds a slash.
    // "movie.tar.gz" -> "movie.tar.mp4", "clip" -> "clip.mp4".
    static QString replaceExtensionWithExt(const QString& path, const QString& extension);
    static QString replaceExtensionWithMP4(const QString& path);
    static QString replaceExtensionWithM3U8(const QString& path);
    static QString replaceExtensionWithTS(const QString& path);
    // A second name for a file: the name without its extension, "t." and the
    // extension ("3.png" -> "3t.png", "clip" -> "clipt."). Works on names, paths
    // and file address texts.
    static QString appendingTToBaseName(const QString& path);
    // The path without trailing slashes (a lone "/" stays) and without its last
    // extension, as `pathExtension` finds it.
    static QString deletingPathExtension(const QString& path);
};

/*
 * Turns the command-line arguments into one hand-over and starts the application that takes it.
 * loadView() picks the kind of item and each handler answers an exit status. Files, folders and
 * images take one path: newHandoverFolder() makes a folder, the handler fills it, and handOver()
 * puts the address of the copy on the pasteboard. Text goes straight to the pasteboard, and a link
 * travels inside the address given to openApplication(). That last step arms finished(), so an
 * event loop has to run after status 0, while status 1 means that no signal will come.
 */
#include "ShareViewController.h"

#include "ShareCopier.h"
#include "platform/desktop/Pasteboard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
const QString uploadFromPasteboard = QStringLiteral("orvane://uploadFromPasteboard");
constexpr int completionDelayMs = 1500;
// The error of a request for something the extension does not support.
constexpr int featureUnsupportedCode = 3328;

// Tells whether the text begins like an address: a letter, then letters, digits, '+', '.' or '-'
// up to a colon. "file:/a" and "notes:1.txt" match; "docs/a:b" does not, as the slash comes before
// the colon.
bool hasScheme(const QString& argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(argument).hasMatch();
}

// An argument that names a file: a path, or a "file:" address.
bool isFileArgument(const QString& argument)
{
    // An argument starting with "--" is never a file, even if one has that name; "./--text" still
    // reaches such a file. This also keeps "--text hello" from counting as two files.
    if (argument.isEmpty() || argument.startsWith(QLatin1String("--")))
        return false;
    // Existence is tested first, so a real file called "notes:1.txt" is not taken for an address.
    // Text without a scheme counts as a file even when it is missing, which lets handleFile()
    // report the path.
    if (QFileInfo::exists(argument) || !hasScheme(argument))
        return true;
    return QUrl(argument).isLocalFile();
}

QString pathOf(const QString& argument)
{
    const QString path =
        !QFileInfo::exists(argument) && hasScheme(argument) ? QUrl(argument).toLocalFile() : argument;
    return QFileInfo(path).absoluteFilePath();
}

QString nameOf(const QString& path)
{
    // cleanPath() drops a trailing slash; without it "/home/docs/" would give an empty name
    // instead of "docs".
    return QFileInfo(QDir::cleanPath(path)).fileName();
}
} // namespace

ShareViewController::ShareViewController(const QStringList& arguments, Pasteboard* pasteboard, int input,
                                         QObject* parent)
    : QObject(parent), m_arguments(arguments), m_pasteboard(pasteboard), m_input(input)
{
}

void ShareViewController::log(const QString& message)
{
    // The message is an argument and not the format, so a percent sign in a file name is printed
    // as it is.
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool ShareViewController::hasMultipleFiles() const
{
    // A single file goes to handleFile(), which copies it without an archive folder around it.
    if (m_arguments.size() < 2)
        return false;
    return std::all_of(m_arguments.cbegin(), m_arguments.cend(), isFileArgument);
}

int ShareViewController::loadView()
{
    if (hasMultipleFiles())
        return handleMultipleFiles();
    // Of several items that are not all files, only the first counts.
    const QString first = m_arguments.value(0);
    // value() answers an empty string when the text is missing, and handleText() turns that down.
    if (first == QLatin1String("--text"))
        return handleText(m_arguments.value(1));
    if (first == QLatin1String("--image"))
        return handleImage();
    if (isFileArgument(first))
        return handleFile(first);
    // What gets this far is empty, an unknown option or an address that is not a local file. A web
    // address without a host is refused too.
    const QUrl url(first, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty())
        return handleURL(first);
    return unsupported(first.isEmpty() ? QStringLiteral("(nothing was given)") : first);
}

int ShareViewController::unsupported(const QString& description)
{
    log(QStringLiteral("Unsupported file type. Please contact Kivra.\n\n%1").arg(description));
    log(QStringLiteral("kivrashare: request cancelled, error %1 (feature unsupported)")
            .arg(featureUnsupportedCode));
    return 1;
}

QString ShareViewController::newTempFolderName()
{
    const QString date =
        QLocale::system().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd 'at' hh.mm AP"));
    // Two calls within one minute give the same name. They do not clash, because each archive sits
    // in a new folder of its own.
    return QStringLiteral("Archive %1").arg(date);
}

QString ShareViewController::bookmarkAddress(const QString& link)
{
    // What a URL path may hold stays; everything else is encoded as UTF-8.
    const QByteArray encoded = QUrl::toPercentEncoding(link, "!$&'()*+,;=:@/");
    return QStringLiteral("orvane://createBookmark?url=%1").arg(QString::fromLatin1(encoded));
}

QString ShareViewController::newHandoverFolder()
{
    const QString base = m_pasteboard ? m_pasteboard->handoverFolder() : QString();
    if (base.isEmpty()) {
        log(QStringLiteral("Error: no hand-over folder: %1")
                .arg(m_pasteboard ? m_pasteboard->errorString() : QStringLiteral("no pasteboard")));
        return {};
    }
    // Every hand-over has a folder of its own, so an upload still reading an
    // earlier copy of the same name keeps it.
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/share-XXXXXX"));
    // mkdtemp() writes the chosen name over the X's and creates the folder for the owner alone, so
    // the pattern has to be writable and holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        log(QStringLiteral("Error: cannot make a folder in %1: %2")
                .arg(base, QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    return QFile::decodeName(pattern);
}

// Takes over the filled folder: it is removed if the pasteboard refuses the address, and left in
// place otherwise, since the address points into it.
int ShareViewController::handOver(const QString& handoverFolder, const QString& copy)
{
    if (m_pasteboard->clearContents() < 0 || !m_pasteboard->writeUrl(QUrl::fromLocalFile(copy))) {
        log(QStringLiteral("Error: %1").arg(m_pasteboard->errorString()));
        QDir(handoverFolder).removeRecursively();
        return 1;
    }
    return openApplication(uploadFromPasteboard);
}

int ShareViewController::handleFile(const QString& argument)
{
    const QString source = pathOf(argument);
    // Checked before a folder is made, so a mistyped path leaves nothing behind.
    if (!QFileInfo::exists(source)) {
        log(QStringLiteral("Error: %1 does not exist").arg(source));
        return 1;
    }
    const QString folder = newHandoverFolder();
    if (folder.isEmpty())
        return 1;
    const QString destination = folder + QLatin1Char('/') + nameOf(source);
    ShareCopier copier;
    if (!copier.copy(source, destination)) {
        log(QStringLiteral("Error: %1").arg(copier.errorString()));
        // The copier clears away only its own partial copy; the folder around it has to be removed
        // here.
        QDir(folder).removeRecursively();
        return 1;
    }
    return handOver(folder, destination);
}

// The copies go into an inner folder, so the pasteboard needs just one address. A failure removes
// the outer folder and the archive with it.
int ShareViewController::handleMultipleFiles()
{
    const QString folder = newHandoverFolder();
    if (folder.isEmpty())
        return 1;
    const QString archive = folder + QLatin1Char('/') + newTempFolderName();
    if (!QDir().mkpath(archive)) {
        log(QStringLiteral("Error: cannot make %1").arg(archive));
        QDir(folder).removeRecursively();
        return 1;
    }
    int copied = 0;
    ShareCopier copier;
    for (const QString& argument : std::as_const(m_arguments)) {
        const QString source = pathOf(argument);
        // A file that cannot be copied is left out; the others are handed over.
        if (copier.copy(source, archive + QLatin1Char('/') + nameOf(source)))
            ++copied;
        else
            log(QStringLiteral("Error: %1").arg(copier.errorString()));
    }
    if (copied == 0) {
        log(QStringLiteral("Error: none of the files could be copied"));
        QDir(folder).removeRecursively();
        return 1;
    }
    return handOver(folder, archive);
}

int ShareViewController::handleImage()
{
    // The kind is told by the first bytes; the rest is streamed after them.
    std::vector<char> buffer(1 << 20);
    size_t have = 0;
    // A pipe may deliver fewer than 8 bytes at a time, so reading goes on until the longest
    // signature fits. One read can also bring far more, and those bytes stay in the buffer to be
    // written first.
    while (have < 8) {
        const ssize_t got = ::read(m_input, buffer.data() + have, buffer.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += size_t(got);
    }
    const QByteArray head(buffer.data(), qsizetype(std::min<size_t>(have, 8)));
    QString extension;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        extension = QStringLiteral("png");
    else if (head.startsWith("\xff\xd8\xff"))
        extension = QStringLiteral("jpg");

    // As with an image that cannot be loaded: the pasteboard is cleared.
    m_pasteboard->clearContents();
    if (extension.isEmpty()) {
        log(have == 0 ? QStringLiteral("Error: there is no image on standard input")
                      : QStringLiteral("Error: standard input holds no PNG or JPEG image"));
        return 1;
    }
    // The folder is made only once the kind is known, so refused input creates nothing on disk.
    const QString folder = newHandoverFolder();
    if (folder.isEmpty())
        return 1;
    const QString path = folder + QStringLiteral("/Image.") + extension;
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    while (written) {
        // Writes what the previous read left, beginning with the bytes already used to tell the
        // kind. The read below overwrites the buffer, so this has to come first.
        if (have > 0 && file.write(buffer.data(), qint64(have)) != qint64(have)) {
            written = false;
            break;
        }
        const ssize_t got = ::read(m_input, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            // The block in the buffer is already written; without this reset an interrupted read
            // would write it twice.
            have = 0;
            continue;
        }
        if (got < 0)
            written = false;
        if (got <= 0)
            break;
        have = size_t(got);
    }
    // Flushing brings out a late write error, such as a full disk, before the address is handed
    // over.
    if (!written || !file.flush()) {
        log(QStringLiteral("Error: cannot keep the image in %1: %2").arg(path, file.errorString()));
        file.close();
        QDir(folder).removeRecursively();
        return 1;
    }
    file.close();
    return handOver(folder, path);
}

int ShareViewController::handleText(const QString& text)
{
    if (text.isEmpty())
        return unsupported(QStringLiteral("(an empty text)"));
    if (m_pasteboard->clearContents() < 0 || !m_pasteboard->writeText(text)) {
        log(QStringLiteral("Error: %1").arg(m_pasteboard->errorString()));
        return 1;
    }
    return openApplication(uploadFromPasteboard);
}

int ShareViewController::handleURL(const QString& link)
{
    // Kivra does not act on this address; say so rather than nothing.
    log(QStringLiteral("Kivra does not upload web links; the link was not shared."));
    return openApplication(bookmarkAddress(link));
}

int ShareViewController::openApplication(const QString& address)
{
    // The kivra beside this program, else the one on the path. It hands the
    // address to the running Kivra or becomes Kivra; nothing waits for it.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/kivra");
    const QString program =
        QFileInfo(beside).isExecutable() ? beside : QStandardPaths::findExecutable(QStringLiteral("kivra"));
    if (program.isEmpty()) {
        log(QStringLiteral("kivrashare: kivra was not found"));
    } else {
        QProcess kivra;
        // The process is started detached and outlives this object. Null devices keep it from
        // holding the caller's pipes open, which could leave a reader of this program's output
        // waiting.
        kivra.setProgram(program);
        kivra.setArguments({address});
        kivra.setStandardInputFile(QProcess::nullDevice());
        kivra.setStandardOutputFile(QProcess::nullDevice());
        kivra.setStandardErrorFile(QProcess::nullDevice());
        if (!kivra.startDetached())
            log(QStringLiteral("kivrashare: cannot start %1: %2").arg(program, kivra.errorString()));
    }
    // The signal comes from the event loop, so it cannot arrive before loadView() has returned.
    QTimer::singleShot(completionDelayMs, this, &ShareViewController::finished);
    return 0;
}

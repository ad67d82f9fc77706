/*
 * Keeps one pasteboard item in a private folder that several processes can open. Each access goes
 * through folder(), which makes and checks the directories before a path is used. Writes pass from
 * writeItems() or clearContents() to replaceContents(), which takes the lock, raises the count and
 * swaps the files in. Reads take no lock and rely on QSaveFile putting a finished file in place on
 * commit. Addresses go through acceptsUrl() both when written and when read.
 */
#include "platform/desktop/PasteboardNamedStore.h"

#include "platform/StandardFolders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString recordFile = QStringLiteral("item.json");
const QString imageFile = QStringLiteral("item.png");
const QString lockFile = QStringLiteral(".lock");
constexpr int lockWaitMs = 3000;
constexpr qint64 maxRecordBytes = 4 * 1024 * 1024;

const QString kindUrl = QStringLiteral("url");
const QString kindText = QStringLiteral("text");
const QString kindImage = QStringLiteral("image");

// Compares text only, so callers pass resolved paths. The added slash keeps "/x/handover-old/a"
// from passing as part of "/x/handover", and the size test refuses the folder itself with a bare
// slash.
bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/')) && path.size() > folder.size() + 1;
}
} // namespace

PasteboardNamedStore::PasteboardNamedStore(const QString& name, QObject* parent)
    : Pasteboard(parent), m_name(name)
{
}

// The name becomes one path component: a slash does not match, and a leading dot is refused, which
// rules out "..". "a.b" passes.
bool PasteboardNamedStore::isValidName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return pattern.match(name).hasMatch();
}

// Makes one level only, so the parent must exist. A folder that is already there is accepted, then
// held to the same checks as a new one.
bool PasteboardNamedStore::ensurePrivateFolder(const QString& path) const
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setErrorString(
            QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    struct stat st
    {
    };
    // lstat() does not follow links, so a symbolic link to a folder is refused here.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setErrorString(QStringLiteral("%1 is not a folder").arg(path));
        return false;
    }
    if (st.st_uid != ::getuid()) {
        setErrorString(QStringLiteral("%1 belongs to another user").arg(path));
        return false;
    }
    // The mask takes in the special bits as well as the permissions; a folder found as 0755 is set
    // to 0700, and one already at 0700 is left alone.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        setErrorString(QStringLiteral("cannot make %1 private").arg(path));
        return false;
    }
    return true;
}

QString PasteboardNamedStore::folder() const
{
    if (!isValidName(m_name)) {
        setErrorString(QStringLiteral("invalid pasteboard name"));
        return {};
    }
    const QString runtime = StandardFolders::runtimeDir();
    if (runtime.isEmpty()) {
        setErrorString(QStringLiteral("no private runtime folder"));
        return {};
    }
    const QString base = runtime + QStringLiteral("/kivra");
    const QString path = base + QLatin1Char('/') + m_name;
    // The base comes first because mkdir() does not create missing parents.
    if (!ensurePrivateFolder(base) || !ensurePrivateFolder(path))
        return {};
    return path;
}

QString PasteboardNamedStore::handoverFolder() const
{
    const QString store = folder();
    if (store.isEmpty())
        return {};
    const QString path = store + QStringLiteral("/handover");
    return ensurePrivateFolder(path) ? path : QString();
}

// A missing, unreadable, oversized or malformed record gives an empty object, which changeCount()
// reads as 0 and items() as no item.
QJsonObject PasteboardNamedStore::readRecord() const
{
    const QString store = folder();
    if (store.isEmpty())
        return {};
    QFile file(store + QLatin1Char('/') + recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > maxRecordBytes) {
        setErrorString(QStringLiteral("the pasteboard record is too large"));
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

qint64 PasteboardNamedStore::changeCount() const
{
    return readRecord().value(QStringLiteral("changeCount")).toInteger();
}

bool PasteboardNamedStore::replaceContents(const QJsonObject& contents, const QImage& image)
{
    const QString store = folder();
    if (store.isEmpty())
        return false;
    QLockFile lock(store + QLatin1Char('/') + lockFile);
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(lockWaitMs)) {
        setErrorString(QStringLiteral("the pasteboard is busy"));
        return false;
    }
    QJsonObject record = contents;
    // Read under the lock: otherwise two writers could both see 4 and both store 5, hiding one
    // change from readers who compare counts. The first write to a new store gives 1.
    record.insert(QStringLiteral("changeCount"), changeCount() + 1);

    const QString imagePath = store + QLatin1Char('/') + imageFile;
    if (!image.isNull()) {
        // The picture is committed before the record that names it, so a reader who sees a new
        // image record finds its picture in place.
        QSaveFile png(imagePath);
        if (!png.open(QIODevice::WriteOnly) || !image.save(&png, "PNG") || !png.commit()) {
            setErrorString(QStringLiteral("cannot write the image: %1").arg(png.errorString()));
            return false;
        }
    }
    QSaveFile json(store + QLatin1Char('/') + recordFile);
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (!json.open(QIODevice::WriteOnly) || json.write(bytes) != bytes.size() || !json.commit()) {
        setErrorString(QStringLiteral("cannot write the pasteboard: %1").arg(json.errorString()));
        return false;
    }
    // Removed only after the new record is committed; until then the old record may still point to
    // this picture.
    if (image.isNull())
        QFile::remove(imagePath);
    setErrorString({});
    emit changed();
    return true;
}

qint64 PasteboardNamedStore::clearContents()
{
    // The record then holds a count but no kind, so items() finds nothing while the count still
    // moves on.
    if (!replaceContents({}, {}))
        return -1;
    return changeCount();
}

bool PasteboardNamedStore::acceptsUrl(const QUrl& url) const
{
    if (!url.isLocalFile()) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return true;
        setErrorString(QStringLiteral("only files and web addresses are handed over"));
        return false;
    }
    const QString handover = handoverFolder();
    if (handover.isEmpty())
        return false;
    // Both sides are resolved, so a link inside the folder that leads elsewhere is refused, and a
    // link in the path to the folder itself does no harm. A file that does not exist resolves to
    // an empty path and is refused too.
    const QString canonicalHandover = QFileInfo(handover).canonicalFilePath();
    const QString canonicalPath = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (canonicalHandover.isEmpty() || !isInside(canonicalPath, canonicalHandover)) {
        setErrorString(QStringLiteral("files are only handed over from %1").arg(handover));
        return false;
    }
    return true;
}

bool PasteboardNamedStore::writeItems(const QList<PasteboardItem>& items)
{
    if (items.size() != 1 || items.first().isEmpty()) {
        setErrorString(QStringLiteral("this pasteboard holds exactly one item"));
        return false;
    }
    const PasteboardItem& item = items.first();
    QJsonObject record;
    QImage image;
    // One kind is stored, address before image before text: an item with an address and a text
    // keeps only the address. A refused address ends the write without trying the others. An item
    // with nothing but raw data reaches the last branch.
    if (item.hasUrl()) {
        if (!acceptsUrl(item.url()))
            return false;
        record.insert(QStringLiteral("kind"), kindUrl);
        record.insert(QStringLiteral("url"), QString::fromUtf8(item.url().toEncoded()));
    } else if (item.hasImage()) {
        record.insert(QStringLiteral("kind"), kindImage);
        image = item.image();
    } else if (item.hasText()) {
        record.insert(QStringLiteral("kind"), kindText);
        record.insert(QStringLiteral("text"), item.text());
    } else {
        setErrorString(QStringLiteral("this pasteboard takes a file, a web address, an image or a text"));
        return false;
    }
    return replaceContents(record, image);
}

QList<PasteboardItem> PasteboardNamedStore::items() const
{
    const QJsonObject record = readRecord();
    const QString kind = record.value(QStringLiteral("kind")).toString();
    if (kind == kindText)
        return {PasteboardItem::fromText(record.value(QStringLiteral("text")).toString())};
    if (kind == kindUrl) {
        const QUrl url =
            QUrl::fromEncoded(record.value(QStringLiteral("url")).toString().toUtf8(), QUrl::StrictMode);
        // Checked again on reading: any process of ours may have written the record.
        if (!url.isValid() || !acceptsUrl(url))
            return {};
        return {PasteboardItem::fromUrl(url)};
    }
    if (kind == kindImage) {
        QImageReader reader(folder() + QLatin1Char('/') + imageFile, "PNG");
        const QImage image = reader.read();
        if (image.isNull()) {
            setErrorString(QStringLiteral("cannot read the image: %1").arg(reader.errorString()));
            return {};
        }
        return {PasteboardItem::fromImage(image)};
    }
    // Reached after a clear, on a store not yet written, and for an unknown kind.
    return {};
}

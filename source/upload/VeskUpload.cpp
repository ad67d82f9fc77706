#include "upload/VeskUpload.h"

#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QLocale>
#include <QMutexLocker>

VeskUpload::VeskUpload(Private) {}

VeskUploadRef VeskUpload::create()
{
    return std::make_shared<VeskUpload>(Private{});
}

VeskUploadRef VeskUpload::uploadForFile(const QUrl& fileURL)
{
    auto upload = create();
    upload->m_fileURL = fileURL;
    upload->m_filename = addKivraBrandingIfNeeded(fileURL.fileName());
    upload->m_contentType = ContentFile;
    return upload;
}

VeskUploadRef VeskUpload::uploadForFileWithName(const QString& name, const QByteArray& data)
{
    auto upload = create();
    upload->m_filename = name;
    upload->m_fileData = data;
    upload->m_contentType = ContentFile;
    return upload;
}

VeskUploadRef VeskUpload::uploadForDrop(const VSKDropRef& drop)
{
    auto upload = create();
    if (!drop)
        return upload;
    upload->m_filename = drop->name();
    if (!drop->uuid().isEmpty())
        upload->m_uuid = drop->uuid();
    upload->m_contentType = drop->isImage() ? ContentImage : drop->isVideo() ? ContentVideo : ContentFile;
    upload->m_drop = drop;
    return upload;
}

QString VeskUpload::timestamp()
{
    // The day-period marker follows the locale.
    return QLocale::system().toString(QDateTime::currentDateTime(),
                                      QStringLiteral("yyyy-MM-dd 'at' h.mm.ss AP"));
}

QString VeskUpload::filenameWithType(const QString& type, const QString& extension)
{
    return addKivraBrandingIfNeeded(QStringLiteral("%1 %2.%3").arg(type, timestamp(), extension));
}

QString VeskUpload::filenameWithType(const QString& type)
{
    return QStringLiteral("%1 %2").arg(type, timestamp());
}

QString VeskUpload::filenameForText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const bool lineBreak = c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar(0x2028) ||
                               c == QChar(0x2029) || c == QChar(0x000B) || c == QChar(0x000C);
        if (!lineBreak && !c.isPunct())
            kept.append(c);
    }
    qsizetype start = 0;
    qsizetype end = kept.size();
    while (start < end && (kept.at(start) == u' ' || kept.at(start) == u'\t'))
        ++start;
    while (end > start && (kept.at(end - 1) == u' ' || kept.at(end - 1) == u'\t'))
        --end;
    QString name = kept.mid(start, end - start);
    if (name.size() >= 30) {
        // Thirty units, without cutting a character in half.
        qsizetype length = 30;
        if (name.at(length - 1).isHighSurrogate())
            --length;
        name.truncate(length);
    }
    if (name.isEmpty())
        return filenameWithType(QStringLiteral("Text"), QStringLiteral("txt"));
    return name + QStringLiteral(".txt");
}

QString VeskUpload::addKivraBrandingIfNeeded(const QString& name)
{
    QString branded = name;
    branded.replace(QStringLiteral("Image"), QStringLiteral("Kivra"));
    if (branded.startsWith(QStringLiteral("Screenshot")))
        branded.replace(QStringLiteral("Screenshot"), QStringLiteral("Kivra"));
    if (branded.startsWith(QStringLiteral("Screen Shot")))
        branded.replace(QStringLiteral("Screen Shot"), QStringLiteral("Kivra"));
    branded.replace(QStringLiteral("Screen Recording"), QStringLiteral("Kivra Recording"));
    branded.replace(QStringLiteral("Camera Recording"), QStringLiteral("Kivra Camera Recording"));
    return branded;
}

QString VeskUpload::stateName(qint64 state)
{
    switch (state) {
    case StateNone:
        return QStringLiteral("none");
    case StateInitiated:
        return QStringLiteral("initiated");
    case StateUploading:
        return QStringLiteral("uploading");
    case StateCompleted:
        return QStringLiteral("completed");
    case StateFailed:
        return QStringLiteral("failed");
    case StateCancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("unknown state");
    }
}

QString VeskUpload::notificationForState(qint64 state)
{
    switch (state) {
    case StateInitiated:
        return InitiatedNotification;
    case StateUploading:
        return StartedNotification;
    case StateCompleted:
        return CompletedNotification;
    case StateFailed:
        return FailedNotification;
    case StateCancelled:
        return CancelledNotification;
    default:
        return {};
    }
}

qint64 VeskUpload::state() const
{
    QMutexLocker locker(&m_lock);
    return m_state;
}

void VeskUpload::setState(qint64 state)
{
    {
        QMutexLocker locker(&m_lock);
        m_state = state;
    }
    const QString name = notificationForState(state);
    if (!name.isEmpty())
        NotificationCenter::defaultCenter().postOnMainThread(name, QVariant::fromValue(shared_from_this()));
    emit stateChanged(state);
}

void VeskUpload::updateProgressWithBytesWritten(qint64 written, qint64 total)
{
    double progress = 0;
    {
        QMutexLocker locker(&m_lock);
        m_bytesWritten = written;
        m_totalBytes = total;
        m_progress = static_cast<double>(static_cast<float>(written) / static_cast<float>(total));
        progress = m_progress;
    }
    NotificationCenter::defaultCenter().postOnMainThread(ProgressedNotification,
                                                         QVariant::fromValue(shared_from_this()));
    emit progressChanged(progress);
}

qint64 VeskUpload::bytesWritten() const
{
    QMutexLocker locker(&m_lock);
    return m_bytesWritten;
}

qint64 VeskUpload::totalBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_totalBytes;
}

double VeskUpload::progress() const
{
    QMutexLocker locker(&m_lock);
    return m_progress;
}

void VeskUpload::setProgress(double progress)
{
    QMutexLocker locker(&m_lock);
    m_progress = progress;
}

#define VESK_UPLOAD_FIELD(Type, getter, setter, member)                                                      \
    Type VeskUpload::getter() const                                                                          \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VeskUpload::setter(const Type& value)                                                               \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }

VESK_UPLOAD_FIELD(QUrl, fileURL, setFileURL, m_fileURL)
VESK_UPLOAD_FIELD(QUrl, bookmarkURL, setBookmarkURL, m_bookmarkURL)
VESK_UPLOAD_FIELD(QByteArray, fileData, setFileData, m_fileData)
VESK_UPLOAD_FIELD(QString, filename, setFilename, m_filename)
VESK_UPLOAD_FIELD(QString, mimeType, setMimeType, m_mimeType)
VESK_UPLOAD_FIELD(VSKDropRef, drop, setDrop, m_drop)
VESK_UPLOAD_FIELD(QString, uuid, setUuid, m_uuid)
VESK_UPLOAD_FIELD(std::optional<VSKError>, error, setError, m_error)
VESK_UPLOAD_FIELD(QVariantMap, uploadInfo, setUploadInfo, m_uploadInfo)

#undef VESK_UPLOAD_FIELD

quint64 VeskUpload::contentType() const
{
    QMutexLocker locker(&m_lock);
    return m_contentType;
}

void VeskUpload::setContentType(quint64 value)
{
    QMutexLocker locker(&m_lock);
    m_contentType = value;
}

bool VeskUpload::ignoresPreference(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    return m_uploadInfo.value(IgnoredPreferencesKey).toStringList().contains(key);
}

bool VeskUpload::isUpdate() const
{
    QMutexLocker locker(&m_lock);
    return m_isUpdate;
}

void VeskUpload::setIsUpdate(bool value)
{
    QMutexLocker locker(&m_lock);
    m_isUpdate = value;
}

bool VeskUpload::isFailureToldByWindow() const
{
    QMutexLocker locker(&m_lock);
    return m_failureToldByWindow;
}

void VeskUpload::setFailureToldByWindow(bool value)
{
    QMutexLocker locker(&m_lock);
    m_failureToldByWindow = value;
}

quint64 VeskUpload::uploadActionType() const
{
    QMutexLocker locker(&m_lock);
    return m_uploadActionType;
}

void VeskUpload::setUploadActionType(quint64 value)
{
    QMutexLocker locker(&m_lock);
    m_uploadActionType = value;
}

qint64 VeskUpload::pasteboardChangeCount() const
{
    QMutexLocker locker(&m_lock);
    return m_pasteboardChangeCount;
}

void VeskUpload::setPasteboardChangeCount(qint64 value)
{
    QMutexLocker locker(&m_lock);
    m_pasteboardChangeCount = value;
}

QString VeskUpload::description() const
{
    QMutexLocker locker(&m_lock);
    const QString bookmark = m_bookmarkURL.isEmpty() ? QStringLiteral("(null)") : m_bookmarkURL.toString();
    return QStringLiteral("[upload] %1 - %2 (%3) ").arg(m_filename, bookmark, stateName(m_state));
}

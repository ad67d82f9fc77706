#pragma once

#include "drops/VSKDrop.h"
#include "service/VSKError.h"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class VeskUpload;
using VeskUploadRef = std::shared_ptr<VeskUpload>;

// The record of one upload: what is sent (a local file or bytes), under which
// name and MIME type, into which drop, how far it has got and how it ended.
// Records are shared (VeskUploadRef) between the upload controller, the failed
// uploads and the observers of the upload notifications; they are made only by
// the factories below.
//
// Every state change is announced by a named notification, posted on the main
// thread with the record (VeskUploadRef) as object; observers inside the
// pipeline follow stateChanged and progressChanged, which fire on the thread
// that made the change. Every accessor is indivisible.
class VeskUpload final : public QObject, public std::enable_shared_from_this<VeskUpload>
{
    Q_OBJECT
    struct Private
    {
        explicit Private() = default;
    };

public:
    enum State : qint64
    {
        StateNone = 0,
        StateInitiated = 1,
        StateUploading = 2,
        StateCompleted = 3,
        StateFailed = 4,
        StateCancelled = 5,
    };
    enum ContentType : quint64
    {
        ContentImage = 1,
        ContentFile = 2,
        ContentVideo = 3
    };

    static inline const QString InitiatedNotification = QStringLiteral("VeskUploadInitiatedNotification");
    static inline const QString StartedNotification = QStringLiteral("VeskUploadStartedNotification");
    static inline const QString CompletedNotification = QStringLiteral("VeskUploadCompletedNotification");
    static inline const QString FailedNotification = QStringLiteral("VeskUploadFailedNotification");
    static inline const QString CancelledNotification = QStringLiteral("VeskUploadCancelledNotification");
    static inline const QString ProgressedNotification = QStringLiteral("VeskUploadProgressedNotification");
    // Key of uploadInfo: the settings keys the handling after the upload skips.
    static inline const QString IgnoredPreferencesKey = QStringLiteral("VeskUploadIgnoredPreferences");

    explicit VeskUpload(Private);

    // Every field empty or zero, state 0.
    static VeskUploadRef create();
    // The file, named by its last path component with the product branding;
    // content type 2.
    static VeskUploadRef uploadForFile(const QUrl& fileURL);
    // Bytes under the name as given (no branding); content type 2.
    static VeskUploadRef uploadForFileWithName(const QString& name, const QByteArray& data);
    // An existing drop: its name, its uuid when it has one, the content type of
    // its kind (1 image, 3 video, else 2). No file.
    static VeskUploadRef uploadForDrop(const VSKDropRef& drop);

    // "<type> <timestamp>.<extension>", branded.
    static QString filenameWithType(const QString& type, const QString& extension);
    // "<type> <timestamp>", neither extension nor branding.
    static QString filenameWithType(const QString& type);
    // The name of a text upload: the text without punctuation and line breaks,
    // trimmed of spaces and tabs, at most 30 UTF-16 units, plus ".txt"; a text
    // that leaves nothing gets a time-stamped "Text" name.
    static QString filenameForText(const QString& text);
    // "yyyy-MM-dd 'at' h.mm.ss a" in the user's locale and time zone, for now.
    static QString timestamp();
    static QString addKivraBrandingIfNeeded(const QString& name);
    // "none", "initiated", "uploading", "completed", "failed", "cancelled";
    // "unknown state" for any other value.
    static QString stateName(qint64 state);
    // The notification a state posts; empty for 0 and values above 5.
    static QString notificationForState(qint64 state);

    // ---- State and progress
    qint64 state() const;
    // Stores the state, posts its notification on the main thread (at once
    // there, else queued) and then emits stateChanged. No transition is
    // checked; values outside 1 to 5 post nothing.
    void setState(qint64 state);
    // Stores both counts and the quotient (single precision), posts the
    // progress notification on the main thread and emits progressChanged.
    void updateProgressWithBytesWritten(qint64 written, qint64 total);
    qint64 bytesWritten() const;
    qint64 totalBytes() const;
    double progress() const;
    // Stores the value only; posts nothing.
    void setProgress(double progress);

    // ---- Fields
    quint64 contentType() const;
    void setContentType(quint64 value);
    QUrl fileURL() const;
    void setFileURL(const QUrl& value);
    QUrl bookmarkURL() const;
    void setBookmarkURL(const QUrl& value);
    QByteArray fileData() const;
    void setFileData(const QByteArray& value);
    QString filename() const;
    void setFilename(const QString& value);
    // A null text when there is none.
    QString mimeType() const;
    void setMimeType(const QString& value);
    VSKDropRef drop() const;
    void setDrop(const VSKDropRef& value);
    QString uuid() const;
    void setUuid(const QString& value);
    std::optional<VSKError> error() const;
    void setError(const std::optional<VSKError>& value);
    QVariantMap uploadInfo() const;
    void setUploadInfo(const QVariantMap& value);
    // Whether uploadInfo asks the steps after the upload to skip this setting.
    bool ignoresPreference(const QString& key) const;
    bool isUpdate() const;
    void setIsUpdate(bool value);
    // An editor window's save: its window tells the user how the upload
    // failed, so the upload controller shows no failure message of its own.
    bool isFailureToldByWindow() const;
    void setFailureToldByWindow(bool value);
    quint64 uploadActionType() const;
    void setUploadActionType(quint64 value);
    qint64 pasteboardChangeCount() const;
    void setPasteboardChangeCount(qint64 value);

    // "[upload] <filename> - <bookmark> (<state name>) ".
    QString description() const;

signals:
    void stateChanged(qint64 state);
    void progressChanged(double progress);

private:
    mutable QMutex m_lock;
    quint64 m_contentType = 0;
    QUrl m_fileURL;
    QUrl m_bookmarkURL;
    QByteArray m_fileData;
    QString m_filename;
    QString m_mimeType;
    qint64 m_bytesWritten = 0;
    qint64 m_totalBytes = 0;
    double m_progress = 0;
    qint64 m_state = StateNone;
    VSKDropRef m_drop;
    QString m_uuid;
    std::optional<VSKError> m_error;
    QVariantMap m_uploadInfo;
    bool m_isUpdate = false;
    bool m_failureToldByWindow = false;
    quint64 m_uploadActionType = 0;
    qint64 m_pasteboardChangeCount = 0;
};

Q_DECLARE_METATYPE(VeskUploadRef)

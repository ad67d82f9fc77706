#pragma once

#include "upload/VeskUpload.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QWidget;
class VeskAutouploadMonitor;

#include <functional>
#include <memory>
#include <optional>

#include "service/VeskSegmentEvent.h"

// The one controller of uploads. The entry points (files, folders, recordings,
// texts, image bytes) build upload records; the controller keeps the running
// ones with their overall progress, has the service create each drop (or take
// a new file into an existing drop) and send the file, moves the records
// through their states, stages failures for a retry, and cancels one upload or
// all of them. It lives on the main thread; its list, the records' states and
// every completion are handled there, whichever thread called.
class VeskUploadController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)

public:
    // Completion of a creation: the drop or none, and the error or none.
    using DropCompletion = std::function<void(VSKDropRef drop, std::optional<VSKError> error)>;
    // Completion of an update: whether the drop's file was replaced and, when
    // it was not, why (none after a cancellation).
    using UpdateCompletion = std::function<void(bool success, std::optional<VSKError> error)>;
    // When a creation's completion runs: as soon as the drop exists, or when the
    // file is stored.
    enum CallbackTiming
    {
        CallbackWhenCreated = 0,
        CallbackWhenStored = 1
    };

    static inline const QString FailedDropsUpdatedNotification =
        QStringLiteral("VeskFailedDropsUpdatedNotification");

    // Made on first use, from any thread; lives on the main thread.
    static VeskUploadController& sharedController();

    // Whether a file holds audio or video (the recording engine's check,
    // installed at start-up): completion(hasMedia) runs once, on any thread. A
    // cancelled upload (of any kind) is kept for a retry only when it has media;
    // without a check it is kept.
    using MediaCheck =
        std::function<void(const QString& path, std::function<void(bool hasMedia)> completion)>;
    static void setMediaCheck(MediaCheck check);

    // ---- Intake
    // Files and folders: one existing file goes up as it is; one folder, or
    // several items, are packed into one zip archive first. Needs a confirmed
    // account unless the event's "upload_source" is "screenshot".
    // whenEnded, when given, runs once on the main thread after the upload has
    // ended (stored, cancelled, or failed and staged for a retry with its own
    // copy) or when none could start; the files are not read after it.
    void uploadFiles(const QList<QUrl>& urls, const std::optional<VeskSegmentEvent>& event,
                     std::function<void()> whenEnded = {});
    void uploadFile(const QUrl& url, const std::optional<VeskSegmentEvent>& event = std::nullopt,
                    std::function<void()> whenEnded = {});
    // A finished recording: "gif" files as GIF recordings, others as videos.
    void uploadRecording(const QUrl& url, const std::optional<VeskSegmentEvent>& event = std::nullopt);
    void uploadText(const QString& text, const std::optional<VeskSegmentEvent>& event = std::nullopt);
    // Image bytes with their extension; named "<name>.<type>" or, without a
    // name, with a time-stamped branded name.
    void uploadImageWithData(const QByteArray& data, const QString& type, const QString& name,
                             const std::optional<VeskSegmentEvent>& event, DropCompletion completion = {});
    // The MIME type of the file's extension; a null text when none is known.
    static QString urlToMIME(const QUrl& url);

    // ---- List and progress
    void addUpload(const VeskUploadRef& upload);
    void removeUpload(const VeskUploadRef& upload);
    void updateUploadProgress();
    QList<VeskUploadRef> uploads() const { return m_uploads; }
    double uploadProgress() const { return m_uploadProgress; }
    bool isUploading() const { return m_uploadProgress > 0; }

    // ---- Drops
    void createDropWithUpload(const VeskUploadRef& upload);
    void createDropWithUpload(const VeskUploadRef& upload, DropCompletion completion);
    void createDropWithUpload(const VeskUploadRef& upload, int callbackTiming, DropCompletion completion);
    void updateDropWithUpload(const VeskUploadRef& upload);
    void updateDropWithUpload(const VeskUploadRef& upload, bool updateState, UpdateCompletion completion);
    // Marks the record failed, stages it for a retry and tells the user.
    void addToFailedUpload(const VeskUploadRef& upload, const VSKDropRef& drop,
                           const std::optional<VSKError>& error);
    void uploadDidFail(const VeskUploadRef& upload);
    void retryLastUpload();
    // A valid account is signed in; otherwise tells the user and answers false.
    bool checkForValidAccount();

    // ---- Cancelling
    void cancelUploadForDrop(const VSKDropRef& drop);
    void cancelAllUploads();
    void cancelAllUploadsWithCompletion(std::function<void()> completion);
    // Whether an error means the user cancelled: the URL-loading cancellation
    // (-999) or the multipart upload's cancelled case, by domain and code.
    static bool isCancellation(const std::optional<VSKError>& error);

    // ---- Automatic upload of screenshots: the controller owns the monitor of
    // the stored folder. startMonitors makes and starts a new one when a valid
    // account exists, the setting is on and a folder is stored.
    void startMonitors();
    void stopMonitors();
    // Switch the setting and the monitor, with the analytics event; enabling
    // without a stored folder asks for one first (cancelling changes nothing).
    void enableAutouploadingScreenshots(const QString& eventSource);
    void disableAutouploadingScreenshots(const QString& eventSource);
    // Asks the user to confirm the screenshot folder: a folder dialog starting
    // at the given folder, else the stored one, else the Desktop; as a sheet on
    // the window when one is given. The completion gets the folder or an
    // empty address.
    void promptForAccessWithWindow(QWidget* window, const QUrl& directory,
                                   std::function<void(QUrl)> completion);

    // ---- After-creation actions for images, chosen by the screenshot-action
    // setting; installed by the capture and annotation code.
    // 2: show the floating thumbnail for the record (replaces the last one).
    std::function<void(const VeskUploadRef& upload)> showThumbnailForUpload;
    // 1: open the image (a placeholder drop) in the annotation editor.
    std::function<void(const VSKDropRef& placeholder)> openInAnnotationEditor;
    // Called with each created drop, for the annotation windows showing it.
    std::function<void(const VSKDropRef& drop)> didCreateDrop;
    // Starting (a new monitor for the stored folder) and stopping the
    // automatic-upload monitor; the running one, or null.
    void startAutouploadMonitor();
    void stopAutouploadMonitor();
    VeskAutouploadMonitor* autouploadMonitor() const { return m_autouploadMonitor.get(); }

    // Time limit for the service to create a drop once the request is sent;
    // past it the upload fails (the request is cancelled).
    void setCreationTimeLimitMs(int milliseconds) { m_creationTimeLimitMs = milliseconds; }

signals:
    void uploadProgressChanged(double progress);

private:
    VeskUploadController();
    ~VeskUploadController() override;
    void setUploadProgress(double progress);
    void onStateChanged(const VeskUploadRef& upload, qint64 state);
    void carryOutScreenshotAction(const VeskUploadRef& upload);
    // Writes a record's bytes to a private temporary file and points the
    // record at it. False when that failed.
    bool writeUploadDataToTemporaryFile(const VeskUploadRef& upload);
    void startCreation(const VeskUploadRef& upload, int callbackTiming, DropCompletion completion);
    void startUpdate(const VeskUploadRef& upload, bool updateState, UpdateCompletion completion);
    void handleCreationFinished(const VeskUploadRef& upload, int callbackTiming,
                                const DropCompletion& completion, const VSKDropRef& drop,
                                const std::optional<VSKError>& error);
    void uploadArchiveOf(const QList<QUrl>& urls, const std::optional<VeskSegmentEvent>& event,
                         std::function<void()> whenEnded);
    void callWhenEnded(const VeskUploadRef& upload, std::function<void()> whenEnded);

    QList<VeskUploadRef> m_uploads;
    QSet<const VeskUpload*> m_cancelledBeforeCreation;
    double m_uploadProgress = 0;
    int m_creationTimeLimitMs = 150000;
    std::unique_ptr<VeskAutouploadMonitor> m_autouploadMonitor;
};

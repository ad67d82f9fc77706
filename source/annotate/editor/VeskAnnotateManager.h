#pragma once

#include "annotate/editor/AnnotateWindowControllerDelegate.h"
#include "drops/VSKDrop.h"
#include "platform/NotificationCenter.h"
#include "service/VSKError.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class AnnotateWindowController;
class Document;
class OverlayViewController;
class QWidget;

// The single entry of the annotation editor for the rest of the application:
// it makes sure a drop's file is cached, opens one editor window per drop (or
// raises the one showing it), keeps the list of open editor windows, uploads
// annotated files and reports each upload's outcome to the window it belongs
// to, follows every editor window's events and registers the editor's
// defaults at launch.
//
// Windows are told apart by their drop's folder id (the uuid an upload
// carries, else the slug), never by name: two windows may show drops of the
// same name. Main thread, except where a member says otherwise.
class VeskAnnotateManager : public QObject, public AnnotateWindowControllerDelegate
{
    Q_OBJECT
public:
    // Completion of an annotation upload: the drop or none, the error or none
    // (neither after a cancellation).
    using UploadCompletion = std::function<void(VSKDropRef drop, std::optional<VSKError> error)>;

    // One open editor window and the drop it shows.
    struct Entry
    {
        VSKDropRef drop;
        QPointer<AnnotateWindowController> window;
    };

    // What the manager asks of subsystems above it; the shell installs them.
    struct Hooks
    {
        // A screen recording runs (live streams are not opened meanwhile).
        std::function<bool()> isRecording;
        // Hides the main window before an editor window opens.
        std::function<void()> hideMainWindow;
        // The camera window of the screen recording that runs, or null (also
        // when no recording runs); it takes the focus back from a closed editor.
        std::function<QWidget*()> recordingCameraWindow;
    };
    static Hooks& hooks();

    static inline const QString ErrorTitle = QStringLiteral("Annotation Error");
    static inline const QString ErrorText =
        QStringLiteral("Could not annotate file at this time. Please try again.");
    static inline const QString CancelledMessage = QStringLiteral("Annotation upload cancelled");
    static inline const QString InvertArrowKey = QStringLiteral("kInvertArrowKey");

    // Made on first use on the main thread; lives until the process ends.
    static VeskAnnotateManager& sharedManager();

    // The graphics' and the export's defaults, and "kInvertArrowKey" set to 1
    // (set, not registered: it is 1 after every launch).
    static void registerAnnotateDefaults();

    // Opens the drop in an editor window; any thread. `isFromAnnotationCommand`:
    // a fresh capture whose picture is in the image cache under its folder id.
    void openAnnotate(const VSKDropRef& drop, bool isFromAnnotationCommand);
    // Opens the window without any check of the cache.
    void openDrop(const VSKDropRef& drop, int type);

    QList<Entry> currentOpenedDrops() const { return m_currentOpenedDrops; }
    VSKDropRef dropWaitingToBeCached() const { return m_dropWaitingToBeCached; }
    OverlayViewController* overlayViewController() const;
    // The controller showing the drop (same folder id), or null.
    AnnotateWindowController* windowControllerForDrop(const VSKDropRef& drop) const;

    // Uploads an annotated file for the window: a new version of the window's
    // drop when the service already has it, else a new drop. The start block
    // runs first. The completion runs on the main thread, and not at all when
    // the window is no longer open.
    void uploadFile(const QUrl& fileURL, const QString& name, Document* document,
                    AnnotateWindowController* window, const std::function<void()>& onStart,
                    const QVariantMap& uploadInfo, int callbackTiming, const UploadCompletion& completion);

    // The upload pipeline made a drop: the window whose drop has its folder id
    // hears of it.
    void dropCreated(const VSKDropRef& drop);

    // Keeps trying (every 0.1 s, at most 21 checks) to make the window key
    // while a screenshot is being taken.
    void makeWindowKeyWhenScreenshotFinishes(QWidget* window, int attempt);

    // AnnotateWindowControllerDelegate
    void hidePickers() override {}

private:
    VeskAnnotateManager();
    ~VeskAnnotateManager() override;

    // Whether the notification is about the drop waiting to be cached.
    bool isWaitingFor(const Notification& notification) const;
    void notificationDoOnFinishedCaching(const Notification& notification,
                                         const std::function<void(const VSKDropRef&)>& handler);
    void dropFinishedCaching(const Notification& notification);
    void dropFinishedCachingWithError(const Notification& notification);
    void annotationUploadCompleted(const Notification& notification);
    void annotationUploadFailed(const Notification& notification);
    void annotationUploadCancelled(const Notification& notification);
    void removeExportOfUpload(const Notification& notification);
    void startUpload(const QUrl& fileURL, const QString& name, Document* document,
                     const QPointer<AnnotateWindowController>& window, const Entry& entry,
                     const QVariantMap& uploadInfo, int callbackTiming, const UploadCompletion& completion);
    void watchWindow(AnnotateWindowController* controller);
    void windowWillClose(AnnotateWindowController* controller);
    // The entries showing the drop of that folder id, in order.
    QList<Entry> entriesWithFolderId(const QString& folderId) const;
    // The open windows whose drop is the notified upload's (matched by folder id).
    QList<AnnotateWindowController*> windowsOfUpload(const Notification& notification) const;
    static void notifyError(const VSKDropRef& drop);

    VSKDropRef m_dropWaitingToBeCached;
    QPointer<OverlayViewController> m_overlayViewController;
    QList<Entry> m_currentOpenedDrops;
};

#pragma once

#include "annotate/canvas/AnnotateContentDraggingViewDelegate.h"
#include "drops/VSKDrop.h"
#include "upload/VeskUpload.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

class AnnotateContentDraggingView;
class QLabel;
class QPushButton;
struct Notification;

// The small floating panel shown in the bottom-right corner after a
// screenshot went to the upload pipeline: the captured image (which can be
// dragged out as a file through a drag handle over it), one status line, and Close, Copy content, Annotate
// and Copy link. It learns the drop when the upload starts, closes itself after
// the time chosen in the settings unless the pointer rests on it, and never
// follows the upload's progress or its end. Main thread.
class KivraThumbnailWindowController : public QWidget, public AnnotateContentDraggingViewDelegate
{
    Q_OBJECT
public:
    static constexpr int PanelWidth = 275;
    static constexpr int Margin = 14;
    static constexpr int FadeMs = 1000;

    // Opens the editor on a drop (the flag: open the local file at once);
    // installed by the annotation editor. Without one the request is logged.
    static std::function<void(const VSKDropRef& drop, bool isFromAnnotationCommand)>& openAnnotate;

    // Makes, fills and shows a panel for the upload.
    static KivraThumbnailWindowController* thumbnailWithScreenshotWithUpload(const VeskUploadRef& upload);
    // Makes the upload controller show a panel for each screenshot while the
    // screenshot action is 2, closing the one before at once.
    static void installForUploads();
    // The panel the upload controller shows now, if any.
    static KivraThumbnailWindowController* current();

    // "kivraPreviewTime" as seconds: 0 5, 1 10, 2 15, 3 30, 4 never (0), others 5.
    static double durationForPreviewTime(int previewTime);

    explicit KivraThumbnailWindowController(const VeskUploadRef& upload, QWidget* parent = nullptr);
    ~KivraThumbnailWindowController() override;

    void handleCloseWindowWithSender(QObject* sender = nullptr);
    // Closes without the fade (another panel replaces this one).
    void closeNow();
    void annotateTapped(QObject* sender);
    void linkTapped(QObject* sender);
    void copyContent(QObject* sender);
    void uploadStartedWithNotification(const Notification& notification);
    // The file a drag of the image delivers, or none (then no drag starts).
    void imageForDraggingViewWithCompletion(const std::function<void(const QUrl& file)>& completion) override;
    void toggleWindowFocus(bool focus, bool close) override;
    void refreshStatusText();

    double thumbnailWindowDuration() const { return m_thumbnailWindowDuration; }
    VSKDropRef drop() const { return m_drop; }
    VeskUploadRef upload() const { return m_upload; }
    QUrl dragURL() const { return m_dragURL; }
    bool didCopyContent() const { return m_didCopyContent; }
    bool isClosing() const { return m_closing; }
    bool closeTimerRunning() const { return m_timer.isActive(); }
    int closeTimerIntervalMs() const { return m_timer.interval(); }
    QLabel* textLabel() const { return m_textLabel; }
    QLabel* imageView() const { return m_imageView; }
    // The drag handle, without icon, over the whole preview image.
    AnnotateContentDraggingView* draggingView() const { return m_draggingView; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* copyContentButton() const { return m_copyContentButton; }
    QPushButton* annotateButton() const { return m_annotateButton; }
    QPushButton* copyLinkButton() const { return m_copyLinkButton; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void setPreviewImage(const QImage& image);
    void startCloseTimer();
    void mouseEnteredArea(const QString& title);
    void mouseExitedArea();
    void mouseMovedOverImage(const QPoint& position);
    void setStatus(const QString& text);
    void sendEvent(const QString& name, QObject* sender);

    VeskUploadRef m_upload;
    VSKDropRef m_drop;
    QUrl m_dragURL;
    double m_thumbnailWindowDuration = 5.0;
    bool m_didCopyContent = false;
    bool m_closing = false;
    QTimer m_timer;
    QLabel* m_textLabel = nullptr;
    QLabel* m_imageView = nullptr;
    AnnotateContentDraggingView* m_draggingView = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_copyContentButton = nullptr;
    QPushButton* m_annotateButton = nullptr;
    QPushButton* m_copyLinkButton = nullptr;
};

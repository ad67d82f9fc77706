/*
 * Shows a small floating panel with a preview of a fresh upload and lets the user drag the image
 * out, copy its content or link, or annotate it. installForUploads hooks it to the upload
 * controller, and each new upload replaces the panel before it. The panel starts with m_upload and
 * works with m_drop as soon as there is one; several actions fall back to the upload's own file or
 * bytes until then. A countdown closes the panel, pausing on hover and starting afresh when the
 * pointer leaves. Closing normally fades first, and m_closing marks that it has begun.
 */
#include "capture/KivraThumbnailWindowController.h"

#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/ServiceReachability.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUploadController.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kImageHeight = 155;

QPointer<KivraThumbnailWindowController>& lastPanel()
{
    // The guarded pointer turns null once the panel has deleted itself, so callers get a live
    // panel or null.
    static QPointer<KivraThumbnailWindowController> panel;
    return panel;
}

QPushButton* panelButton(const QString& text, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(title);
    // The hover text: eventFilter reads this property and shows it in the status line while the
    // pointer is on the button.
    button->setProperty("title", title);
    button->setCursor(Qt::ArrowCursor);
    // Clicking a button does not move the keyboard focus to it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255, 255, 255, 40);"
                                         " border: none; border-radius: 6px; padding: 4px 6px; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 80); }"));
    return button;
}

} // namespace

// The function object is allocated once and not freed, so no destructor runs for it at exit. It
// starts out empty, which is why annotateTapped tests it before calling.
std::function<void(const VSKDropRef&, bool)>& KivraThumbnailWindowController::openAnnotate =
    *new std::function<void(const VSKDropRef&, bool)>();

double KivraThumbnailWindowController::durationForPreviewTime(int previewTime)
{
    // The result is in seconds, and 0 means the panel stays until it is closed, since
    // startCloseTimer starts nothing for 0. A setting of 2 gives 15 s, a timer of 15000 ms; a
    // value outside 1 to 4 gives 5 s.
    switch (previewTime) {
    case 1:
        return 10;
    case 2:
        return 15;
    case 3:
        return 30;
    case 4:
        return 0;
    default:
        return 5;
    }
}

KivraThumbnailWindowController* KivraThumbnailWindowController::current()
{
    return lastPanel();
}

void KivraThumbnailWindowController::installForUploads()
{
    // The old panel goes at once, without its fade, so that two do not overlap in the same corner.
    // Only panels made through this hook are remembered by lastPanel.
    VeskUploadController::sharedController().showThumbnailForUpload = [](const VeskUploadRef& upload) {
        if (KivraThumbnailWindowController* previous = lastPanel())
            previous->closeNow();
        lastPanel() = thumbnailWithScreenshotWithUpload(upload);
    };
}

KivraThumbnailWindowController*
KivraThumbnailWindowController::thumbnailWithScreenshotWithUpload(const VeskUploadRef& upload)
{
    auto* panel = new KivraThumbnailWindowController(upload);
    // The panel frees itself when it closes. Callers must not delete it, and should hold it in a
    // QPointer if they keep it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Bottom right of the screen, 14 points from its edges.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // There may be no screen under the pointer; the primary one is used then, and without any
    // screen the panel keeps its default position.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect visible = screen->availableGeometry();
        // QRect::right() is the last column inside the rectangle, one less than the edge, hence
        // the + 1. On a 1920 wide area starting at 0 it is 1919, so the panel's right edge lands
        // at 1920 - 14 = 1906.
        panel->move(visible.right() + 1 - PanelWidth - Margin,
                    visible.bottom() + 1 - panel->height() - Margin);
    }
    // Made transparent before show(), so the panel does not flash at full strength ahead of the
    // fade.
    panel->setWindowOpacity(0);
    panel->show();
    panel->raise();
    panel->activateWindow();
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(FadeMs);
    // With no start value given, the animation begins at the current opacity, here 0.
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    Log::info(QStringLiteral("[thumbnail] shown for %1").arg(upload ? upload->filename() : QString()));
    return panel;
}

KivraThumbnailWindowController::KivraThumbnailWindowController(const VeskUploadRef& upload, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      m_upload(upload), m_drop(upload ? upload->drop() : VSKDropRef())
{
    setObjectName(QStringLiteral("KivraThumbnailWindowController"));
    setWindowTitle(QStringLiteral("Kivra Screenshot"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Single shot, because each countdown ends in one close request; startCloseTimer arms it again
    // when needed.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { handleCloseWindowWithSender(&m_timer); });

    // The drag file: <dragging cache>/[dropNameMising/]<uuid>/<file name>.
    const QString filename = upload ? upload->filename() : QString();
    QString folder = VeskPath::draggingCacheDirectory() + QLatin1Char('/');
    if (filename.isEmpty())
        folder += QStringLiteral("dropNameMising/");
    folder += upload ? upload->uuid() : QString();
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    QString dragFile = QDir(folder).filePath(filename);
    // With no copy in the dragging cache, a local upload is dragged from its own file.
    if (!QFileInfo::exists(dragFile) && upload && upload->fileURL().isLocalFile())
        dragFile = upload->fileURL().toLocalFile();
    m_dragURL = QUrl::fromLocalFile(dragFile);
    if (upload && !upload->fileData().isNull() && !filename.isEmpty()) {
        QFile file(dragFile);
        // A short write counts as a failure as well as a file that does not open. Either is just
        // logged, and the panel still appears.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(upload->fileData()) != upload->fileData().size())
            Log::warning(QStringLiteral("[thumbnail] the image could not be written for dragging: %1")
                             .arg(file.errorString()));
    }
    // This must precede windowDidLoad, which tries the drop's local file first for the preview.
    if (m_drop)
        m_drop->setLocalURL(m_drop->prepareCacheURL());
    // The callback captures this, so the destructor has to remove the observer. The Qt connection
    // below ends by itself with the panel.
    NotificationCenter::defaultCenter().addObserver(
        VeskUpload::StartedNotification,
        [this](const Notification& notification) { uploadStartedWithNotification(notification); }, this);
    connect(&ServiceReachability::shared(), &ServiceReachability::waitingChanged, this,
            &KivraThumbnailWindowController::refreshStatusText);
    // Comes last because it reads the upload and the drop and starts the close timer.
    windowDidLoad();
}

KivraThumbnailWindowController::~KivraThumbnailWindowController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void KivraThumbnailWindowController::windowDidLoad()
{
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("panelBackground"));
    background->setAttribute(Qt::WA_StyledBackground);
    background->setStyleSheet(QStringLiteral("#panelBackground { background: black; border-radius: 10px; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);

    m_imageView = new QLabel(background);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setFixedSize(PanelWidth, kImageHeight);
    m_imageView->setAlignment(Qt::AlignCenter);
    // Without tracking, move events would arrive only while a mouse button is held.
    m_imageView->setMouseTracking(true);
    m_imageView->installEventFilter(this);
    column->addWidget(m_imageView);
    // The whole preview is the drag handle; it lies under the close button.
    m_draggingView = new AnnotateContentDraggingView(this, m_imageView);
    m_draggingView->setObjectName(QStringLiteral("draggingView"));
    m_draggingView->setPixmap(QPixmap());
    m_draggingView->setGeometry(m_imageView->rect());

    // Created after the dragging view because later siblings stack on top; otherwise the handle
    // would take the presses meant for this button.
    m_closeButton = panelButton(QStringLiteral("✕"), QStringLiteral("Close"), m_imageView);
    m_closeButton->setFixedSize(35, 35);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0, 0, 0, 120);"
                                                " border: none; border-radius: 17px; }"));
    m_closeButton->move(6, 6);

    m_textLabel = new QLabel(background);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(m_textLabel);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 0, 8, 0);
    m_copyContentButton = panelButton(tr("Copy content"), QStringLiteral("Copy content"), background);
    m_annotateButton = panelButton(tr("Annotate"), QStringLiteral("Annotate"), background);
    m_copyLinkButton = panelButton(tr("Copy link"), QStringLiteral("Copy link"), background);
    row->addWidget(m_copyContentButton);
    row->addWidget(m_annotateButton);
    row->addWidget(m_copyLinkButton);
    column->addLayout(row);
    setFixedWidth(PanelWidth);
    // The height must be settled here: the panel is positioned from height() before it is first
    // shown.
    adjustSize();

    connect(m_closeButton, &QPushButton::clicked, this,
            [this] { handleCloseWindowWithSender(m_closeButton); });
    connect(m_copyContentButton, &QPushButton::clicked, this, [this] { copyContent(m_copyContentButton); });
    connect(m_annotateButton, &QPushButton::clicked, this, [this] { annotateTapped(m_annotateButton); });
    connect(m_copyLinkButton, &QPushButton::clicked, this, [this] { linkTapped(m_copyLinkButton); });
    // The filter is what shows each button's title on hover and holds the countdown meanwhile.
    for (QPushButton* button : {m_closeButton, m_copyContentButton, m_annotateButton, m_copyLinkButton})
        button->installEventFilter(this);

    // The preview: the drop's file, else the upload's bytes, else its file.
    QImage image;
    // A source that is absent or cannot be decoded leaves the image null, and the next one is
    // tried. If none works the preview stays blank while the rest of the panel is set up as usual.
    if (m_drop && m_drop->localURL().isLocalFile())
        image.load(m_drop->localURL().toLocalFile());
    if (image.isNull() && m_upload && !m_upload->fileData().isNull())
        image.loadFromData(m_upload->fileData());
    if (image.isNull() && m_upload && m_upload->fileURL().isLocalFile())
        image.load(m_upload->fileURL().toLocalFile());
    if (!image.isNull())
        setPreviewImage(image);

    // The setting is read once per panel, so a change takes effect with the next one.
    m_thumbnailWindowDuration = durationForPreviewTime(VeskPreferences::getPreviewTime());
    startCloseTimer();
    refreshStatusText();
}

void KivraThumbnailWindowController::setPreviewImage(const QImage& image)
{
    // Fills the image area, cropping what does not fit.
    const QSize area = m_imageView->size() * m_imageView->devicePixelRatioF();
    // Scaling by expanding makes both sides at least as large as the area, and the centred copy
    // trims the excess. For an area of 300 x 155, a 600 x 600 image becomes 300 x 300 and loses
    // (300 - 155) / 2 = 72 rows at the top and 73 at the bottom.
    QImage scaled = image.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    scaled = scaled.copy((scaled.width() - area.width()) / 2, (scaled.height() - area.height()) / 2,
                         area.width(), area.height());
    QPixmap pixmap = QPixmap::fromImage(scaled);
    // The pixmap was made in device pixels. Without this ratio a screen with a factor of 2 would
    // draw it at twice the label's size.
    pixmap.setDevicePixelRatio(m_imageView->devicePixelRatioF());
    m_imageView->setPixmap(pixmap);
}

void KivraThumbnailWindowController::startCloseTimer()
{
    m_timer.stop();
    // Each start runs the full duration again, not what was left of it. The m_closing test keeps a
    // pointer leaving during the fade from starting a new countdown.
    if (m_thumbnailWindowDuration > 0 && !m_closing)
        m_timer.start(int(m_thumbnailWindowDuration * 1000));
}

void KivraThumbnailWindowController::setStatus(const QString& text)
{
    m_textLabel->setText(text);
}

void KivraThumbnailWindowController::refreshStatusText()
{
    // No link yet while the service has not made the drop.
    const bool copiesLink = !m_didCopyContent && VeskPreferences::copyContentType() != 1;
    // The order of the cases matters. A missing drop comes first, as there is no link to speak of;
    // then copied content; then a pasteboard reported as changed since the upload, where claiming
    // a copied link would mislead.
    if (copiesLink && m_upload && !m_upload->drop())
        setStatus(ServiceReachability::shared().isWaiting() ? QStringLiteral("Waiting for the service…")
                                                            : QStringLiteral("Uploading…"));
    else if (m_didCopyContent || VeskPreferences::copyContentType() == 1)
        setStatus(QStringLiteral("Content copied"));
    else if (m_upload && VeskPasteboardController::userChangedPasteboardSinceUpload(m_upload.get()))
        setStatus(QStringLiteral("Drag screenshot"));
    else
        setStatus(QStringLiteral("Link copied"));
}

void KivraThumbnailWindowController::sendEvent(const QString& name, QObject* sender)
{
    // The sender only decides the medium that is reported: a button press passes its button, a
    // drag passes null and gets an empty medium.
    AnalyticsReporter::shared().trackEvent(name, {},
                                           sender ? KivraConstants::TrackCampaignMediumButton : QString());
}

// ---- Hover

void KivraThumbnailWindowController::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // An empty title stops the countdown but leaves the status text alone.
    mouseEnteredArea(QString());
}

void KivraThumbnailWindowController::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseExitedArea();
}

void KivraThumbnailWindowController::mouseEnteredArea(const QString& title)
{
    m_timer.stop();
    if (!title.isEmpty())
        setStatus(title);
}

void KivraThumbnailWindowController::mouseExitedArea()
{
    // Begins a full countdown again, then replaces any hover title with the real status.
    startCloseTimer();
    refreshStatusText();
    unsetCursor();
}

void KivraThumbnailWindowController::mouseMovedOverImage(const QPoint& position)
{
    // The close button lies inside the image area, so it is cut out here: over it the panel must
    // not promise a drag.
    if (m_imageView->rect().contains(position) && !m_closeButton->geometry().contains(position)) {
        m_imageView->setCursor(Qt::OpenHandCursor);
        setStatus(QStringLiteral("Drag screenshot"));
    } else {
        refreshStatusText();
        m_imageView->unsetCursor();
    }
}

bool KivraThumbnailWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_imageView) {
        switch (event->type()) {
        case QEvent::Enter:
            mouseEnteredArea(QString());
            break;
        case QEvent::Leave:
            mouseExitedArea();
            break;
        case QEvent::MouseMove:
            mouseMovedOverImage(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        default:
            break;
        }
        // The filter just watches. The events go on to the image, and likewise to the buttons
        // below.
        return QWidget::eventFilter(watched, event);
    }
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        if (event->type() == QEvent::Enter)
            mouseEnteredArea(button->property("title").toString());
        else if (event->type() == QEvent::Leave)
            mouseExitedArea();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Dragging the image out

void KivraThumbnailWindowController::imageForDraggingViewWithCompletion(
    const std::function<void(const QUrl& file)>& completion)
{
    sendEvent(QStringLiteral("post_capture_panel_dragged"), nullptr);
    // The drop's file is preferred to the drag file. The completion is called before this method
    // returns, at most once, and not at all when neither address is set.
    if (m_drop && !m_drop->localURL().isEmpty())
        completion(m_drop->localURL());
    else if (!m_dragURL.isEmpty())
        completion(m_dragURL);
}

void KivraThumbnailWindowController::toggleWindowFocus(bool focus, bool close)
{
    // Dims the panel to 0.3 while it is out of focus, such as during a drag, and restores it on
    // focus.
    setWindowOpacity(focus ? 1.0 : 0.3);
    if (focus && !close) {
        raise();
        activateWindow();
    } else if (close && VeskPreferences::shouldCloseQuickPreviewAfterDragging()) {
        handleCloseWindowWithSender(nullptr);
    } else if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
}

// ---- Buttons

void KivraThumbnailWindowController::linkTapped(QObject* sender)
{
    sendEvent(QStringLiteral("post_capture_panel_copy_link"), sender);
    // Without a drop there is nothing to link to, so the panel stays open for another try.
    if (!m_drop) {
        // No link yet: the panel says why.
        refreshStatusText();
        return;
    }
    VeskDropMenuManager::sharedManager().copyLinkForDrops({m_drop}, sender);
    VeskNotification::notifyLinkIsReadyToShare(m_drop, VeskPreferences::copyContentType());
    m_textLabel->show();
    handleCloseWindowWithSender(sender);
}

void KivraThumbnailWindowController::copyContent(QObject* sender)
{
    // Set before any refresh, so that refreshStatusText reports copied content from now on, even
    // if the preference is to copy links.
    m_didCopyContent = true;
    // The address alone is not enough, as the cached file may not be there yet; it has to exist on
    // disk.
    if (m_drop && !m_drop->localURL().isEmpty() && QFileInfo::exists(m_drop->localURL().toLocalFile())) {
        VeskPasteboardController::copyURLToClipboard(m_drop->localURL());
        VeskNotification::notifyCopyContentWithDropLink(m_drop);
        sendEvent(QStringLiteral("post_capture_copy_content"), sender);
        m_textLabel->show();
        handleCloseWindowWithSender(sender);
        return;
    }
    // The drag file stands in for the drop's. On this path the panel stays open and shows the new
    // status.
    if (!m_dragURL.isEmpty()) {
        VeskPasteboardController::copyURLToClipboard(m_dragURL);
        VeskNotification::notifyCopyContent();
    }
    refreshStatusText();
}

void KivraThumbnailWindowController::annotateTapped(QObject* sender)
{
    sendEvent(QStringLiteral("post_capture_panel_annotate_clicked"), sender);
    if (m_drop) {
        // The second argument tells the two cases apart: false for a drop that exists, true for
        // the provisional one made below.
        if (openAnnotate)
            openAnnotate(m_drop, false);
        else
            Log::info(QStringLiteral("[thumbnail] no annotation editor to open %1").arg(m_drop->name()));
        handleCloseWindowWithSender(sender);
        return;
    }
    // The upload is still running: the editor gets a provisional drop of the file.
    VSKDropRef provisional = VSKDrop::create();
    provisional->setName(m_upload ? m_upload->filename() : QString());
    provisional->setUuid(m_upload ? m_upload->uuid() : QString());
    // An upload held only in memory is saved first, giving it a file address for the step after
    // this one. If saving fails the address stays empty.
    if (m_upload && m_upload->fileURL().isEmpty() && !m_upload->fileData().isNull()) {
        if (const auto saved = VeskSaveToDiskController::sharedController().saveUploadData(
                m_upload->fileData(), m_upload->filename()))
            m_upload->setFileURL(*saved);
    }
    // Has to follow the block above, since it uses the file address that may just have been set.
    if (m_upload)
        VeskSaveToDiskController::sharedController().saveFileToDiskWith(
            m_upload->fileURL(), true, m_upload->filename(), provisional->folderId());
    provisional->setLocalURL(provisional->prepareCacheURL());
    if (openAnnotate)
        openAnnotate(provisional, true);
    else
        Log::info(QStringLiteral("[thumbnail] no annotation editor to open %1").arg(provisional->name()));
    setStatus(QStringLiteral("Upload in progress"));
    handleCloseWindowWithSender(sender);
}

// ---- The upload starting

void KivraThumbnailWindowController::uploadStartedWithNotification(const Notification& notification)
{
    // A notification carrying some other type yields a null reference and is ignored.
    const VeskUploadRef started = notification.object.value<VeskUploadRef>();
    if (!started)
        return;
    // Every panel hears about every upload, so they are matched by the uuid of their drops.
    const QString startedUuid = started->drop() ? started->drop()->uuid() : QString();
    const QString ownUuid = m_upload && m_upload->drop() ? m_upload->drop()->uuid() : QString();
    if (startedUuid != ownUuid)
        return;
    m_drop = started->drop();
    if (m_drop)
        m_drop->setLocalURL(m_drop->prepareCacheURL());
    // The update may run later from the event loop, so it holds a guarded pointer and checks it
    // before touching the panel.
    QPointer<KivraThumbnailWindowController> self(this);
    const auto visible = [self] {
        if (!self)
            return;
        self->refreshStatusText();
        self->m_annotateButton->show();
        self->m_copyLinkButton->show();
    };
    // Widgets may be used only from their own thread. When the notification comes from another
    // one, the update is queued to the panel's thread.
    if (thread() == QThread::currentThread())
        visible();
    else
        QMetaObject::invokeMethod(this, visible, Qt::QueuedConnection);
}

// ---- Closing

void KivraThumbnailWindowController::handleCloseWindowWithSender(QObject* sender)
{
    Q_UNUSED(sender);
    // The timer, the buttons and the end of a drag can all ask to close; the first one wins and
    // the rest do nothing.
    if (m_closing)
        return;
    m_closing = true;
    m_timer.stop();
    // Hovering the image must no longer change the status or cursor during the fade.
    m_imageView->removeEventFilter(this);
    // A drag may have left the panel at 0.3, and the fade starts from the current opacity.
    setWindowOpacity(1.0);
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(FadeMs);
    fade->setEndValue(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Closes when the fade has run its time. The call is bound to the panel, so it is dropped if
    // the panel is destroyed earlier.
    QTimer::singleShot(FadeMs, this, [this] { close(); });
}

void KivraThumbnailWindowController::closeNow()
{
    // Set even without a fade, so that late hover events cannot start the countdown and a further
    // close request is ignored.
    m_closing = true;
    m_timer.stop();
    close();
}

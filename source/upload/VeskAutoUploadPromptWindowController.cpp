/*
 * Carries one accepted offer through a chain of steps that can stop early: startAutoUpload prompts
 * for a folder, handleGrantedScreenshotsFolder checks and stores it,
 * uploadTriggeringScreenshotWithGrantedURL hands over the file, and uploadStarted presents the
 * card. The triggering path must be set before startAutoUpload, because it decides both the folder
 * passed to the prompt and the file that is uploaded. Upload events arrive as notifications whose
 * observers are registered under this object. close() drops them all, and m_closed tells a later
 * startAutoUpload to register for failures again.
 */
#include "upload/VeskAutoUploadPromptWindowController.h"

#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/CompositingManager.h"
#include "service/VeskSegmentEvent.h"
#include "upload/ScreenshotFolderScan.h"
#include "upload/VeskAutoUploadCardButton.h"
#include "upload/VeskAutoUploadSuccessView.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int CardMargin = 20;
constexpr int CloseOutsideFolderMs = 500;

QString folderPath(const QUrl& folder)
{
    return QDir::cleanPath(folder.toLocalFile());
}

} // namespace

VeskAutoUploadPromptWindowController::VeskAutoUploadPromptWindowController(QObject* parent) : QObject(parent)
{
    buildWindow();
    observeFailures();
}

VeskAutoUploadPromptWindowController::~VeskAutoUploadPromptWindowController()
{
    // The observer callbacks capture a bare this, so they must be gone before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VeskAutoUploadPromptWindowController::buildWindow()
{
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    m_window->setObjectName(QStringLiteral("autoUploadLinkCard"));
    m_window->setWindowTitle(tr("Your link is ready"));
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    // m_window belongs to a unique_ptr; if Qt also deleted the widget on close, it would be freed
    // twice.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QHBoxLayout(m_window.get());
    layout->setContentsMargins(CardMargin, CardMargin, CardMargin, CardMargin);
    // Escape is the close button, Return and Enter are "Got it".
    m_window->setFocusPolicy(Qt::StrongFocus);
    m_window->installEventFilter(this);
}

bool VeskAutoUploadPromptWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.get() || event->type() != QEvent::KeyPress || !m_cardView)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad arrives with KeypadModifier, so that flag is masked out. With
    // another modifier held, as in Ctrl+Return, the key is left to normal handling.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (key->key() == Qt::Key_Escape) {
        // Clicking in code emits the same clicked signal as the mouse, so the key reaches close()
        // by way of the card's closeRequested.
        m_cardView->closeButton()->click();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        m_cardView->gotItButton()->click();
        return true;
    }
    return false;
}

void VeskAutoUploadPromptWindowController::observeFailures()
{
    NotificationCenter::defaultCenter().addObserver(
        VeskUpload::FailedNotification,
        [this](const Notification& notification) { uploadFailed(notification); }, this);
}

void VeskAutoUploadPromptWindowController::startAutoUpload()
{
    // close() removed the failure observer, so a reopened controller needs it back. On a first run
    // the constructor's registration still stands, and a second one would call uploadFailed twice
    // for each failure.
    if (m_closed) {
        m_closed = false;
        observeFailures();
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_triggeringPath).absolutePath());
    // The answer may come after this object is gone; the QPointer then reads null and the answer
    // is dropped.
    QPointer<VeskAutoUploadPromptWindowController> self(this);
    VeskUploadController::sharedController().promptForAccessWithWindow(nullptr, folder, [self](QUrl granted) {
        if (self)
            self->handleGrantedScreenshotsFolder(granted);
    });
}

void VeskAutoUploadPromptWindowController::handleGrantedScreenshotsFolder(const QUrl& folder)
{
    if (folder.isEmpty())
        return;
    if (!folderContainsScreenshots(folder)) {
        Log::info(QStringLiteral("[auto-upload] No screenshots found in %1").arg(folder.toLocalFile()));
        if (m_incorrectFolderHandler)
            m_incorrectFolderHandler();
        return;
    }
    // The folder is stored first because the monitor that automatic upload starts is made for the
    // stored folder.
    VeskPreferences::setScreenshotsURL(folder);
    VeskUploadController::sharedController().enableAutouploadingScreenshots(
        KivraConstants::TrackCampaignMediumModal);
    uploadTriggeringScreenshotWithGrantedURL(folder);
}

bool VeskAutoUploadPromptWindowController::folderContainsScreenshots(const QUrl& folder)
{
    // An address that is not a local file is refused before the scan, since folderPath would turn
    // it into an empty path.
    return folder.isLocalFile() && ScreenshotFolderScan::containsScreenshot(folderPath(folder));
}

void VeskAutoUploadPromptWindowController::uploadTriggeringScreenshotWithGrantedURL(const QUrl& folder)
{
    const QString granted = folderPath(folder);
    // The trailing slash keeps sibling folders apart: without it "/home/u/Shots" would also match
    // "/home/u/Shots2/a.png". The root folder already ends in a slash and must not get a second
    // one.
    const QString prefix = granted.endsWith(u'/') ? granted : granted + u'/';
    if (!m_triggeringPath.startsWith(prefix)) {
        QPointer<VeskAutoUploadPromptWindowController> self(this);
        // The file lies outside the granted folder, so it is not uploaded and no card appears. The
        // stored folder and automatic upload, both set by the caller, stay as they are.
        QTimer::singleShot(CloseOutsideFolderMs, this, [self] {
            if (self)
                self->close();
        });
        return;
    }
    // An observer left from an earlier call is replaced, so one start cannot present two cards.
    // The new one is registered before uploadFiles, so a start announced during that call is still
    // seen.
    NotificationCenter::defaultCenter().removeObserver(m_startedObserver);
    m_startedObserver = NotificationCenter::defaultCenter().addObserver(
        VeskUpload::StartedNotification,
        [this](const Notification& notification) { uploadStarted(notification); }, this);
    VeskUploadController::sharedController().uploadFiles(
        {QUrl::fromLocalFile(m_triggeringPath)},
        VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceScreenshot));
}

void VeskAutoUploadPromptWindowController::uploadStarted(const Notification& notification)
{
    // Only the first upload that starts after the hand-over counts.
    NotificationCenter::defaultCenter().removeObserver(m_startedObserver);
    m_startedObserver = 0;
    const auto upload = notification.object.value<VeskUploadRef>();
    // Without an upload or a drop the link is empty; the card still appears, with no link text and
    // nothing to copy or open.
    const QUrl link = upload && upload->drop() ? upload->drop()->shareURL() : QUrl();
    presentLinkReadyCardWithShareURL(link);
}

void VeskAutoUploadPromptWindowController::uploadFailed(const Notification&)
{
    close();
}

void VeskAutoUploadPromptWindowController::presentLinkReadyCardWithShareURL(const QUrl& url)
{
    // Deleting the old card also takes it out of the window's layout, so a repeated call does not
    // stack two cards.
    if (m_cardView)
        delete m_cardView.data();
    auto* card = new VeskAutoUploadSuccessView(m_window.get());
    m_cardView = card;
    card->configureWithShareURL(url);
    m_window->layout()->addWidget(card);
    connect(card, &VeskAutoUploadSuccessView::closeRequested, this,
            &VeskAutoUploadPromptWindowController::close);

    // The height is measured after the card has its content, then fixed, and the window adds the
    // margin on both sides: a card of 380 by 300 gives a window of 420 by 340.
    const int height = card->fittingHeight();
    card->setFixedHeight(height);
    const QSize size(VeskAutoUploadSuccessView::preferredWidth() + 2 * CardMargin, height + 2 * CardMargin);
    m_window->setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    // Without a compositing manager the transparent margin would paint
    // opaque: the window is cut to the card's shape instead.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !CompositingManager::isRunning()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(CardMargin, CardMargin, size.width() - 2 * CardMargin, height), 16, 16);
        m_window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VeskAutoUploadPromptWindowController::close()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_startedObserver = 0;
    // Remembering the earlier state makes closed() fire once per run, even when a failure and a
    // click both end here. m_closed is set before the signal, so slots already see isClosed() as
    // true.
    const bool wasOpen = !m_closed;
    m_closed = true;
    // The card is hidden with the window but not deleted: this call may be running inside the
    // card's own closeRequested signal.
    if (m_window)
        m_window->hide();
    if (wasOpen)
        emit closed();
}

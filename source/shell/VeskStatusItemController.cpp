/*
 * Runs the status item: an icon in the system tray, or a small window at the top right where there
 * is no tray. Notifications about uploads, network, account and popover set the state of one
 * VeskStatusItemView, whose drawn image is copied to the tray icon. Clicks from either form meet
 * in handleStatusItemClick(), which finishes a recording or toggles the main window. During a
 * recording an indicator view joins the window's layout, with a second tray entry when a tray icon
 * exists. The constructor builds everything, but nothing appears until show() is called.
 */
#include "shell/VeskStatusItemController.h"

#include "mainwindow/VeskWindowController.h"
#include "notifications/KivraUpdateController.h"

#include <algorithm>

#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/controls/MenuPlaces.h"
#include "notifications/UserNotificationsHost.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/SelfPlacedWindow.h"
#include "recordings/SCContext.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEvent.h"
#include "shell/KivraMenuCommands.h"
#include "shell/VeskStatusItemView.h"
#include "shell/VeskStatusRecordingView.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>

namespace {
const QString UploadCompleted = QStringLiteral("VeskUploadCompletedNotification");
const QString UploadFailed = QStringLiteral("VeskUploadFailedNotification");
const QString SetDefaultStatus = QStringLiteral("VeskSetDefaultStatusNotification");
const QString UploadProgressed = QStringLiteral("VeskUploadProgressedNotification");
// The status bar's thickness where the item is a window of its own.
constexpr int BarThickness = 22;

// The progress an upload report carries: the upload record's "progress"
// property, or the "progress" entry when it comes as a map.
double uploadProgressOf(const QVariant& upload)
{
    // The shared record is tried first, then a plain QObject, then a map. A null record or a
    // missing entry gives 0, which updateProgress() treats as no progress; a map with progress 0.4
    // gives 0.4.
    if (upload.canConvert<VeskUploadRef>()) {
        const VeskUploadRef record = upload.value<VeskUploadRef>();
        return record ? record->progress() : 0;
    }
    if (upload.canConvert<QObject*>()) {
        if (const QObject* record = upload.value<QObject*>())
            return record->property("progress").toDouble();
        return 0;
    }
    return upload.toMap().value(QStringLiteral("progress")).toDouble();
}

// Whether a failed upload carries an error: the upload record's "error"
// property, or the "error" entry when it comes as a map.
bool uploadHasError(const QVariant& upload)
{
    // A typed record answers directly through its optional error; the other two forms are reduced
    // to one QVariant and judged together below.
    if (upload.canConvert<VeskUploadRef>()) {
        const VeskUploadRef record = upload.value<VeskUploadRef>();
        return record && record->error().has_value();
    }
    QVariant error;
    if (upload.canConvert<QObject*>()) {
        if (const QObject* record = upload.value<QObject*>())
            error = record->property("error");
    } else if (upload.canConvert<QVariantMap>()) {
        error = upload.toMap().value(QStringLiteral("error"));
    }
    if (!error.isValid() || error.isNull())
        return false;
    // An empty string counts as no error, while a value of another type, such as a number, counts
    // as one. The string needs its own test because isNull() in Qt 6 does not look inside the
    // QString.
    return error.typeId() != QMetaType::QString || !error.toString().isEmpty();
}
} // namespace

VeskStatusItemController::VeskStatusItemController(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_commands(new KivraMenuCommands(this))
{
    // The account's part of the menu follows the account (see accountChanged).
    m_accountItem = m_menu->addAction(QString());
    // A label that names the account, not a command, so it cannot be chosen.
    m_accountItem->setEnabled(false);
    m_signInItem =
        m_menu->addAction(tr("Sign In..."), this, [] { WindowServices::shared().showMainWindow(); });
    m_signOutItem = m_menu->addAction(tr("Sign Out"), this, [this] {
        m_commands->perform(QStringLiteral("signOut:"), KivraConstants::TrackCampaignMediumMenu);
    });
    m_signOutItem->setProperty(KivraMenuCommands::ActionProperty, QStringLiteral("signOut:"));
    m_notificationsItem = m_menu->addAction(
        tr("Notifications"), this, [] { UserNotificationsHost::shared().toggleNotificationsPanel(); });
    m_menu->addSeparator();
    m_commands->populate(m_menu.get());
    // populate() may already have added this entry. Comparing the titles keeps it from appearing
    // twice, so both places must use the same title constant.
    if (!std::any_of(m_menu->actions().cbegin(), m_menu->actions().cend(), [](const QAction* action) {
            return action->text() == KivraUpdateController::CheckForUpdatesTitle;
        }))
        m_menu->addAction(KivraUpdateController::CheckForUpdatesTitle, this,
                          [] { KivraUpdateController::shared().checkForUpdates(true); });
    m_menu->addAction(tr("Quit Kivra"), this, &VeskStatusItemController::quitRequested);

    // Built even when a tray will be used: the view inside it draws the icon that the tray shows,
    // and the window itself then stays hidden.
    m_window =
        std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_window->setWindowTitle(QStringLiteral("Kivra"));
    m_window->setObjectName(QStringLiteral("KivraStatusItemWindow"));
    // At the top right and above the other windows on a Wayland session too.
    SelfPlacedWindow::apply(m_window.get());
    m_window->setAcceptDrops(true);
    auto* layout = new QHBoxLayout(m_window.get());
    layout->setContentsMargins(2, 2, 2, 2);
    m_view = new VeskStatusItemView(m_window.get());
    m_view->setToolTip(QStringLiteral("Kivra"));
    // The icon sits in a box layout so that the recording indicator can later be inserted at index
    // 0, to its left.
    layout->addWidget(m_view);
    m_window->adjustSize();

    connect(m_view, &VeskStatusItemView::mouseDown, this, &VeskStatusItemController::statusViewMouseDown);
    connect(m_view, &VeskStatusItemView::rightMouseDown, this,
            &VeskStatusItemController::statusViewRightMouseDown);
    m_view->setDropHandler([](const QMimeData* drag) {
        Log::info(QStringLiteral("[statusitem] content dropped on the status item: %1")
                      .arg(drag->formats().join(QLatin1String(", "))));
        return VeskPasteboardController::handleDrag(drag, VeskSegmentEvent::eventDropCreatedWithUploadSource(
                                                              KivraConstants::TrackUploadSourceDragAndDrop));
    });
    // Connected before the first state change below, so that later repaints reach the tray icon
    // once there is one.
    connect(m_view, &VeskStatusItemView::iconChanged, this, &VeskStatusItemController::updateTrayIcon);

    observeNotifications();
    // Must be set before updateAccountItems(), which reads m_signedIn to choose the visible
    // entries.
    m_signedIn = VeskAccountController::hasValidAccount();
    updateAccountItems();
    // Only the signed-out start needs a state of its own; a signed-in start leaves the view in the
    // state it was made with.
    if (!m_signedIn) {
        logAccountState();
        showError();
    }
}

VeskStatusItemController::~VeskStatusItemController()
{
    // The observers' lambdas hold this object's address, so they have to go before it does.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_tray)
        m_tray->hide();
    // Clears the shared id only if it is still this window's. internalWinId() is used because it
    // gives 0 for a window that has no native handle, where winId() would create one.
    if (m_window && m_window->internalWinId() &&
        SCContext::statusItemWindowID() == quint32(m_window->internalWinId()))
        SCContext::setStatusItemWindowID(0);
}

// Registers each observer with this object as its last argument, the same key by which the
// destructor removes them all in one call.
void VeskStatusItemController::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        UploadCompleted, [this](const Notification&) { showSuccessStatusItem(); }, this);
    center.addObserver(
        UploadFailed, [this](const Notification& notification) { uploadFailed(notification); }, this);
    center.addObserver(
        KivraNotificationNames::PopoverWindowDidShow,
        [this](const Notification&) { popoverWindowDidShow(true); }, this);
    center.addObserver(
        KivraNotificationNames::PopoverWindowDidHide,
        [this](const Notification&) { popoverWindowDidShow(false); }, this);
    center.addObserver(
        KivraNotificationNames::NetworkReachable, [this](const Notification&) { setDefaultStatusItem(); },
        this);
    center.addObserver(
        SetDefaultStatus, [this](const Notification&) { setDefaultStatusItem(); }, this);
    center.addObserver(
        KivraNotificationNames::NetworkUnreachable, [this](const Notification&) { networkUnreachable(); },
        this);
    center.addObserver(
        KivraNotificationNames::UserNotificationShouldBeShowed,
        [this](const Notification&) { setNotificationItem(); }, this);
    // The upload controller's progress; reported with every change.
    center.addObserver(
        UploadProgressed,
        [this](const Notification& notification) {
            // A provider set through setUploadProgressProvider() takes precedence; the value
            // inside the notification is used only without one.
            updateProgress(m_uploadProgress ? m_uploadProgress() : uploadProgressOf(notification.object));
        },
        this);
    // The account coming and going: read again after every change of the
    // controller's account (a sign-in sets it only after its notification).
    center.addObserver(
        KivraNotificationNames::AccountDidChange, [this](const Notification&) { accountChanged(); }, this);
    center.addObserver(
        KivraNotificationNames::AccountDidSignOut, [this](const Notification&) { accountChanged(); }, this);
}

// Draws the letter K on a rounded square in four sizes, so the desktop can pick one near the size
// it needs instead of scaling a single image.
QIcon VeskStatusItemController::placeholderIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Leaves a margin of one pixel. At size 22 the square is 20 by 20 with a corner radius of
        // 4.4, and the letter below is int(13.64) = 13 pixels high.
        path.addRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        painter.fillPath(path, QColor(0x3d, 0x5a, 0xfe));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(int(size * 0.62));
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("K"));
        // Painting has to end before the pixmap is copied into the icon, as a pixmap should not be
        // shared while a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Looks for a tray at each call. The tray icon is made once and reused later; without a tray the
// window is placed and shown instead.
void VeskStatusItemController::show()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(this);
            m_tray->setToolTip(QStringLiteral("Kivra"));
            m_tray->setContextMenu(m_menu.get());
            connect(m_tray, &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason reason) {
                        // Only a plain click counts here; the context menu set above opens without
                        // this handler's help.
                        if (reason == QSystemTrayIcon::Trigger)
                            handleStatusItemClick();
                    });
            // The icon needs an image before it is shown, since a tray icon without one does not
            // appear.
            updateTrayIcon();
        }
        m_tray->show();
        Log::info(QStringLiteral("[statusitem] status item shown in the system tray"));
        return;
    }
    // Placed before it is shown, so that it does not first appear elsewhere and then jump.
    m_window->move(fallbackWindowPosition());
    m_window->show();
    // Recordings keep the status item (it shows the recording's time).
    SCContext::setStatusItemWindowID(quint32(m_window->winId()));
    Log::info(QStringLiteral("[statusitem] no system tray; status item shown as a window at the top right"));
}

// Keeps the window against the right edge. With an area from 0 to 1919 and a window 40 wide, x is
// 1919 - 40 - 8 = 1871; with no screen the present position is kept.
QPoint VeskStatusItemController::fallbackWindowPosition() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return m_window->pos();
    const QRect area = screen->availableGeometry();
    return {area.right() - m_window->width() - 8, area.top() + 8};
}

// Finds where the status item stands, from the best source to the weakest: the tray icon, then the
// visible window, then the place the window would take. The last step gives a usable rectangle
// even before show().
QRect VeskStatusItemController::anchorGeometry() const
{
    if (m_tray && m_tray->isVisible()) {
        const QRect icon = m_tray->geometry();
        // Some desktops do not report where a tray icon is and give an empty rectangle, which
        // would be useless as an anchor.
        if (!icon.isEmpty())
            return icon;
    }
    if (m_window->isVisible())
        return m_window->frameGeometry();
    return QRect(fallbackWindowPosition(), m_window->size());
}

bool VeskStatusItemController::isShown() const
{
    return (m_tray && m_tray->isVisible()) || (m_window && m_window->isVisible());
}

void VeskStatusItemController::showMessage(const QString& title, const QString& text)
{
    // Messages go through the tray icon, so in the window form they are dropped.
    if (m_tray && m_tray->isVisible())
        m_tray->showMessage(title, text);
}

void VeskStatusItemController::updateTrayIcon()
{
    // Does nothing before show() has made the tray icon; show() calls this itself to catch up with
    // the present state.
    if (m_tray)
        m_tray->setIcon(QIcon(QPixmap::fromImage(m_view->iconImage())));
}

VeskStatusItemState VeskStatusItemController::status() const
{
    return m_view->state();
}

void VeskStatusItemController::setIsProcessingRecordingCheck(std::function<bool()> isProcessing)
{
    m_isProcessingRecording = std::move(isProcessing);
}

// The common way back to the plain icon. The check runs each time, so a recording still being
// processed keeps the progress icon when, for example, a popover closes or the network returns.
void VeskStatusItemController::setDefaultStatusItem()
{
    m_view->setState(VeskStatusItemStateDefault);
    if (m_isProcessingRecording && m_isProcessingRecording())
        m_view->setState(VeskStatusItemStateIndeterminateProgress);
}

void VeskStatusItemController::showError()
{
    m_view->setState(VeskStatusItemStateError);
}

void VeskStatusItemController::showIndeterminateUploadProgress()
{
    m_view->setState(VeskStatusItemStateIndeterminateProgress);
}

void VeskStatusItemController::setNotificationItem()
{
    m_view->setState(VeskStatusItemStateNotification);
}

void VeskStatusItemController::networkUnreachable()
{
    m_view->setState(VeskStatusItemStateUnreachable);
}

void VeskStatusItemController::showSuccessStatusItem()
{
    m_view->flashState(VeskStatusItemStateSuccess);
}

void VeskStatusItemController::uploadFailed(const Notification& notification)
{
    // A failure report without an error leaves the icon as it is.
    if (uploadHasError(notification.object))
        m_view->flashState(VeskStatusItemStateError);
}

void VeskStatusItemController::updateProgress(double progress)
{
    // Both ends mean that no upload is under way: 0 and 1 return to the default icon, while 0.4 is
    // drawn as progress.
    if (progress == 0 || progress >= 1)
        setDefaultStatusItem();
    else
        m_view->setProgress(progress);
}

void VeskStatusItemController::setSelected(bool selected)
{
    m_view->setSelected(selected);
}

void VeskStatusItemController::setProcessingRecording()
{
    // The indicator belongs to a running recording, so it goes before the icon turns to
    // processing.
    hideReadyForRecordingFullScreen();
    showIndeterminateUploadProgress();
}

// Reads the account afresh instead of relying on the notification, so the same method serves
// sign-in and sign-out.
void VeskStatusItemController::accountChanged()
{
    const bool signedIn = VeskAccountController::hasValidAccount();
    const bool changed = signedIn != m_signedIn;
    m_signedIn = signedIn;
    // Only the log line depends on a change. The menu and the icon are refreshed each time,
    // because another account can replace the first while the signed-in flag stays true.
    if (changed)
        logAccountState();
    updateAccountItems();
    if (signedIn)
        setDefaultStatusItem();
    else
        showError();
}

void VeskStatusItemController::logAccountState() const
{
    Log::info(m_signedIn ? QStringLiteral("[statusitem] signed in: default icon, menu for the signed-in user")
                         : QStringLiteral("[statusitem] signed out: error icon, sign-in menu"));
}

void VeskStatusItemController::updateAccountItems()
{
    // When signed out the email stays empty, and the entry that would show it is hidden below.
    const auto account = m_signedIn ? VeskAccountController::sharedController().account() : nullptr;
    const QString email = account ? account->email() : QString();
    // An account without an email still gets a readable label instead of an unfinished sentence.
    m_accountItem->setText(email.isEmpty() ? tr("Signed in") : tr("Signed in as %1").arg(email));
    m_accountItem->setVisible(m_signedIn);
    m_signOutItem->setVisible(m_signedIn);
    m_signInItem->setVisible(!m_signedIn);
    m_notificationsItem->setVisible(m_signedIn);
}

void VeskStatusItemController::popoverWindowDidShow(bool shown)
{
    // The selection follows the popover's own reports, not the click, so it stays right when the
    // window is opened or closed by other means; toggleWindow() relies on it.
    setSelected(shown);
    // Opening or closing the popover also replaces a leftover state such as the notification icon.
    setDefaultStatusItem();
}

void VeskStatusItemController::toggleWindow()
{
    // A live window controller knows its own state and decides for itself; the selection is
    // consulted only when there is none.
    if (auto* controller = VeskWindowController::current()) {
        controller->toggleWindow(QStringLiteral("status_item"));
        return;
    }
    // The main window reports its opening and closing, which selects the item.
    if (m_view->isSelected())
        WindowServices::shared().hideMainWindow();
    else
        WindowServices::shared().showMainWindow();
}

void VeskStatusItemController::setUploadProgressProvider(std::function<double()> progress)
{
    m_uploadProgress = std::move(progress);
}

void VeskStatusItemController::handleStatusItemClick()
{
    // A click on the indicator's button is used up here even when no finish action is set, so it
    // does not toggle the window.
    if (isPointerOverRecordingIndicatorButton()) {
        if (m_finishRecordingAction)
            m_finishRecordingAction();
        return;
    }
    toggleWindow();
}

bool VeskStatusItemController::isRecordingIndicatorShown() const
{
    // The view object outlives its showing: hiding only takes away its parent. The parent is
    // therefore the test, and a non-null pointer alone would not prove that the indicator is
    // shown.
    return m_recordingView && m_recordingView->parentWidget() == m_window.get();
}

bool VeskStatusItemController::isPointerOverRecordingIndicatorButton() const
{
    if (!isRecordingIndicatorShown())
        return false;
    // The tray entry is the indicator's button itself.
    if (m_recordingTray && m_recordingTray->isVisible() &&
        m_recordingTray->geometry().contains(QCursor::pos()))
        return m_recordingView->mainButton()->isEnabled();
    // The cursor's position is global and has to be mapped into the window's coordinates first.
    return m_recordingView->isActionButtonHitAtPoint(m_window->mapFromGlobal(QCursor::pos()));
}

int VeskStatusItemController::statusItemLength() const
{
    // While the indicator is shown the length is its width plus 30, so a view 60 wide gives 90;
    // otherwise it is the fixed length.
    return isRecordingIndicatorShown() ? m_recordingView->width() + 30 : StatusItemLength;
}

void VeskStatusItemController::layoutStatusBarViews()
{
    // The size comes first, because fallbackWindowPosition() subtracts the new width: growing from
    // 40 to 120 moves the left edge 80 to the left.
    m_window->adjustSize();
    // Without a tray the window is the status item at the top right: it grows
    // and shrinks to the left, so the recording indicator stays on the screen.
    if (m_window->isVisible() && !(m_tray && m_tray->isVisible()))
        m_window->move(fallbackWindowPosition());
    // The timer value is empty until a first time arrives; until then the tray entry keeps its
    // plain tooltip.
    if (m_recordingTray && m_recordingView && m_recordingView->lastTimerValue())
        m_recordingTray->setToolTip(tr("Recording %1").arg(*m_recordingView->lastTimerValue()));
}

// Sets up the indicator for a new recording. finishRecording is kept for the clicks on the button,
// while enableWebcamAction is called once, during this call.
void VeskStatusItemController::setReadyForRecordingFullScreen(std::function<void()> finishRecording,
                                                              std::function<void()> enableWebcamAction)
{
    // Removes an earlier indicator first. It has to precede the assignment of
    // m_finishRecordingAction below, which it would otherwise clear.
    hideReadyForRecordingFullScreen();
    m_recordingView = std::make_unique<VeskStatusRecordingView>(BarThickness, m_window.get());
    // Beside the icon, on its left.
    if (auto* layout = qobject_cast<QBoxLayout*>(m_window->layout()))
        layout->insertWidget(0, m_recordingView.get());
    // The widget is added to a window that may already be visible, where a new child stays hidden
    // until it is shown.
    m_recordingView->show();
    m_finishRecordingAction = std::move(finishRecording);
    // The view's action may be called after the controller is gone; the guarded pointer is then
    // null and the click does nothing.
    QPointer<VeskStatusItemController> self(this);
    m_recordingView->setMainAction([self] {
        if (self)
            self->handleStatusItemClick();
    });
    // Presses beside the button are presses on the item.
    connect(m_recordingView.get(), &VeskStatusRecordingView::mouseDown, this,
            &VeskStatusItemController::statusViewMouseDown);
    connect(m_recordingView.get(), &VeskStatusRecordingView::rightMouseDown, this,
            &VeskStatusItemController::statusViewRightMouseDown);
    // With a tray the window is normally hidden, and the indicator in it with it, so a second tray
    // entry stands for the indicator.
    if (m_tray) {
        m_recordingTray = new QSystemTrayIcon(VeskStatusRecordingView::indicatorIcon(), this);
        m_recordingTray->setToolTip(tr("Recording"));
        connect(m_recordingTray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A late activation can arrive after the indicator was hidden, and
                    // m_recordingView must not be used then.
                    if (reason != QSystemTrayIcon::Trigger || !isRecordingIndicatorShown())
                        return;
                    // Before the first elapsed time the button is off: the click
                    // toggles the window, as a click on the icon would.
                    if (!m_recordingView->mainButton()->isEnabled())
                        toggleWindow();
                    else if (m_finishRecordingAction)
                        m_finishRecordingAction();
                });
        m_recordingTray->show();
    }
    if (enableWebcamAction)
        enableWebcamAction();
    layoutStatusBarViews();
}

void VeskStatusItemController::setupRecordingTimeViewWithValue(const std::optional<QString>& value)
{
    if (!m_recordingView)
        return;
    // The new text can change the view's width, so the layout is redone after it, never before.
    m_recordingView->setupRecordingTimeViewWithValue(value);
    layoutStatusBarViews();
}

void VeskStatusItemController::hideReadyForRecordingFullScreen()
{
    // Widgets may be touched only on their own thread. A call from another thread queues itself on
    // this object's thread and returns at once, before the indicator is gone.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &VeskStatusItemController::hideReadyForRecordingFullScreen,
                                  Qt::QueuedConnection);
        return;
    }
    // Cleared first, so that no later click can finish a recording whose indicator is being
    // removed.
    m_finishRecordingAction = nullptr;
    if (m_recordingTray) {
        m_recordingTray->hide();
        // Deleted later because this call can come from the icon's own activated signal, by way of
        // the finish action.
        m_recordingTray->deleteLater();
    }
    if (isRecordingIndicatorShown()) {
        if (m_window->layout())
            m_window->layout()->removeWidget(m_recordingView.get());
        m_recordingView->hide();
        // Without a parent the view belongs to m_recordingView alone. It is hidden but not
        // destroyed, so a call made from its own button returns into a live object; the next
        // recording replaces it.
        m_recordingView->setParent(nullptr);
    }
    // Shrinks the window again and, where it is the status item, moves it back to the right edge.
    layoutStatusBarViews();
}

void VeskStatusItemController::statusViewMouseDown(Qt::KeyboardModifiers modifiers)
{
    // Alt with a click opens the menu, as the right button does; other modifiers count as a plain
    // click.
    if (modifiers.testFlag(Qt::AltModifier))
        popUpMenu();
    else
        handleStatusItemClick();
}

void VeskStatusItemController::statusViewRightMouseDown()
{
    popUpMenu();
}

void VeskStatusItemController::popUpMenu()
{
    // popup(), not exec(): the main thread is never held.
    m_menu->popup(m_view->isVisible() ? m_view->mapToGlobal(QPoint(0, m_view->height())) : QCursor::pos());
    // Where each entry shows, for whoever reads the log (the tests click them).
    Log::info(QStringLiteral("[statusitem] menu shown: %1").arg(MenuPlaces::of(m_menu.get())));
}

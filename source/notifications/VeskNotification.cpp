/*
 * Builds desktop notices about drops and links, and acts on clicks on them. The notify methods
 * choose texts and a link, then meet in the longest notifyWithTitle, which has buildRequest pack
 * them into a request and adds it on the main thread. What a click needs travels in the request's
 * userInfo: the activated signal brings that map back to performNotificationActionForUserInfo,
 * which tries the drop id first, then the link, then the notification panel. Opening anything goes
 * through the replaceable host.
 */
#include "notifications/VeskNotification.h"

#include "foundation/VeskPreferences.h"
#include "notifications/UserNotificationsService.h"
#include "notifications/VeskNotificationHost.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/SystemNotifications.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace {

// Guards gHost only. The two pointers below have no lock; addNotificationRequest reaches them
// through the main thread.
QMutex gHostLock;
std::shared_ptr<VeskNotificationHost> gHost;
QPointer<SystemNotifications> gNotifications;
// The object the click handler was last connected to. Comparing against it keeps repeated requests
// to one target from adding a connection each time, which would handle one click several times.
QPointer<SystemNotifications> gAttached;

const QString FileReady = QStringLiteral("A link to your file is ready to share!");
const QString CollectionReady = QStringLiteral("A link to your collection is ready to share!");

// The text after the last "/" of an address (a trailing "/" ignored).
QString lastPathComponent(QString text)
{
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? text : text.mid(slash + 1);
}

QString absoluteString(const QUrl& url)
{
    // Full encoding matters for the way back: a space is stored as %20, so the strict parse on a
    // click can accept the address.
    return url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
}

// The completion of a click, run exactly once.
std::function<void()> once(std::function<void()> completion)
{
    // The flag is shared because std::function copies its callable: the copy held by a fetch
    // callback and the one in the caller must see the same state.
    auto done = std::make_shared<std::atomic_bool>(false);
    return [done, completion = std::move(completion)]() {
        // exchange returns the old value, so just one caller sees false, even if two threads
        // arrive together.
        if (done->exchange(true))
            return;
        if (completion)
            completion();
    };
}

} // namespace

VeskNotification::VeskNotification() = default;

VeskNotification& VeskNotification::sharedInstance()
{
    // The first call may come from a worker thread. The object moves to the application's thread
    // before it gets its parent, because Qt requires parent and child to live in the same thread.
    static VeskNotification* instance = [] {
        auto* made = new VeskNotification;
        if (auto* app = QCoreApplication::instance()) {
            made->moveToThread(app->thread());
            made->setParent(app);
        }
        return made;
    }();
    return *instance;
}

void VeskNotification::setHost(std::shared_ptr<VeskNotificationHost> host)
{
    QMutexLocker locker(&gHostLock);
    gHost = std::move(host);
}

VeskNotificationHost& VeskNotification::host()
{
    QMutexLocker locker(&gHostLock);
    // Without an installed host a plain VeskNotificationHost is made on first use, so callers
    // always get an object.
    if (!gHost)
        gHost = std::make_shared<VeskNotificationHost>();
    return *gHost;
}

void VeskNotification::setSystemNotifications(SystemNotifications* notifications)
{
    gNotifications = notifications;
}

SystemNotifications& VeskNotification::systemNotifications()
{
    // A QPointer turns null when its object is destroyed, so a deleted replacement falls back to
    // the shared instance here.
    SystemNotifications& target = gNotifications ? *gNotifications : SystemNotifications::shared();
    if (gAttached != &target) {
        // A click on one of our notices comes back to the click handling.
        QObject::connect(&target, &SystemNotifications::activated, &sharedInstance(),
                         [](const QVariantMap& userInfo) { performNotificationActionForUserInfo(userInfo); });
        gAttached = &target;
    }
    return target;
}

// ---- Desktop notices

void VeskNotification::notifyLinkUploadedForDrop(const VSKDropRef& drop)
{
    notifyLinkUploadedForDrop(drop, VeskPreferences::copyContentType());
}

void VeskNotification::notifyLinkUploadedForDrop(const VSKDropRef& drop, int copyContentType)
{
    if (!VeskPreferences::shouldShowUploadNotifications())
        return;
    // No notice for a stream drop while a recording is still running; a null drop passes this
    // check.
    if (drop && drop->isHLSStream() && host().isRecording())
        return;
    QString title;
    // A collection wins over the copy type: even with CopyEmbedCode its title is CollectionReady.
    if (drop && drop->isCollection()) {
        title = CollectionReady;
    } else {
        switch (copyContentType) {
        case CopyShareLink:
        case CopyDirectLink:
        case CopyDownloadLink:
            title = FileReady;
            break;
        case CopyContent:
            title = QStringLiteral("Your file has been copied to your clipboard!");
            break;
        case CopyEmbedCode:
            title = QStringLiteral("The embed code has been copied to your clipboard!");
            break;
        default:
            break; // an unknown type: an empty title
        }
    }
    // No default link is needed, since buildRequest takes the share address from the drop itself.
    notifyWithTitle(title, PasteHint, drop, QUrl(), false, QUrl(), QUrl());
}

void VeskNotification::notifyLinkIsReadyToShare(const VSKDropRef& drop)
{
    notifyLinkIsReadyToShare(drop, CopyShareLink);
}

void VeskNotification::notifyLinkIsReadyToShare(const VSKDropRef& drop, int copyContentType)
{
    if (!VeskPreferences::shouldShowUploadNotifications())
        return;
    QString title;
    QUrl defaultURL;
    switch (copyContentType) {
    case CopyGifDirectLink:
        title = QStringLiteral("Your GIF is ready to share!");
        break;
    case CopyDirectLink:
    case CopyDownloadLink:
        title = FileReady;
        break;
    default:
        title = drop && drop->isCollection() ? CollectionReady : FileReady;
        break;
    }
    // This is a fallback: buildRequest stores it only when the drop's share address is empty. For
    // a direct link copy of a drop with no share address, the click therefore gets the direct
    // address.
    if (drop) {
        if (copyContentType == CopyGifDirectLink || copyContentType == CopyDirectLink)
            defaultURL = drop->directURL();
        else if (copyContentType == CopyDownloadLink)
            defaultURL = drop->downloadURL();
        else
            defaultURL = drop->shareURL();
    }
    notifyWithTitle(title, PasteHint, drop, defaultURL, false, QUrl(), QUrl());
}

void VeskNotification::notifyLinkCopiedForMultipleDrops()
{
    if (!VeskPreferences::shouldShowUploadNotifications())
        return;
    notifyWithTitle(QStringLiteral("Your links are ready to share!"), QStringLiteral(" Ctrl+V to paste)"));
}

void VeskNotification::notifyCopyContentWithDropLink(const VSKDropRef& drop)
{
    if (!VeskPreferences::shouldShowUploadNotifications())
        return;
    notifyLinkUploadedForDrop(drop, CopyContent);
}

void VeskNotification::notifyCopyContent()
{
    // The null drop leaves the notice without an id or link, so a click on it ends at the
    // notification panel.
    notifyCopyContentWithDropLink(VSKDropRef{});
}

void VeskNotification::notifyCopyContentPendingCache()
{
    if (!VeskPreferences::shouldShowUploadNotifications())
        return;
    notifyWithTitle(QStringLiteral("Your file is being cached."),
                    QStringLiteral("You will receive a notification when it's ready to copy."));
}

void VeskNotification::notifyCopyContentCacheComplete(const VSKDropRef& drop)
{
    notifyWithTitle(QStringLiteral("Your file is ready to copy"), drop ? drop->name() : QString());
}

void VeskNotification::notifyEmbedCodeReadyToShare()
{
    notifyWithTitle(QStringLiteral("Embed code copied to your clipboard!"),
                    QStringLiteral("Press Ctrl+V to paste."));
}

void VeskNotification::notifyIsReadyToOpen(const VSKDropRef& drop)
{
    // Passing the drop puts its id in the notice, and that id is what leads a click to
    // openAnnotate.
    notifyWithTitle(QStringLiteral("Item is ready to open"), QStringLiteral("Click to open in annotate"),
                    drop);
}

void VeskNotification::notifyWithTitle(const QString& title, const QString& description)
{
    notifyWithTitle(title, description, VSKDropRef{}, QUrl(), false, QUrl(), QUrl());
}

void VeskNotification::notifyWithTitle(const QString& title, const QString& description,
                                       const VSKDropRef& drop)
{
    notifyWithTitle(title, description, drop, QUrl(), false, QUrl(), QUrl());
}

void VeskNotification::notifyWithTitle(const QString& title, const QString& description,
                                       const VSKDropRef& drop, bool error)
{
    notifyWithTitle(title, description, drop, QUrl(), error, QUrl(), QUrl());
}

void VeskNotification::notifyErrorWithTitle(const QString& title, const QString& description,
                                            const VSKDropRef& drop)
{
    // Errors follow the alert preference, not the upload one that the link notices check.
    if (!VeskPreferences::shouldShowAlertNotifications())
        return;
    notifyWithTitle(title, description, drop, QUrl(), true, QUrl(), QUrl());
}

void VeskNotification::notifyWithTitle(const QString& title, const QString& description, const QString& link)
{
    // The link takes the default address slot; with no drop to override it, it is what a click
    // opens.
    notifyWithTitle(title, description, VSKDropRef{}, QUrl(link), false, QUrl(), QUrl());
}

void VeskNotification::notifyWithTitle(const QString& title, const QString& description,
                                       const QUrl& actionLink, const QUrl& objectLink)
{
    // The action link also supplies a drop id in buildRequest, so a click tries that item before
    // the link.
    notifyWithTitle(title, description, VSKDropRef{}, QUrl(), false, actionLink, objectLink);
}

void VeskNotification::notifyWithTitle(const QString& title, const QString& description,
                                       const VSKDropRef& drop, const QUrl& defaultURL, bool error,
                                       const QUrl& actionLink, const QUrl& objectLink)
{
    addNotificationRequest(buildRequest(title, description, drop, defaultURL, error, actionLink, objectLink));
}

SystemNotificationRequest VeskNotification::buildRequest(const QString& title, const QString& description,
                                                         const VSKDropRef& drop, const QUrl& defaultURL,
                                                         bool error, const QUrl& actionLink,
                                                         const QUrl& objectLink)
{
    SystemNotificationRequest request;
    request.title = title;
    request.body = description;
    // With sounds off, the request keeps its initial sound setting and name.
    if (VeskPreferences::shouldPlaySound()) {
        const QString name = VeskPreferences::uploadSoundName();
        if (name == QLatin1String("Default")) {
            request.sound = SystemNotificationRequest::Sound::Default;
        } else {
            request.sound = SystemNotificationRequest::Sound::Named;
            request.soundName = name;
        }
    }

    QVariantMap info{{ErrorKey, error}};
    if (drop) {
        // The slug is preferred and the uuid is used only without one. If both are empty no id is
        // stored, and a click moves on to the link.
        if (!drop->slug().isEmpty())
            info.insert(DropIdKey, drop->slug());
        else if (!drop->uuid().isEmpty())
            info.insert(DropIdKey, drop->uuid());
    }
    if (drop && !drop->shareURL().isEmpty())
        info.insert(ShareURLKey, absoluteString(drop->shareURL()));
    else if (!defaultURL.isEmpty())
        info.insert(ShareURLKey, absoluteString(defaultURL));

    if (const QString action = absoluteString(actionLink); !action.isEmpty()) {
        info.insert(ShareURLKey, action);
        QString component;
        if (!objectLink.isEmpty()) {
            component = lastPathComponent(absoluteString(objectLink));
        } else {
            QString stripped = action;
            stripped.remove(QStringLiteral("/analytics"));
            component = lastPathComponent(stripped);
        }
        if (!component.isEmpty())
            info.insert(DropIdKey, component);
    }
    request.userInfo = info;
    // The same title and slug give the same identifier, and without a drop it ends in "-". The
    // two-argument arg() fills both places in one pass, so a "%2" inside the title stays as text.
    request.identifier = QStringLiteral("%1-%2").arg(title, drop ? drop->slug() : QString());
    request.delayMs = TriggerDelayMs;
    return request;
}

void VeskNotification::addNotificationRequest(const SystemNotificationRequest& request)
{
    // The request is captured by value, so it stays valid if the task runs after the caller has
    // returned.
    Dispatch::onMainThread([request] { systemNotifications().add(request); });
}

// ---- Other

void VeskNotification::notifyUpdateAvailable(const QString& text, const QVariant& update,
                                             bool isSecurityUpdate)
{
    Q_UNUSED(text);
    // No desktop request is built here; the update and its security flag go out as user info to
    // observers of UpdateReadyNotification.
    NotificationCenter::defaultCenter().post(UpdateReadyNotification, QVariant(),
                                             {{UpdateKey, update}, {IsSecurityUpdateKey, isSecurityUpdate}});
}

void VeskNotification::openDrop(const VSKDropRef& drop)
{
    // The host is looked up when the task runs, not when it is queued, so a host installed in
    // between is the one used.
    Dispatch::asyncMain([drop] { host().openAnnotate(drop); });
}

void VeskNotification::performNotificationActionForUserInfo(const QVariantMap& userInfo,
                                                            std::function<void()> completion)
{
    // Every path below ends in done(), and the wrapper keeps a repeated call from running the
    // completion again. It signals that the click was handled, not that the item is already open.
    const auto done = once(std::move(completion));
    const QString dropId = userInfo.value(DropIdKey).toString();
    if (!dropId.isEmpty()) {
        // A drop the host already knows opens without a fetch. Only an unknown id goes to the
        // service.
        if (const VSKDropRef drop = host().dropForIdentifier(dropId)) {
            Log::info(QStringLiteral("[notifications] opening item with id: %1").arg(dropId));
            openDrop(drop);
            done();
            return;
        }
        Log::info(QStringLiteral("[notifications] fetching item with id: %1").arg(dropId));
        const auto service = UserNotificationsService::installed();
        if (!service) {
            Log::info(QStringLiteral("[notifications] item not found: no service"));
            done();
            return;
        }
        // The callback holds its own copy of done, so the completion outlives this method. A fetch
        // that fails is only logged: a notice with an id never falls through to its link or the
        // panel.
        service->fetchDrop(dropId, [done](VSKDropRef drop, std::optional<PlatformError> error) {
            if (!error && drop) {
                // Both calls share one main thread task, so the fetched drop is prepared before it
                // is opened and no other main thread task runs between them.
                Dispatch::asyncMain([drop] {
                    host().prepareFetchedDrop(drop);
                    host().openAnnotate(drop);
                });
            } else {
                Log::info(QStringLiteral("[notifications] item not found: %1")
                              .arg(error ? error->localizedDescription() : QStringLiteral("no drop")));
            }
            done();
        });
        return;
    }
    const QString link = userInfo.value(ShareURLKey).toString();
    if (!link.isEmpty()) {
        // Strict parsing makes a malformed address invalid instead of repairing it, and
        // isOpenableLink then refuses it.
        const QUrl url(link, QUrl::StrictMode);
        if (VeskNotification::isOpenableLink(url)) {
            Dispatch::onMainThread([url] { host().openURL(url); });
            done();
            return;
        }
        Log::info(QStringLiteral("[notifications] not opening the link of a notice: %1").arg(link));
    }
    // Reached when the notice has no id and its link is missing or refused.
    Dispatch::onMainThread([] { host().showNotificationsPanel(); });
    done();
}

bool VeskNotification::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                             scheme == QLatin1String("orvane"));
}

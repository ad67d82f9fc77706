/*
 * Builds a Share menu and carries a chosen entry through to the actual share. A triggered entry
 * goes to performShare(), which hides the main window and hands the entry to the delegate; the
 * delegate answers with performShareAction() and its drops. There the entry's text and the service
 * stored as its data decide what happens. The completion is held in the manager from that call
 * until sharingServiceDidShareItems() takes it.
 */
#include "dropsui/client/VeskShareServicesManager.h"

#include "dropsui/client/DropClipboard.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/VeskShareServicesManagerDelegate.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/WindowServices.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
const char* const tagProperty = "tag";

QAction* addSeparator(QMenu* menu)
{
    QAction* separator = menu->addSeparator();
    separator->setProperty(tagProperty, VeskShareServicesManager::SeparatorTag);
    return separator;
}
} // namespace

VeskShareServicesManager::VeskShareServicesManager(VeskShareServicesManagerDelegate* delegate,
                                                   QObject* parent)
    : QObject(parent), m_delegate(delegate)
{
}

// A list set through setSharingServices() wins even when it is empty, which leaves only the
// copy-and-open entry in the menu. The desktop is asked only while no list was set.
QList<SharingService> VeskShareServicesManager::getSharingServices() const
{
    return m_services ? *m_services : SharingService::available();
}

QMenu* VeskShareServicesManager::prepareSharingServices(QWidget* parent)
{
    return prepareSharingServicesForInternalUse(false, parent);
}

QMenu* VeskShareServicesManager::prepareSharingServicesForInternalUse(bool internalUse, QWidget* parent)
{
    Q_UNUSED(internalUse);
    auto* menu = new QMenu(QStringLiteral("Share"), parent);
    const QList<SharingService> services = getSharingServices();
    if (!services.isEmpty()) {
        addSeparator(menu);
        for (const SharingService& service : services) {
            QAction* item = menu->addAction(service.icon(), service.title());
            // performShareAction() reads the service back from this data, so the entry itself
            // carries all that the share needs.
            item->setData(QVariant::fromValue(service));
            connect(item, &QAction::triggered, this, [this, item] { performShare(item); });
        }
    }
    addSeparator(menu);
    QAction* copyAndOpen = menu->addAction(CopyLinkAndOpenBrowserTitle);
    connect(copyAndOpen, &QAction::triggered, this, [this, copyAndOpen] { performShare(copyAndOpen); });

    // Entries are validated when the menu opens.
    QPointer<QMenu> guardedMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, guardedMenu] {
        if (!guardedMenu)
            return;
        for (QAction* item : guardedMenu->actions()) {
            if (!item->isSeparator())
                item->setEnabled(validateMenuItem(item));
        }
    });
    return menu;
}

// Without a delegate the entries are greyed out, in line with performShare(), which then does
// nothing.
bool VeskShareServicesManager::validateMenuItem(QAction* item)
{
    return m_delegate && m_delegate->veskShareServicesManagerDidRequestMenuItemValidation(this, item);
}

void VeskShareServicesManager::performShare(QAction* item)
{
    if (!m_delegate)
        return;
    WindowServices::shared().hideMainWindow();
    m_delegate->veskShareServicesManagerDidRequestShare(item);
}

void VeskShareServicesManager::performShareAction(const QList<VSKDropRef>& drops, QAction* sender,
                                                  std::function<void()> completion)
{
    // The entry is known by its text, so the menu and this test must use the same constant. The
    // completion is neither kept nor run on this path.
    if (sender && sender->text() == CopyLinkAndOpenBrowserTitle) {
        VeskDropMenuManager::sharedManager().copyLinkForDrops(drops, this);
        VeskDropMenuManager::sharedManager().viewDropsInBrowser(drops, this);
        return;
    }
    // Stored before perform(), because sharingServiceDidShareItems() takes it from the member.
    m_shareCompletionBlock = std::move(completion);
    QList<QUrl> items;
    for (const VSKDropRef& drop : drops) {
        if (!drop)
            continue;
        // The decoded text parsed leniently, so a link with an escaped space is
        // not lost; a link that still does not parse is left out.
        const QUrl url(DropClipboard::decodedText(drop->shareURL()), QUrl::TolerantMode);
        if (url.isValid() && !url.isEmpty())
            items << url;
    }
    const SharingService service = sender ? sender->data().value<SharingService>() : SharingService();
    if (service.perform(items))
        sharingServiceDidShareItems();
    // Tracked whether or not the service accepted the links.
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdDropShareViaService,
                                           {{QStringLiteral("service"), service.title()}},
                                           VeskDropMenuManager::eventSource(sender));
}

void VeskShareServicesManager::sharingServiceDidShareItems()
{
    if (!m_shareCompletionBlock)
        return;
    // The member is emptied before the call, so a completion runs at most once and may itself
    // start another share without losing the new completion.
    const auto completion = std::move(m_shareCompletionBlock);
    m_shareCompletionBlock = nullptr;
    completion();
}

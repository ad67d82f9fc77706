#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/SharingService.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class VeskShareServicesManagerDelegate;

// The "Share" menu of a drops list or the drop viewer: the desktop's ways of
// sharing links (see SharingService) and "Copy Link & Open Browser".
class VeskShareServicesManager : public QObject
{
    Q_OBJECT
public:
    static inline const QString CopyLinkAndOpenBrowserTitle = QStringLiteral("Copy Link & Open Browser");
    // The tag (QAction property "tag") of the menu's separators.
    static constexpr int SeparatorTag = 5000;
    // The tag by which the viewer finds its drag-and-drop menu entry.
    static constexpr int dragAndDropMenuItemTag = 99;

    // The delegate is not owned and must outlive the manager (its owner).
    explicit VeskShareServicesManager(VeskShareServicesManagerDelegate* delegate, QObject* parent = nullptr);

    // A new menu titled "Share"; the caller owns it. Entries are validated each
    // time the menu is about to show.
    QMenu* prepareSharingServices(QWidget* parent = nullptr);
    QMenu* prepareSharingServicesForInternalUse(bool internalUse, QWidget* parent = nullptr);
    QList<SharingService> getSharingServices() const;
    // Replaces what the desktop offers (for a fixed set of entries).
    void setSharingServices(const QList<SharingService>& services) { m_services = services; }

    bool validateMenuItem(QAction* item);
    // The action of every entry: hides the main window, then asks the delegate.
    void performShare(QAction* item);
    // "Copy Link & Open Browser": copies the drops' links and opens them.
    // Otherwise shares their links through the entry's service; the completion
    // runs once the service took them.
    void performShareAction(const QList<VSKDropRef>& drops, QAction* sender,
                            std::function<void()> completion);
    // The service's report that it shared the items.
    void sharingServiceDidShareItems();

    VeskShareServicesManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskShareServicesManagerDelegate* delegate) { m_delegate = delegate; }

private:
    VeskShareServicesManagerDelegate* m_delegate = nullptr;
    std::optional<QList<SharingService>> m_services;
    std::function<void()> m_shareCompletionBlock;
};

Q_DECLARE_METATYPE(SharingService)

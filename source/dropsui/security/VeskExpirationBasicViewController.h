#pragma once

#include "drops/VSKDrop.h"
#include "drops/VeskDropExpiration.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class VeskDropSecurityViewItemDelegate;

// The expiry section's first part: the item's current expiry, or a pop-up of
// the standard choices ("Never", "in 1 hour", ..., "Advanced settings...").
// dropExpiration is the choice made in this window (none until one is made).
// On a free plan a choice falls back to "Never" and opens the upgrade offer.
class VeskExpirationBasicViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FreePlanHeight = 149;

    explicit VeskExpirationBasicViewController(QWidget* parent = nullptr);

    void setDelegate(VeskDropSecurityViewItemDelegate* delegate) { m_delegate = delegate; }
    void setDrop(const VSKDropRef& drop);
    VSKDropRef drop() const { return m_drop; }

    void setupViews();
    void setupLables();
    // The menu's action: the chosen item.
    void setExpiration(QAction* item);
    void removeExpiration();
    void wantsExpiration(QAction* item);
    void tapRecognized();

    VeskDropExpirationRef dropExpiration() const { return m_dropExpiration; }
    QAction* selectedItem() const { return m_selectedItem; }
    int selectedTag() const;

    QPushButton* expirationButton() const { return m_expirationButton; }
    QMenu* expirationMenu() const { return m_menu; }
    QLabel* relativeExpireDateLabel() const { return m_relativeExpireDateLabel; }
    QWidget* setExpirationView() const { return m_setExpirationView; }
    QWidget* showExpirationView() const { return m_showExpirationView; }
    QLabel* proUpgradeLabel() const { return m_proUpgradeLabel; }
    QPushButton* proUpgradeButton() const { return m_proUpgradeButton; }
    QPushButton* changeButton() const { return m_changeButton; }
    int boxHeight() const { return m_boxHeight; }

private:
    void openUpgradeWindow(const QString& title);
    void setBoxHeight(int height);

    VSKDropRef m_drop;
    VeskDropExpirationRef m_dropExpiration;
    QPointer<QAction> m_selectedItem;
    VeskDropSecurityViewItemDelegate* m_delegate = nullptr;
    int m_boxHeight = 0;

    QWidget* m_containerView = nullptr;
    QWidget* m_setExpirationView = nullptr;
    QWidget* m_showExpirationView = nullptr;
    QPushButton* m_expirationButton = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_relativeExpireDateLabel = nullptr;
    QPushButton* m_changeButton = nullptr;
    QPushButton* m_proBadge = nullptr;
    QLabel* m_proUpgradeLabel = nullptr;
    QPushButton* m_proUpgradeButton = nullptr;
};

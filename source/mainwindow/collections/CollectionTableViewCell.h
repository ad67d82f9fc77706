#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/list/VeskDropCellViewSelectionDelegate.h"
#include "dropsui/list/VeskQuickLookWindow.h"
#include "mainwindow/collections/CollectionsTabContentViewDelegate.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

class CollectionDropsModel;
class QAbstractScrollArea;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class VeskDropsTableView;
class VeskSecurityPopover;

// One row of the collections tab: a 64-point header (disclosure arrow,
// folder, the collection's name, editable in place, its item count and the
// overflow menu) and, when expanded, the collection's drops below it, loaded
// page by page as the list scrolls near its end. The row offers the
// collection's menu (copy link, security, rename, browser, delete), opens,
// previews and drags the drops, moves through them with the keyboard and
// follows drop updates pushed by the service.
//
// A row is made for one showing: the tab makes new rows on every reload, and
// pages loaded by a row live only as long as it. Main thread only; answers of
// the service are moved there before they touch the row.
class CollectionTableViewCell : public QWidget, public VeskDropCellViewSelectionDelegate
{
    Q_OBJECT

public:
    static constexpr int HeaderHeight = 64;
    static constexpr int DropRowHeight = 94;
    static constexpr int PagingDistance = 100;

    static inline const QString SecurityErrorTitle = QStringLiteral("Security setting retrieval error");
    static inline const QString SecurityErrorText =
        QStringLiteral("Could retrieve security options, please try again.");
    static inline const QString RenameSucceededMessage = QStringLiteral("Collection updated successfully");
    static inline const QString CollectionDeletedNotification =
        QStringLiteral("VeskPusherCollectionDeletedNotification");
    static inline const QString PusherDropUpdatedNotification =
        QStringLiteral("VeskPusherDropUpdatedNotification");

    // Seams of the application: whether the account has a paid plan, and
    // the window the security sheet is presented on. Defaults: the account
    // controller and the main window controller's window.
    struct Hooks
    {
        std::function<bool()> isProAccount;
        std::function<QWidget*()> sheetWindow;
        // The system beep; QApplication::beep unless replaced.
        std::function<void()> beep;
    };
    static Hooks& hooks();

    CollectionTableViewCell(const VSKDropRef& collection, bool selected, QWidget* parent = nullptr);
    ~CollectionTableViewCell() override;

    // ---- State
    CollectionsTabContentViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CollectionsTabContentViewDelegate* delegate) { m_delegate = delegate; }
    bool selected() const { return m_selected; }
    int currentPage() const { return m_currentPage; }
    bool hasMoreDrops() const { return m_hasMoreDrops; }
    bool isFetching() const { return m_isFetching; }
    bool isFetchingSecuritySettings() const { return m_isFetchingSecuritySettings; }
    VSKDropRef collection() const { return m_collection; }
    QList<VSKDropRef> drops() const { return m_drops; }
    QString oldName() const { return m_oldName; }
    // False for a collection record without a drops list: the row is a bare
    // header then.
    bool hasViews() const { return m_tableView != nullptr; }

    // ---- Parts (null for a bare header)
    QLabel* expander() const { return m_expander; }
    QLabel* folder() const { return m_folder; }
    QLineEdit* collectionName() const { return m_collectionName; }
    QLabel* collectionCount() const { return m_collectionCount; }
    QPushButton* menuButton() const { return m_menuButton; }
    QLabel* emptyCollectionLabel() const { return m_emptyCollectionLabel; }
    VeskDropsTableView* tableView() const { return m_tableView; }
    QAbstractScrollArea* scrollView() const;
    QMenu* cellMenu() const { return m_cellMenu; }
    VeskSecurityPopover* securityPopover();
    VeskQuickLookWindow* previewWindow() const { return m_previewWindow; }

    // ---- Drops table
    bool hasSelectedDrop() const;
    int selectedDropRow() const;
    void selectDropRow(int row);
    void setupDropsTableMenu();
    // VeskDropCellViewSelectionDelegate
    void didSelected(VeskDropCellView* cell) override;

    // ---- Actions
    void menuTapped();
    // Builds the collection's menu in cellMenu; showMenu also pops it up.
    QMenu* buildMenu();
    void showMenu();
    void copyLink();
    void securitySettings();
    void rename();
    void commitRename();
    void openInBrowser();
    void deleteCollection();
    void openDrop();
    void showQuickLook();
    void keyDown(QKeyEvent* event);
    void moveUp();
    void moveDown();

    // ---- Observers
    void pusherDidUpdateDrop(const Notification& notification);
    void collectionItemUpdated(const Notification& notification);
    void scrollViewDidScroll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void layoutParts();
    void reloadDropRowIfFound(const VSKDropRef& drop, bool onlyWithView);
    void endRenameEditing();
    void setDropSelectionShown();

    CollectionsTabContentViewDelegate* m_delegate = nullptr;
    bool m_selected = false;
    int m_currentPage = 0;
    bool m_hasMoreDrops = false;
    bool m_isFetching = false;
    bool m_isFetchingSecuritySettings = false;
    VeskSecurityPopover* m_securityPopover = nullptr;
    VSKDropRef m_collection;
    QList<VSKDropRef> m_drops;

    QLabel* m_expander = nullptr;
    QLabel* m_folder = nullptr;
    QLineEdit* m_collectionName = nullptr;
    QLabel* m_collectionCount = nullptr;
    QPushButton* m_menuButton = nullptr;
    QLabel* m_emptyCollectionLabel = nullptr;
    QWidget* m_separatorTop = nullptr;
    QWidget* m_separator = nullptr;
    VeskDropsTableView* m_tableView = nullptr;
    CollectionDropsModel* m_model = nullptr;
    QPointer<QMenu> m_cellMenu;
    QPointer<VeskQuickLookWindow> m_previewWindow;
    QString m_oldName;
    QList<NotificationCenter::Token> m_observers;
};

#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/VeskDropsApiClientControllerDelegate.h"
#include "dropsui/client/VeskDropsListType.h"
#include "dropsui/client/VeskShareServicesManagerDelegate.h"
#include "dropsui/list/VeskDropCellViewDelegate.h"
#include "dropsui/list/VeskDropsTableViewDelegate.h"
#include "foundation/ui/controls/VeskViewController.h"
#include "platform/NotificationCenter.h"

#include <QColor>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class KivraAlert;
class KivraAppAppearanceObserver;
class QAction;
class QKeyEvent;
class QLabel;
class QMimeData;
class QAbstractScrollArea;
class SystemWake;
class VeskDropCellView;
class VeskDropsApiClientController;
class VeskDropsItemMenu;
class VeskQuickLookWindow;
class VeskDropsCollection;
class VeskDropsListModel;
class VeskDropsLoadingIndicator;
class VeskDropsTableView;
class VeskDropSecurityWindowController;
class VeskQuickLookWindow;
class VeskShareServicesManager;
class VeskTextField;
class VeskUpload;
class MainWindowAccess;

// The view controller of one list of the main window: the user's drops, the
// favourites, or (as the target of its drop actions only) the collections tab.
// It owns no drops: the drops and favourites lists read their rows from the
// collection of their fetcher (DropsController / FavoritesController), and the
// table follows that collection's change notifications through an item model.
// It turns upload, push and drop-change notifications into list changes,
// decides when a new drop's link or content goes to the clipboard, loads and
// pages the list, offers failed uploads for retry, and carries the drop
// commands of the rows and the "Item" menu.
//
// Main thread only; handlers called from elsewhere hop to the main thread.
class VeskDropsController : public VeskViewController,
                            public VeskDropsApiClientControllerDelegate,
                            public VeskShareServicesManagerDelegate,
                            public VeskDropCellViewDelegate,
                            public VeskDropsTableViewDelegate
{
    Q_OBJECT

public:
    // Notifications posted by the list.
    static inline const QString CollectionItemUpdatedNotification =
        QStringLiteral("VeskCollectionItemUpdatedNotification");
    static inline const QString UploadCancelledNotification =
        QStringLiteral("VeskUploadCancelledNotification");
    static inline const QString FailedUploadsAvailableNotification =
        QStringLiteral("VeskFailedUploadsAvailableView");
    static inline const QString FailedUploadsDismissedNotification =
        QStringLiteral("VeskFailedUploadsDismissed");
    static inline const QString RetryAllFailedUploadsTitle = QStringLiteral("Retry all failed uploads");
    static inline const QString EmptyDropsText =
        QStringLiteral("Select one of the icons above to capture your screen.");
    static inline const QString UploadingTitle = QStringLiteral("Item is uploading...");
    static inline const QString UploadingDescription =
        QStringLiteral("Please wait until the upload completes.");

    // Row geometry and timings.
    static constexpr int RowHeight = 94;
    static constexpr int PagingDistance = 100;
    static constexpr int RefreshDelayMs = 250;
    static constexpr int RowRefreshDelayMs = 1000;
    static constexpr int FailedUploadsRefreshDelayMs = 2000;
    static constexpr int CancelButtonDelayMs = 2000;
    static constexpr int FadeInMs = 220;
    static constexpr int SpinnerShrinkMs = 250;

    explicit VeskDropsController(VeskDropsListType listType, QWidget* parent = nullptr);
    ~VeskDropsController() override;

    // ---- Properties
    VeskDropsListType listType() const { return m_listType; }
    // The collection the rows come from; none for the collections list.
    VeskDropsCollection* drops() const;
    VeskDropsCollection* getDrops() const { return drops(); }
    VeskDropsApiClientController* dropsApiClientController() const { return m_apiController; }
    VeskDropsListModel* model() const { return m_model; }

    VeskDropsTableView* tableView() const { return m_tableView; }
    QAbstractScrollArea* scrollView() const;
    QMenu* contextMenu() const { return m_contextMenu; }
    void setContextMenu(QMenu* menu) { m_contextMenu = menu; }
    QMenu* contextShareMenu() const { return m_contextShareMenu; }
    QWidget* dropsContainerView() const { return m_dropsContainerView; }
    VeskDropsLoadingIndicator* loadingIndicator() const { return m_loadingIndicator; }
    QWidget* emptyBackground() const { return m_emptyBackground; }
    QLabel* emptyResultsTextField() const { return m_emptyResultsTextField; }
    QColor emptyResultsTextColor() const { return m_emptyResultsTextColor; }
    VeskShareServicesManager* shareServicesManager() const { return m_shareServicesManager; }
    KivraAppAppearanceObserver* appearanceObserver() const { return m_appearanceObserver; }

    QList<VSKDropRef> selectedDrops() const { return m_selectedDrops; }
    void setSelectedDrops(const QList<VSKDropRef>& drops) { m_selectedDrops = drops; }
    // Sorted rows, no duplicates.
    QList<int> selectedIndexes() const { return m_selectedIndexes; }
    void setSelectedIndexes(const QList<int>& indexes);
    VSKDropRef selectedCollection() const { return m_selectedCollection; }
    void setSelectedCollection(const VSKDropRef& collection) { m_selectedCollection = collection; }

    bool isEditingCollections() const { return m_isEditingCollections; }
    bool isRenamingDrop() const override { return m_isRenamingDrop; }
    void setIsRenamingDrop(bool renaming) { m_isRenamingDrop = renaming; }
    bool isFetchingSecuritySettings() const { return m_isFetchingSecuritySettings; }
    void setIsFetchingSecuritySettings(bool fetching) { m_isFetchingSecuritySettings = fetching; }
    bool awake() const { return m_awake; }
    bool reloading() const { return m_reloading; }

    // The recording panel shown above the first row, or none.
    QWidget* recordingView() const { return m_recordingView; }
    // Shows the view above the first row (the list does not own it; none
    // takes it away); the empty list's text hides while one is set.
    void setRecordingView(QWidget* view);
    // Posted (object: the list) when a list's recording view is set or cleared.
    static inline const QString RecordingViewChangedNotification =
        QStringLiteral("VeskDropsListRecordingViewChanged");
    // The height of the recording view a drops list (not favourites) shows, or 0.
    static int shownRecordingViewHeight();
    // Every list alive now, oldest first.
    static QList<VeskDropsController*> allLists();
    // Called with each new list once its views exist (so that a running
    // recording can show itself in it).
    static std::function<void(VeskDropsController*)>& listCreated();

    // The privacy sheet's shared controller while it is shown (it outlives the list).
    VeskDropSecurityWindowController* securityController() const { return m_securityController; }
    void setSecurityController(VeskDropSecurityWindowController* controller)
    {
        m_securityController = controller;
    }

    // The list's preview window once one was made (it shows the selected row).
    VeskQuickLookWindow* previewWindow() const;
    void setPreviewWindow(VeskQuickLookWindow* window);

    // The main window's controller as the list uses it; none while the list is
    // not shown in one.
    MainWindowAccess* mainWindowController() const;

    // ---- Notification handlers
    void collectionEditorToggled(const Notification& notification);
    void pusherDidCreateDrop(const Notification& notification);
    void pusherDidUpdateDrop(const Notification& notification);
    void pusherDidDeleteDrop(const Notification& notification);
    void pusherDidDeleteCollection(const Notification& notification);
    void pusherDidUpdateDropFile(const Notification& notification);
    void pusherDidRequestToClearCache(const Notification& notification);
    void dropUpdated(const Notification& notification);
    void dropsUpdated(const Notification& notification);
    void dropsUpdatedWithDrops(const Notification& notification);
    void textFieldDidBecomeActive(const Notification& notification);
    void orvaneDidBecomeActive(const Notification& notification);
    void orvaneWindowDidAppear(const Notification& notification);
    void tableViewFrameDidChange(QObject* view);
    void computerDidWake();
    // The wake source followed; the shared one unless replaced.
    void setSystemWake(SystemWake* wake);

    // ---- Table changes
    void refresh();
    void refreshRowForDrop(const VSKDropRef& drop);
    void refreshForProgressUpdate(const QVariant& ignored = {});
    void startTableViewUpdate();
    void endTableViewUpdate();
    void prependDropsToTable(const QList<VSKDropRef>& drops);
    void appendDropsToTable(const QList<VSKDropRef>& drops);
    void removeDropsFromTable(const QList<VSKDropRef>& drops);
    void removeDropIndexesFromTable(const QList<int>& indexes);
    void clearSelection();
    void recacheMissingDrops();

    // ---- Loading, paging and failed uploads
    void awakeFromNib();
    void viewWillAppear() override;
    void viewDidAppear() override;
    void focusTableView();
    void popoverDidShow();
    void loadDataIfNeeded();
    void apiControllerDidStartFetchingWithType(VeskListType type) override;
    void apiControllerDidFinishFetchingWithType(VeskListType type) override;
    void fetchingDropsError(const VSKError& error, VeskListType type) override;
    void showAlert(std::unique_ptr<KivraAlert> alert) override;
    void showLoadingIndicatorInView(QWidget* view);
    void updateNoSearchResultInfo();
    void updateFavoritesEmptyResults();
    QColor textColorForEmptyResults() const;
    void scrollViewDidScroll();
    void refreshFailedUploads();
    bool scanForFailedUploads();
    // Also reached by name from the retry banner of the main window.
    Q_INVOKABLE void retryAllFailedUploads();
    void createDropWithFile(const QUrl& fileURL, const QString& uuid);
    void removeAllFailedUploads();

    // ---- Upload rows and automatic copy
    // An upload whose drop the service has not made yet gets a waiting row
    // at once while the service is known not to answer, else after
    // WaitingRowDelayMs; the row of the made drop takes its place.
    static constexpr int WaitingRowDelayMs = 1200;
    void uploadInitiated(const Notification& notification);
    void uploadCancelled(const Notification& notification);
    void uploadStarted(const Notification& notification);
    void uploadProgressed(const Notification& notification);
    void uploadFailed(const Notification& notification);
    void uploadCompleted(const Notification& notification);
    static bool shouldIgnorePreference(const QString& key, const QVariantMap& uploadInfo);
    static void copyAppropriateInformationToClipboardFromDrop(const VSKDropRef& drop, const QVariant& sender);
    static void copyContentData(const VSKDropRef& drop);
    void writeContentToPasteboard(const VSKDropRef& drop);

    // ---- Table data source, delegate and selection
    int numberOfRowsInTableView() const;
    int heightOfRow(int row) const;
    void tableViewSelectionDidChange();
    void didRemoveRowView(int row);
    // The names of the files the dragged rows become in the folder; the files
    // are written in the background after the answer.
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder, const QList<int>& rows);
    // Whether a drag entering the list may be dropped (as a copy above row 0).
    bool validateDrop(const QMimeData* data, bool fromInsideApplication) const;
    bool acceptDrop(const QMimeData* data);
    void updateTableViewColumnWidth();
    VeskDropCellView* cellForRow(int row, bool makeIfNecessary = false) const;
    VeskDropCellView* cellForDrop(const VSKDropRef& drop) const;
    VSKDropRef activeDrop() const;
    QList<int> activeIndexes() const;
    QList<VSKDropRef> activeDrops() const;
    QList<int> indexesForDrops(const QList<VSKDropRef>& drops) const;
    QList<VSKDropRef> dropsForIndexes(const QList<int>& indexes) const;
    void saveActiveSelection();
    void selectDrop(const VSKDropRef& drop) override;
    void selectDropAtIndex(int row);
    // Replaces the table's selection with the rows (those that exist).
    void selectRows(const QList<int>& rows);

    // ---- Menus and keyboard
    bool validateMenuItem(QAction* item);
    void selectVeskDropCellView(VeskDropCellView* cell);
    void disclosureButtonClicked(QWidget* button);
    // True when the key was handled.
    bool keyDown(QKeyEvent* event);
    bool veskDropsTableViewShouldShowMenuForRow(int row) override;

    // ---- Commands (the sender is the menu item, button or view that asked)
    void copy(QObject* sender);
    void copyLink(const VSKDropRef& drop) override;
    void copyDirectLink(QObject* sender);
    void copyDownloadLink(QObject* sender);
    void copyGifToMail(QObject* sender);
    void copyEmbedCode(QObject* sender);
    void copyContent(QObject* sender);
    void copyShareLinkForDrop(const VSKDropRef& drop);
    void copyLinkMenuItemSelected(QObject* sender);
    void viewInBrowser(QObject* sender);
    void startRenamingDrop(QObject* sender);
    void beganRenamingDrop();
    void finishedRenamingDrop() override;
    void renameDrop(VeskTextField* field);
    void commitDropRenamingFromSender(VeskTextField* field);
    void resetTextField(VeskTextField* field);
    VSKDropRef dropForTextField(QWidget* field) const;
    void moveToTrash(QObject* sender);
    void moveToTrash(const VSKDropRef& drop) override;
    void favoriteClicked(QWidget* button);
    void downloadFile(QObject* sender);
    void overwriteFile(QObject* sender);
    void openInAnnotationMode(QObject* sender);
    void openInAnnotationMode(const VSKDropRef& drop) override;
    bool verifyActionAndSetupTableView(QObject* sender);
    bool isViewingReadonlyCollection() const override;
    void collectionDetailClicked(const VSKDropRef& collection);
    void togglePrivacy(QObject* sender);
    void openSecurityModal(QWidget* sender, const VSKDropRef& drop);
    void openCollectionModal(const VSKDropRef& drop) override;
    void share(QObject* sender);
    void shareDrop(QObject* sender);
    void share(QWidget* sender, const VSKDropRef& drop);
    void quickLook(const VSKDropRef& drop) override;
    void quickLookDropAtRow(int row);
    void quickLookDrop(const VSKDropRef& drop);
    void quickLookSelectedDrop(QObject* sender);
    bool isPreview() const override;
    void newDrop(QObject* sender);
    void paste(QObject* sender);
    void cancelUpload(const VSKDropRef& drop) override;
    void cancelDropUpload(const VSKDropRef& drop, int row);
    void cancelDropUpdate(const VSKDropRef& drop);

    // ---- The rows' requests (VeskDropCellViewDelegate) that the commands
    // above do not already answer: forms taking the row's button or drop.
    void copyContent(const VSKDropRef& drop) override;
    void shareDrop(const VSKDropRef& drop) override;
    void shareWithDrop(QObject* sender, const VSKDropRef& drop) override;
    void openSecurityModalWithDrop(QWidget* sender, const VSKDropRef& drop) override;
    void disclosureButtonClicked(QObject* sender) override;
    void renameDrop(QObject* sender) override;
    void favoriteClicked(QObject* sender) override;
    void beganRenamingDrop(VeskDropCellView* cell) override;
    // A failed upload's retry button.
    void createDropWithFileAndUUID(const QUrl& file, const QString& uuid) override;
    // Not offered by this list.
    void addComment(const VSKDropRef& drop) override;
    void removeDropFromFailedUpload(const VSKDropRef& drop) override;

    // ---- Name field (text-field delegate)
    // Tab, Backtab and Return commit, Escape restores; true when handled.
    bool controlTextViewDoCommandBySelector(VeskTextField* field, const QString& command);
    void controlTextDidEndEditing(VeskTextField* field);

    // ---- Share menu
    void veskShareServicesManagerDidRequestShare(QAction* item) override;
    bool veskShareServicesManagerDidRequestMenuItemValidation(VeskShareServicesManager* manager,
                                                              QAction* item) override;

    // ---- Menus, keys and commands: helpers
    // Makes the "Item" menu (the rows' context menu, validated as it opens)
    // and the list's Copy and Paste keys; once, after the table exists.
    void setUpMenusAndKeys();
    VeskDropsItemMenu* itemMenu() const;
    // Opens a drop in the annotation editor (drop, from an annotation command);
    // the editor installs itself, else the application's "annotate" command.
    static std::function<void(const VSKDropRef&, bool)>& openAnnotate();
    // The preview window of the list, made on first use when asked.
    VeskQuickLookWindow* quickLookWindow(bool make);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void observeNotifications();
    void setUpView();
    void scheduleRefresh();
    void fadeInDropsContainer();
    void layoutEmptyState();
    VSKDropRef heldDrop(const VSKDropRef& drop) const;
    VSKDropRef failedUploadDropForUpload(const VeskUpload& upload) const;
    void showCancelButtonLater(const VSKDropRef& drop);
    void addWaitingRow(const std::shared_ptr<VeskUpload>& upload);
    void removeWaitingRow(const QString& uuid);
    void showWaitingState();
    void hideMainWindowAfterCopy();
    bool copyContentOfDrop(const VSKDropRef& drop);
    VeskDropCellView* cellOfSender(QObject* sender) const;
    void openDropsInEditor(const QList<VSKDropRef>& drops, QObject* sender);
    QWidget* sheetHost() const;
    void fetchSecuritySettings(QObject* sender, const VSKDropRef& drop);
    void showPreview(const VSKDropRef& drop);
    VSKDropRef dropAtRow(int row) const;

    const VeskDropsListType m_listType;
    QSet<QString> m_waitingRows; // uuids of the uploads shown by a waiting row
    VeskDropsApiClientController* m_apiController = nullptr;
    VeskDropsListModel* m_model = nullptr;
    VeskDropsTableView* m_tableView = nullptr;
    QPointer<QMenu> m_contextMenu;
    QMenu* m_contextShareMenu = nullptr;
    QWidget* m_dropsContainerView = nullptr;
    VeskDropsLoadingIndicator* m_loadingIndicator = nullptr;
    QWidget* m_emptyBackground = nullptr;
    QLabel* m_emptyResultsTextField = nullptr;
    QColor m_emptyResultsTextColor;
    VeskShareServicesManager* m_shareServicesManager = nullptr;
    KivraAppAppearanceObserver* m_appearanceObserver = nullptr;
    QPointer<QWidget> m_recordingView;
    VeskDropSecurityWindowController* m_securityController = nullptr;
    QPointer<QObject> m_systemWake;
    QPointer<QWidget> m_previewWindow;
    QMetaObject::Connection m_wakeConnection;

    QList<VSKDropRef> m_selectedDrops;
    QList<int> m_selectedIndexes;
    VSKDropRef m_selectedCollection;
    bool m_isEditingCollections = false;
    bool m_isRenamingDrop = false;
    bool m_isFetchingSecuritySettings = false;
    bool m_awake = false;
    bool m_reloading = false;
    QList<NotificationCenter::Token> m_observers;
};

#pragma once

#include "annotate/canvas/AnnotateContentDraggingViewDelegate.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/ZoomOptionsDelegate.h"
#include "drops/VSKDrop.h"
#include "dropsui/client/VeskShareServicesManager.h"
#include "dropsui/client/VeskShareServicesManagerDelegate.h"
#include "dropsui/list/VeskCollectionsViewDelegate.h"
#include "mainwindow/MainDropItemViewDelegate.h"

#include <QMenu>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AnnotateContentDraggingView;
class AnnotateContentSaveHandler;
class AnnotateContentViewControllerDelegate;
class AnnotationCanvasViewController;
class Document;
class HeaderBox;
class MainDropItemView;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QHBoxLayout;
class QTableWidget;
class VeskShareServicesManager;
class VideoEditor;
class ViewerContentVideoSaveHandler;
class ZoomOptionsView;
class ZoomToggle;
struct Notification;

// The content of an editor window: for the drop it shows, the middle of the
// window by kind (the annotation canvas for a picture or a fresh capture, the
// trim and cut editor for a video or a sound, a placeholder with a Download
// button for anything else), the title header, the list of the drop's
// collections, the left tool bar that holds the tool picker, undo and redo, the
// zoom buttons, toggle and popover, the drag-out image with its handle, the
// favourite, privacy and collections buttons and the Share button. It keeps
// them in step with uploads and the service's pushes, runs the link actions
// (each on the prepared drop when the window controller prepares one, else on
// the shown drop) and fills the window's "Version History" menu. The window
// controller (which owns the drop and the document) sets itself as delegate and
// save delegate for pictures.
class ViewerContentViewController : public QWidget,
                                    public AnnotateContentDraggingViewDelegate,
                                    public ZoomOptionsDelegate,
                                    public MainDropItemViewDelegate,
                                    public VeskCollectionsViewDelegate,
                                    public VeskShareServicesManagerDelegate
{
    Q_OBJECT
public:
    static constexpr int MinZoomStep = -3;
    static constexpr int MaxZoomStep = 3;
    static constexpr int LeftToolBarWidth = 110;
    static constexpr int NarrowLeftToolBarWidth = 76;
    // Width beside the picture: the left tool bar plus the margins.
    static constexpr int ExtraContentWidth = 220;
    static constexpr int DragHandleWidth = 130;
    static constexpr int DragHandleHeight = 36;
    static constexpr int CollectionsRefreshDelayMs = 750;
    static inline const QString ShareTitle = QStringLiteral("Share");
    static constexpr int CollectionRowHeight = 22;
    static constexpr int CollectionsMaxHeight = 264;
    static constexpr int CollectionsMaxRows = 12;
    static constexpr int CollectionCellHeight = 20;
    // The save dialog after "Yes" in the apply-changes alert waits this long.
    static constexpr int SavePanelDelayMs = 350;
    static inline const QString VersionHistoryTitle = QStringLiteral("Version History");
    static inline const QString VersionItemFormat = QStringLiteral("Version from: %1");
    // Month-day-year, 24-hour clock, milliseconds, in the POSIX locale.
    static inline const QString VersionDateFormat = QStringLiteral("MM-dd-yyyy HH:mm:ss.zzz");
    static inline const QString ApplyChangesMessage =
        QStringLiteral("Do you want to apply the changes you made to this video?");
    // The responses of the apply-changes alert.
    static constexpr int AlertYes = 1000;
    static constexpr int AlertDiscard = 1001;
    // Action codes handed to the window controller's prepareForAction.
    enum ActionCode : unsigned
    {
        OpenLink = 1,
        CopyLink = 2,
        CopyDownloadLink = 4,
        CopyDirectLink = 5,
        CopyEmbedCode = 6,
        CopyContent = 7,
        DownloadFile = 8,
        TogglePrivacy = 10,
        ViewInBrowser = 11,
        ShareItem = 12,
        ShowDrop = 13,
    };

    // What the viewer reaches above its own library (the shell installs them):
    // the collections popover and the main window. A missing one only logs.
    struct Services
    {
        std::function<void(const VSKDropRef& drop, QWidget* anchor)> showCollectionPopover;
        std::function<void()> showMainWindow;
        std::function<QWidget*()> mainWindow;
    };
    static void installServices(Services services);
    static const Services& services();
    // Answers the apply-changes alert in place of the user (tests); empty puts the alert back.
    static void setAlertResponder(std::function<int()> responder);

    explicit ViewerContentViewController(QWidget* parent = nullptr);
    ~ViewerContentViewController() override;

    // ---- Called by the window controller
    // Builds the content on the first call (no drop and no delegate yet);
    // later calls only swap the drop and refresh the zoom controls.
    void setDrop(const VSKDropRef& drop);
    VSKDropRef drop() const { return m_drop.lock(); }
    void setDocument(Document* document);
    Document* document() const { return m_document; }
    // The document's picture plus ExtraContentWidth wide, as high as the picture.
    QSizeF desiredContentSize() const;
    void resetZoom();
    void validateUndoAndRedo();
    // The service created a drop; adopted when it is the shown drop (same folderId).
    void didCreateDrop(const VSKDropRef& drop);
    // The window controller: the delegate, or the editor controller of the
    // viewer's window (also for drops it does not prepare), or null.
    AnnotateContentViewControllerDelegate* windowController() const;
    // The window controller's document (the viewer's own without one).
    Document* windowDocument() const;
    // The window became key: builds the version history menu.
    void didBecomeKey();

    AnnotateContentViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AnnotateContentViewControllerDelegate* delegate) { m_delegate = delegate; }
    AnnotateContentSaveHandler* saveDelegate() const { return m_saveDelegate; }
    void setSaveDelegate(AnnotateContentSaveHandler* saveDelegate) { m_saveDelegate = saveDelegate; }

    // ---- State
    bool shouldSkipAlert() const { return m_shouldSkipAlert; }
    void setShouldSkipAlert(bool skip) { m_shouldSkipAlert = skip; }
    bool uploadFinished() const { return m_uploadFinished; }
    void setUploadFinished(bool finished) { m_uploadFinished = finished; }
    bool isFromAnnotate() const { return m_isFromAnnotate; }
    int counter() const { return m_counter; }
    double originalImageScale() const { return m_originalImageScale; }
    // The canvas has appeared with the current document and fitted its picture.
    bool canvasHasAppeared() const { return m_canvasAppeared; }
    unsigned toolBarType() const { return m_toolBarType; }
    void setToolBarType(unsigned type) { m_toolBarType = type; }

    // ---- Views
    AnnotationCanvasViewController* canvasViewController() const { return m_canvasViewController.get(); }
    QWidget* annotateContentView() const { return m_annotateContentView; }
    QWidget* leftToolBarContentView() const { return m_leftToolBarContentView; }
    int leftToolBarWidth() const;
    QWidget* titleDropView() const { return m_titleDropView; }
    QPushButton* saveDropButton() const { return m_saveDropButton; }
    QLabel* saveButtonImage() const { return m_saveButtonImage; }
    QLabel* dragImageView() const { return m_dragImageView; }
    AnnotateContentDraggingView* draggingView() const { return m_draggingView; }
    QPushButton* zoomInButton() const { return m_zoomInButton; }
    QPushButton* zoomOutButton() const { return m_zoomOutButton; }
    ZoomToggle* zoomToggle() const { return m_zoomToggle; }
    QPushButton* undoButton() const { return m_undoButton; }
    QPushButton* redoButton() const { return m_redoButton; }
    // The placeholder of a drop that is not a picture, if any.
    QWidget* placeholderView() const { return m_placeholderView; }
    // The zoom popover while it is open.
    ZoomOptionsView* zoomOptionsView() const;
    QWidget* zoomTools() const { return m_zoomTools; }

    // ---- Zoom
    void zoomIn();
    void zoomOut();
    void setScale();
    // Opens the zoom popover under the sender.
    void buttonClick(QWidget* sender);
    void didSelectPercentageWithMagnification(double magnification) override;
    // The toggle's title for a magnification: "125 %" for 1.257.
    static QString zoomTitleForMagnification(double magnification);
    static double magnificationForStep(int step, double originalScale);

    // ---- Undo and redo
    void undoButtonClicked();
    void redoButtonClicked();

    // ---- Header, collections, live updates
    MainDropItemView* headerItem() const;
    HeaderBox* headerBox() const { return m_headerBox; }
    QTableWidget* tableViewCollections() const { return m_tableViewCollections; }
    int collectionsListHeight() const;
    void reloadCollections();
    // Whether the header strip takes clicks (alpha 1.0) or not (0.3).
    void updateUIInteractions(bool enabled);
    void didTapEnterKey() override;
    void didTitleChange() override {}
    void didUpdateDropCollections() {}

    // ---- Controls of the actions
    QPushButton* favoriteButton() const { return m_favoriteButton; }
    // "star_filled" or "star_empty".
    QString favoriteImageName() const;
    QPushButton* privacyButton() const { return m_privacyButton; }
    QPushButton* addToCollectionsButton() const { return m_addToCollectionsButton; }
    QPushButton* moreButton() const { return m_moreButton; }
    // The trim editor shown (made by the video editor module), or null.
    VideoEditor* videoEditor() const { return m_videoEditorWidget ? m_videoEditor : nullptr; }
    QWidget* videoEditorWidget() const { return m_videoEditorWidget; }
    QWidget* settingsPopOver() const { return m_settingsPopOver; }
    void toggleSettings(QWidget* sender);

    // ---- Actions (the sender is the control or menu entry that started one)
    Q_INVOKABLE void save(QObject* sender = nullptr);
    Q_INVOKABLE void copy(QObject* sender = nullptr);
    Q_INVOKABLE void copyDirectLink(QObject* sender = nullptr);
    Q_INVOKABLE void copyDownloadLink(QObject* sender = nullptr);
    Q_INVOKABLE void copyEmbedCode(QObject* sender = nullptr);
    Q_INVOKABLE void copyContent(QObject* sender = nullptr);
    Q_INVOKABLE void copyLinkMenuItemSelected(QObject* sender = nullptr);
    Q_INVOKABLE void viewInBrowser(QObject* sender = nullptr);
    Q_INVOKABLE void downloadFile(QObject* sender = nullptr);
    Q_INVOKABLE void shareDrop(QObject* sender = nullptr);
    Q_INVOKABLE void messagesButtonClicked(QObject* sender = nullptr);
    Q_INVOKABLE void favoriteButtonClicked(QObject* sender = nullptr);
    Q_INVOKABLE void togglePrivacy(QObject* sender = nullptr);
    Q_INVOKABLE void privacyAndExpirationButtonClicked(QObject* sender = nullptr);
    Q_INVOKABLE void addToCollectionsButtonClicked(QObject* sender = nullptr);
    Q_INVOKABLE void showMoreMenu(QObject* sender = nullptr);
    Q_INVOKABLE void showContextualMenu(QObject* sender = nullptr);
    Q_INVOKABLE void showContextualMenuWithCopyLinks(QObject* sender = nullptr);
    Q_INVOKABLE void showResizeMenu(QObject* sender = nullptr);
    Q_INVOKABLE void showColorPopover(QObject* sender = nullptr);
    Q_INVOKABLE void changeGraphicsSize(QObject* sender = nullptr);
    void openSecurityModal();
    // Puts the drop's file on the clipboard: its address, and its bytes only
    // when a paste asks for them.
    void copyContentData(const VSKDropRef& drop);
    // The apply-changes alert, as a window-modal sheet; the block gets AlertYes or AlertDiscard.
    void showVideoEditAlert(const std::function<void(int response)>& completion);
    // Writes the edited movie to the path: beside it first, then over it, so a
    // failure leaves an existing file as it was. Answers the reason of a failure.
    static std::optional<QString> writeEditedMovie(const QUrl& movie, const QString& path);
    void didClickOnRemoveFromCollectionButtonWithIndex(int index) override;
    void veskShareServicesManagerDidRequestShare(QAction* item) override;
    bool veskShareServicesManagerDidRequestMenuItemValidation(VeskShareServicesManager*, QAction*) override
    {
        return true;
    }
    VeskShareServicesManager* shareManager() const { return m_shareManager; }
    QMenu* contextShareMenu() const { return m_contextShareMenu; }
    // The shared "more" menu the viewers pop up.
    static QMenu* dropMoreMenu();
    // Enables and titles an entry of the viewer's menus; answers whether it is enabled.
    bool validateMenuItem(QAction* item) const;

    // ---- Version history
    void addMenuWithOldVersions();
    void goBackToVersion(QAction* item);
    void updateViewerWith(const VSKDropRef& drop);
    QMenu* versionHistoryMenu() const;

    // ---- Dragging the picture out
    void imageForDraggingViewWithCompletion(const std::function<void(const QUrl& file)>& completion) override;
    void toggleWindowFocus(bool focus, bool close) override;
    // A file of the drop's name (one file name) beside the given file, linked
    // or copied to it; the given file stays. Answers the new file's URL, or the
    // given URL when the name is unusable or the file cannot be made.
    QUrl urlWithNewDropNameFromURL(const QUrl& url) const;
    // The window becomes key (true) or resigns key (false): the drag image follows.
    void setDragImageEnabled(bool enabled);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The canvas fits its picture when it first appears with a document.
    void showEvent(QShowEvent* event) override;
    // The window becoming key builds the version history menu and lets the
    // drag image work; resigning key turns the drag image off.
    void changeEvent(QEvent* event) override;

private:
    void buildViews();
    void buildActionButtons(QHBoxLayout* bar);
    void buildContent(const VSKDropRef& drop);
    void addCanvas();
    void addVideoEditor(const VSKDropRef& drop, const QUrl& customFile = {});
    // What shows the drop: a picture the canvas, a movie or a sound the trim
    // editor, and any other file, or one no decoder reads, the placeholder.
    enum class Content
    {
        Canvas,
        VideoEditor,
        Placeholder
    };
    static Content contentFor(const VSKDropRef& drop);
    void addPlaceholder(const VSKDropRef& drop);
    // The alert of a movie the trim editor could not show (its module would
    // not load): a sheet on the window, once the viewer is on the screen.
    void showVideoEditorAlert();
    void configureShareButton();
    void setUpView();
    void refreshZoomControls();
    void refreshFavoriteImage();
    void scheduleCollectionsRefresh();
    void magnificationChanged();
    void observeNotifications();
    void uploadProgressed(const Notification& notification);
    void uploadCompleted(const Notification& notification);
    void pusherDidCreateDrop(const Notification& notification);
    void pusherDidUpdateDrop(const Notification& notification);
    void canvasDidAppear();
    bool isSameDrop(const VSKDropRef& other) const;
    QMenuBar* windowMenuBar() const;
    QMenu* windowMenu(const QString& title) const;
    // Asks the delegate to prepare the drop for the action, or answers false.
    bool prepare(unsigned code, QObject* sender, std::function<void(const VSKDropRef&)> then);
    // Acts on the prepared drop when the delegate prepares one, else on the
    // drop shown; the sender is handed on while it lives.
    void onBothRoads(unsigned code, QObject* sender,
                     const std::function<void(const VSKDropRef&, QObject*)>& act);
    bool hasNewContent() const;
    void optionallyCloseWindow();
    void orderOutWindow();
    void track(const QString& event, QObject* sender) const;
    void copyLinkOf(const VSKDropRef& drop);
    void download(const VSKDropRef& drop, bool mayClose);
    void saveEditedMovieWithPanel(const VSKDropRef& drop);
    void openCollectionsPopover();
    void popUpMenu(QMenu* menu, QObject* sender);
    void runMenuAction(QAction* action);
    void setFavorite(const VSKDropRef& drop, bool favorite);

    bool m_shouldSkipAlert = false;
    bool m_uploadFinished = false;
    bool m_isFromAnnotate = false;
    int m_counter = 0;
    std::weak_ptr<VSKDrop> m_drop;
    bool m_hasDrop = false;
    QPointer<Document> m_document;
    std::unique_ptr<AnnotationCanvasViewController> m_canvasViewController;
    AnnotateContentViewControllerDelegate* m_delegate = nullptr;
    AnnotateContentSaveHandler* m_saveDelegate = nullptr;
    unsigned m_toolBarType = 0;
    double m_originalImageScale = 1.0;
    double m_lastMagnification = 0;
    bool m_canvasAppeared = false;
    std::unique_ptr<ViewerContentVideoSaveHandler> m_videoSaveHandler;
    QPointer<QWidget> m_videoEditorWidget;
    VideoEditor* m_videoEditor = nullptr;
    bool m_videoEditorAlertPending = false;
    QPointer<VeskShareServicesManager> m_shareManager;
    QPointer<QMenu> m_contextShareMenu;
    QPointer<QWidget> m_settingsPopOver;

    QWidget* m_titleDropView = nullptr;
    QWidget* m_annotateContentView = nullptr;
    QWidget* m_leftToolBarContentView = nullptr;
    QWidget* m_placeholderView = nullptr;
    QWidget* m_topBottomLine = nullptr;
    QWidget* m_topLineView = nullptr;
    QPushButton* m_saveDropButton = nullptr;
    QLabel* m_saveButtonImage = nullptr;
    QLabel* m_dragImageView = nullptr;
    AnnotateContentDraggingView* m_draggingView = nullptr;
    QPushButton* m_zoomInButton = nullptr;
    QPushButton* m_zoomOutButton = nullptr;
    ZoomToggle* m_zoomToggle = nullptr;
    QPushButton* m_undoButton = nullptr;
    QPushButton* m_redoButton = nullptr;
    QPointer<QWidget> m_zoomTools;
    HeaderBox* m_headerBox = nullptr;
    QTableWidget* m_tableViewCollections = nullptr;
    QPushButton* m_favoriteButton = nullptr;
    QPushButton* m_privacyButton = nullptr;
    QPushButton* m_addToCollectionsButton = nullptr;
    QPushButton* m_moreButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QWidget* m_annotationWindowAfterDrop = nullptr;
    QString m_favoriteImageName;
};

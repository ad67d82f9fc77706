#pragma once

#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/DocumentDelegate.h"
#include "drops/VSKDrop.h"
#include "mainwindow/AnnotateContentSaveHandler.h"
#include "mainwindow/AnnotateContentViewControllerDelegate.h"
#include "platform/NotificationCenter.h"
#include "service/VSKError.h"

#include "annotate/canvas/Document.h"
#include "foundation/ui/cells/VSKSegmentedControlCell.h"
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "mainwindow/OverlayViewController.h"
#include "mainwindow/ViewerContentViewController.h"

#include <QAction>
#include <QColor>
#include <QFont>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QToolBar>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class AnnotateWindowControllerDelegate;
class Graphic;
class OverlayViewController;
class QAction;
class QMenu;
class QMenuBar;
class QSlider;
class QToolBar;
class VSKSegmentedControl;
class VeskAnnotateWindow;
class ViewerContentViewController;

// The controller of one annotation editor window: it sets the window up (menu
// bar, toolbar, minimum sizes, centring), places the tool picker, owns the
// selection, keeps the colour control in step with it, applies the controls'
// colour, size, font and alignment changes to the selected graphics, answers
// copy, paste, undo and redo, shows the state of the viewer's save button,
// locks the window while an image is saved or a video processed, scales the
// image and follows window resizes, and closes the window when its drop is
// deleted or the user signs out.
//
// It lives as a child of its window (VeskAnnotateWindow), so it goes with it.
// The annotate manager makes it (instantiate), gives it its drop and document
// and forwards the window's events. Main thread.
class AnnotateWindowController : public AnnotateWindowCore,
                                 public DocumentDelegate,
                                 public AnnotateContentViewControllerDelegate,
                                 public AnnotateContentSaveHandler
{
    Q_OBJECT
public:
    // Annotation status of the save button.
    enum AnnotationStatus : unsigned
    {
        StatusNothingToSave = 0,
        StatusChanged = 1,
        StatusSaving = 2,
        StatusProcessing = 3,
    };

    // Identifiers of the toolbar items, in order; the items carry them as
    // object names. The flexible space is FlexibleSpaceIdentifier.
    static inline const QString FlexibleSpaceIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();

    static constexpr int MinimumWidth = 688;
    static constexpr int MinimumHeight = 500;
    static constexpr int VideoMinimumWidth = 880;
    static constexpr int VideoMinimumHeight = 722;
    // After a close, the wait before a recording's camera window is made active.
    static constexpr int CameraReactivationDelayMs = 50;

    // Makes an editor window with its viewer, toolbar and menu bar and answers
    // its controller (owned by the window, which deletes itself on close).
    static AnnotateWindowController* instantiate();

    explicit AnnotateWindowController(QWidget* window);
    ~AnnotateWindowController() override;

    VeskAnnotateWindow* annotateWindow() const;
    ViewerContentViewController* contentViewController() const { return m_viewer; }
    void setContentViewController(ViewerContentViewController* viewer);

    // The drop shown. Setting it configures the window for the drop's kind.
    VSKDropRef drop() const { return m_drop; }
    void setDrop(const VSKDropRef& drop);

    // What to do when the pending upload completes; -1 when nothing is pending.
    int saveAnnotationVia() const { return m_saveAnnotationVia; }
    void setSaveAnnotationVia(int value) { m_saveAnnotationVia = value; }

    AnnotateWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AnnotateWindowControllerDelegate* delegate) { m_delegate = delegate; }

    OverlayViewController* overlayViewController() const;
    void setOverlayViewController(OverlayViewController* controller);

    Document* currentDocument() const override { return document(); }
    // Only while the viewer is the window's content: the viewer gets the
    // document, the window is sized, centred and raised, the "Tools" menu is
    // enabled for it and the status follows the document's new content.
    void setDocument(Document* document);

    // The window's own selection; every write updates the colour control and
    // posts "kSelectionIndexesChangedNotification".
    void setSelectionIndexes(const QList<int>& indexes) override;

    bool isCropping() const;

    // The picker in the viewer's left tool bar, made once, for images.
    void configureAnnotationTools();

    // Window set-up (the manager's opening steps run them through instantiate).
    void windowWillLoad();
    void windowDidLoad();
    void synchronizeWindowTitleWithDocumentName();
    // Moves the window to the middle of the primary screen's available area.
    void centerWindow();

    // Menu bar of this window, built from the shared menu model and wired to
    // this controller (or, for "Item", to the viewer).
    QMenuBar* menuBar() const;
    // Logs where the menu bar's titles and the toolbar's items are on the screen.
    void logControlPlaces() const;
    QMenu* menuWithTitle(const QString& title) const;
    QAction* menuItem(const QString& menuTitle, const QString& itemTitle) const;
    QToolBar* toolbar() const { return m_toolbar; }
    VSKSegmentedControl* segmentedControl() const { return m_segmentedControl; }
    QAction* moreMenuToolbarItem() const { return m_moreMenuToolbarItem; }

    // The colour control follows the selection. (The controls' size, font and
    // alignment changes to the selected graphics are AnnotateWindowCore's.)
    void updateControls();
    // The selected graphics; nullopt when the selection lies beyond the graphics.
    std::optional<QList<Graphic*>> selectedGraphicsForControls() const;

    // Menu and keyboard entries.
    void copy();
    void paste();
    void undo();
    void redo();
    void save();
    void performClose();
    void toolSelectedFromMenu(int tag);
    bool validateMenuItem(const QAction* item) const;
    void mouseDown();

    // The save button.
    unsigned annotationStatus() const { return m_annotationStatus; }
    void setAnnotationStatus(unsigned status);

    // Locking while saving or processing; locks nest.
    void lockUI(bool processing = false);
    void unlockUI();
    void showSavingOverlay();
    // A save that did not reach the service: the window says why, in the
    // service's words when it refused the file.
    void showOverlayForSaveError(const std::optional<PlatformError>& error);
    static inline const QString SaveErrorTitle = QStringLiteral("Not saved");
    unsigned lockCount() const { return m_lockCount; }
    QWidget* modalWindow() const { return m_modalWindow; }
    QWidget* overlayView() const { return m_overlayView; }

    // DocumentDelegate
    void didChangeDocument(unsigned changeType) override;

    // From the upload pipeline, through the manager's list of open windows.
    void didCreateDrop(const VSKDropRef& drop);

    // Window events forwarded by the manager.
    void windowWillClose();
    void windowDidResize();
    void forceCloseWindow();

    // Image scaling (resize menu) and window resizing.
    void showResizeMenuTapped(QWidget* sender);
    QMenu* resizeMenu() const { return m_resizeMenu; }
    // Scales the image to the percentage in the sender's "tag" property (a
    // menu item's data or a slider's tag); 1 for any other sender.
    void resizeImage(QObject* sender);
    void scaleImage(QSlider* slider);
    QRectF oldWindowSize() const { return m_oldWindowSize; }

    // --- saving, copying, sharing: AnnotateWindowControllerSave.cpp ---
    // An action's continuation: the drop it works on.
    using DropCompletion = std::function<void(const VSKDropRef& drop)>;
    // An upload's end: the drop and no error, the drop (or none) and the
    // error, or neither after a cancellation.
    using UploadCompletion =
        std::function<void(const VSKDropRef& drop, const std::optional<class VSKError>& error)>;
    using ExportCompletion =
        std::function<void(const QUrl& url, const std::optional<struct PlatformError>& error)>;
    // The sender of uploads that must leave the window open.
    static inline const QString SaveWithoutCloseSender = QStringLiteral("SaveWithoutClose");
    static inline const QString ScreenshotActionPreference = QStringLiteral("kivraScreenshotAction");
    static inline const QString CopyLinkPreference = QStringLiteral("copyLinkToClipboard");

    // Editor actions 1 to 13 (AnnotateContentViewControllerDelegate): with
    // new content the image is exported and uploaded first, and the action
    // goes on with the drop the service made.
    void prepareForAction(unsigned action, QObject* sender, const DropCompletion& completion) override;
    void enterTapped() override;
    void optionallyCloseWindow() override;
    // The document is edited or a fresh capture; a pending crop is applied and counts.
    bool shouldUploadNewContent() const override;
    void prepareForDragging(const std::function<void(const QUrl& url)>& block) override;
    // AnnotateContentSaveHandler
    void saveTapped(bool newContent) override;
    // DocumentDelegate: the close question's "Save".
    void saveAndClose() override;

    // Exports and uploads the document. The sender is a QObject* or the text
    // SaveWithoutCloseSender; no preferences means no upload information.
    void processAnnotationContentForUpload(const std::optional<QStringList>& ignoredPreferences,
                                           const QVariant& sender, const UploadCompletion& completion,
                                           int callbackTiming);
    void prepareForSave();
    void saveFileWithSuccessBlock(const std::function<void(const QUrl& url)>& success);
    void writeDocumentForExportAndHandleError(const ExportCompletion& handler);
    void writeDocumentForExportPassDataAndHandleError(const ExportCompletion& handler);
    void handleSucessfulDropUpload(const VSKDropRef& drop);
    void copyLink(const QVariant& sender);
    void uploadWithSender(const QVariant& sender);
    void writeToPasteboard(const QUrl& url, const VSKDropRef& drop);
    // --- end saving ---

private:
    // --- saving, copying, sharing: AnnotateWindowControllerSave.cpp ---
    // The pipeline with the preferences and the action's continuation for a
    // drop that came back without error.
    void runPipeline(const QStringList& ignoredPreferences, const QVariant& sender,
                     const DropCompletion& completion, int callbackTiming = 0);
    void copyLinkOfDrop(const VSKDropRef& drop, QObject* sender);
    void orderOutWhenClosingAfterSave();
    // For a video or audio drop: its trim editor saves it, or, where the
    // movie could not be opened, the user is told nothing can be saved.
    // False for other drops.
    bool handOverMovieSave();
    void finishUpload(const VSKDropRef& drop, const std::optional<VSKError>& error);
    // --- end saving ---

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeSharedPanels();
    void buildMenuBar();
    void buildToolbar();
    void connectToolbarItem(const QString& identifier, class DropDetailToolbarItem* item);
    void setDrawingItemsEnabled(bool enabled);
    void triggerMenuAction(QAction* action);
    void registerObservers();
    void conditionalWindowClose(const Notification& notification);
    void authenticationRequired();
    void onVideoEditMade(const Notification& notification);
    void lockUIForProcessing(const Notification& notification);
    void conditionalUnlockUI(const Notification& notification);
    void onVideoEditUploadBegan(const Notification& notification);
    void onVideoEditUploadFinished(const Notification& notification);
    void pusherDidCreateDrop(const Notification& notification);
    bool notificationConcernsDrop(const Notification& notification) const;
    void applyAnnotationStatus(unsigned status);
    void setToolsMenuVisible(bool visible);
    void retagToolsMenu();
    void checkResizeMenuItem(int percent);
    void setColorControlValue(const QColor& color);

    VSKDropRef m_drop;
    int m_saveAnnotationVia = -1;
    // Set while a copy of the next upload's export is wanted for the clipboard.
    bool m_keepExportForCopy = false;
    // That copy, once the export is written.
    QUrl m_exportForCopy;
    AnnotateWindowControllerDelegate* m_delegate = nullptr;
    QPointer<OverlayViewController> m_overlayViewController;
    QPointer<QWidget> m_saveErrorBox;
    QPointer<ViewerContentViewController> m_viewer;
    QPointer<QMenu> m_resizeMenu;
    QPointer<VSKSegmentedControl> m_segmentedControl;
    QPointer<QAction> m_moreMenuToolbarItem;
    QPointer<QWidget> m_modalWindow;
    QPointer<QWidget> m_overlayView;
    unsigned m_lockCount = 0;
    QRectF m_oldWindowSize;
    unsigned m_annotationStatus = StatusNothingToSave;
    QPointer<QToolBar> m_toolbar;
    QPointer<QMenuBar> m_menuBar;
    QPointer<class ColorPickerButton> m_toolbarColorButton;
    QPointer<QSlider> m_toolbarSizeSlider;
};

#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/list/VeskDropCellViewDelegateGuard.h"

#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;
class QPushButton;

class VeskCellThumbnailImageView;
class VeskDropCellActionView;
class VeskDropCellViewSelectionDelegate;
class VeskHoverButton;
class VeskProgressBarView;
class VeskTextField;

// One row of a drops list: the drop's name, kind, duration, view count and
// thumbnail in one of four layouts (finished, uploading, failed upload,
// recording), the five hover action buttons of a finished or failed row, the
// star, the collections and disclosure buttons, rename, cancel and retry of an
// upload, and what the row gives to a drag. Every command ends in a call to
// the controller delegate. Rows are reused: prepareForReuse, then
// setupForDrop with the next drop.
class VeskDropCellView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 94;
    static constexpr int RowWidth = 400;
    // The pointer must stay this long before the action buttons appear.
    static constexpr int RevealDelayMs = 100;

    static inline const QString CompletingUploadText = QStringLiteral("Completing upload...");
    // The state of an upload whose drop the service has not made yet.
    static inline const QString WaitingForServiceText = QStringLiteral("Waiting for the service…");
    static inline const QString PreparingUploadText = QStringLiteral("Preparing upload…");
    static inline const QString PreviewHintTooltip = QStringLiteral("Select and click spacebar to preview.");
    static inline const QString CollectionEditorToggledNotification =
        QStringLiteral("VeskCollectionEditorToggledNotification");
    static inline const QString CachingStartedNotification = QStringLiteral("VeskCachingStartedNotification");
    static inline const QString CachingFinishedNotification =
        QStringLiteral("VeskCachingFinishedNotification");
    static inline const QString CachingFinishedWithErrorNotification =
        QStringLiteral("VeskCachingFinishedWithErrorNotification");
    static inline const QString WillRetryFailedUploadNotification =
        QStringLiteral("VeskWillRetryFailedUpload");

    explicit VeskDropCellView(QWidget* parent = nullptr);
    ~VeskDropCellView() override;

    // ---- Delegates (not owned; the list outlives its rows)
    // The delegate, or null once a delegate that is an object has gone: a row
    // can outlive the list controller that set it (its notifications still
    // come).
    VeskDropCellViewDelegate* controllerDelegate() const { return m_controllerDelegate.get(); }
    void setControllerDelegate(VeskDropCellViewDelegate* delegate) { m_controllerDelegate = delegate; }
    VeskDropCellViewSelectionDelegate* selectionDelegate() const { return m_selectionDelegate; }
    void setSelectionDelegate(VeskDropCellViewSelectionDelegate* delegate) { m_selectionDelegate = delegate; }
    // The row a button (or any widget inside a row) belongs to, or null.
    static VeskDropCellView* cellForSender(QObject* sender);

    // ---- Showing a drop
    // The only entry that chooses the layout.
    void setupForDrop(const VSKDropRef& drop);
    VSKDropRef drop() const { return m_drop.lock(); }
    // Each runs on the main thread: at once there, else queued to it.
    void layoutForDrop();
    void layoutForUpload();
    void layoutForFailed();
    void layoutForRecording();
    void commonLayoutResets();
    void reloadThumbnail(const VSKDropRef& drop);
    void updateDropTitle();
    // "Recording" for an MPEG-4 movie or a live stream, "Screenshot" for a JPEG
    // or PNG image, else the kind.
    QString formattedStringfromKind(const QString& kind) const;
    // 5 -> "05s", 65 -> "01m 05s", 3725 -> "01 h 02m 05s".
    static QString timeFormatted(qint32 seconds);
    void setFavoriteImage(bool favorite);
    void resetFailedUploadStatus();
    void subscribeToNotifsForDrop(const VSKDropRef& drop);
    void unsubscribeFromNotifs();
    // Forgets the drop and the action buttons before the row shows another.
    void prepareForReuse();
    // Set by the list: the row's width.
    void setRowWidth(int width);

    // ---- Action buttons
    void prepareActionView();
    void showActionView();
    void hideActionView();
    void animateButtonAtIndex(int index);
    void hideButtons();
    bool isDropTitleViewHidden() const;
    // The five buttons in their order (copy link, annotate, preview, copy,
    // privacy); empty before prepareActionView. A row that was never pointed
    // at makes them when first asked for (a reveal or one of these), so that
    // rows coming onto the screen make no hidden buttons.
    QList<VeskDropCellActionView*> actionViews() const;
    VeskDropCellActionView* linkCopyView() const;
    VeskDropCellActionView* annotateActionView() const;
    VeskDropCellActionView* previewView() const;
    VeskDropCellActionView* contentCopyView() const;
    VeskDropCellActionView* privacyView() const;
    // A reveal is scheduled or running.
    bool isRevealPending() const;
    bool actionViewLockedAsShown() const { return m_actionViewLockedAsShown; }
    void setActionViewLockedAsShown(bool locked) { m_actionViewLockedAsShown = locked; }
    bool shouldStopAnimation() const { return m_shouldStopAnimation; }
    // The row whose buttons show now (one at a time), or null.
    static VeskDropCellView* rowShowingActions();

    // ---- Commands
    void renameDrop();
    bool isDropNameEditing() const;
    void favoriteClicked(QObject* sender);
    void addToCollectionButtonClicked(QObject* sender);
    void disclosureButtonClicked(QObject* sender);
    // Asks (sheet on the row's window) whether to cancel the upload; uploads
    // are paused while the question is open.
    void cancelUpload(QObject* sender);
    void retryFailedUpload(QObject* sender);
    // Shows the cached file in the file manager.
    void openLocalFile(QObject* sender);
    // Asks to delete the drop for good; every path ends with the paused
    // multipart uploads resumed.
    static void confirmPermanentDeleteOfDrop(const VSKDropRef& drop, VeskDropCellViewDelegateGuard delegate,
                                             QWidget* window);

    // ---- Dragging
    bool shouldWriteContentToPasteboard() const { return m_shouldWriteContentToPasteboard; }
    void setShouldWriteContentToPasteboard(bool value) { m_shouldWriteContentToPasteboard = value; }
    bool shouldShowImageWhileDragging() const { return m_shouldShowImageWhileDragging; }
    // Ctrl stands for the content modifier, Alt for the direct-link one.
    QStringList writableTypesForPasteboard(Qt::KeyboardModifiers modifiers);
    QUrl draggedURL(Qt::KeyboardModifiers modifiers) const;
    // What a drag of the row carries: the file (text/uri-list) of a cached
    // drop and, unless the drag started on the thumbnail or with Ctrl, the
    // link as text. An uncached drop without a file carries its link and
    // starts its download. Null for a locked drop.
    std::unique_ptr<QMimeData> mimeDataForDrag(Qt::KeyboardModifiers modifiers);
    void setupAdditionalDraggingFlags(Qt::KeyboardModifiers modifiers);
    void resetWritePromiseToPasteboardFlag() { m_shouldWriteContentToPasteboard = false; }
    void updateDropCachingInfo();
    // The picture under the pointer (also sends the drag's analytics event).
    QPixmap draggingImage(Qt::KeyboardModifiers modifiers);
    void sendSegmentEvent(Qt::KeyboardModifiers modifiers);
    // The link label of a link drag.
    static QPixmap linkDragImage(const QString& text);
    // Runs a whole drag of the row (blocks in the drag loop like QDrag::exec).
    Qt::DropAction startDrag(Qt::KeyboardModifiers modifiers);

    // ---- Parts (for the list and for tests)
    VeskTextField* nameField() const { return m_name; }
    // The name as the row shows it out of editing (cut in the middle when
    // too long); its tooltip is the whole name.
    QLabel* shownNameLabel() const { return m_shownName; }
    QString shownName() const;
    VeskCellThumbnailImageView* thumbnail() const { return m_thumbnail; }
    VeskProgressBarView* progressBar() const { return m_progressBar; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* dropTypeIcon() const { return m_dropTypeIcon; }
    QLabel* dropKindLabel() const { return m_dropKindLabel; }
    QWidget* failedUploadView() const { return m_failedUploadView; }
    QLabel* viewCounterLabel() const { return m_viewCounterLabel; }
    VeskHoverButton* favoriteButton() const { return m_favoriteButton; }
    VeskHoverButton* addToCollectionButton() const { return m_addToCollectionButton; }
    VeskHoverButton* disclosureButton() const { return m_disclosureButton; }
    QPushButton* retryButton() const { return m_retryButton; }
    QWidget* dropTitleView() const { return m_dropTitleView; }
    QWidget* hoverView() const { return m_hoverView; }
    QWidget* dropActionStackView() const { return m_dropActionStackView; }
    // The image names the star and the collections button show.
    QString favoriteImageName() const { return m_favoriteImageName; }
    QString collectionImageName() const { return m_collectionImageName; }
    qreal titleViewOpacity() const;
    qreal hoverViewOpacity() const;

signals:
    // The row's layout changed (tests and the list's accessibility follow it).
    void layoutChanged();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows what is in memory for the drop's thumbnail; with request, asks the
    // service for the thumbnail too. True when the service's picture was in
    // memory (nothing is left to fetch for it).
    bool showThumbnail(const VSKDropRef& drop, bool request);
    // A video on this machine: its first frame is made for the thumbnail.
    void fetchLocalThumbnail(const VSKDropRef& drop);
    // What setupForDrop fetches for the row: the file into the cache, the
    // thumbnail from the service (unless asked already) and a video's frame.
    void fetchForDrop(const VSKDropRef& drop);
    void buildViews();
    void configureViewsWhenDropIsCachingForAnnotate(const VSKDropRef& drop);
    void configureViewsWhenDropIsFinishedCachingForAnnotate(const VSKDropRef& drop);
    void updateRetryButtonAppearance();
    void applyTypeIcon(const VSKDropRef& drop);
    void updateShownName();
    void updateTypeIconVisibility();
    void showNameForEditing();
    void showNameForReading();
    void clearActionViews();
    // Makes the five buttons for the drop shown now, in place of any before.
    void buildActionViews();
    // The buttons prepareActionView asked for, made now if they are still due.
    void ensureActionViews() const;
    // Ends a reveal under way and forgets this row as the revealed one.
    void stopRevealing();
    // Buttons hidden and every text fully shown at once (a row set up anew).
    void resetRevealState();
    template <typename F> void onMainThread(F&& work);

    VeskDropCellViewDelegateGuard m_controllerDelegate;
    VeskDropCellViewSelectionDelegate* m_selectionDelegate = nullptr;
    std::weak_ptr<VSKDrop> m_drop;

    bool m_shouldWriteContentToPasteboard = false;
    bool m_shouldShowImageWhileDragging = false;
    bool m_shouldStopAnimation = false;
    bool m_actionViewLockedAsShown = false;

    VeskTextField* m_name = nullptr;
    QLabel* m_shownName = nullptr;
    VeskProgressBarView* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    VeskCellThumbnailImageView* m_thumbnail = nullptr;
    QLabel* m_dropTypeIcon = nullptr;
    QLabel* m_dropKindLabel = nullptr;
    QWidget* m_failedUploadView = nullptr;
    QLabel* m_viewCounterLabel = nullptr;
    VeskHoverButton* m_favoriteButton = nullptr;
    QWidget* m_dropTitleView = nullptr;
    QWidget* m_dropActionStackView = nullptr;
    QBoxLayout* m_actionLayout = nullptr;
    QWidget* m_containingView = nullptr;
    QWidget* m_topView = nullptr;
    QWidget* m_compactThumbnailBorderBox = nullptr;
    QWidget* m_hoverView = nullptr;
    VeskHoverButton* m_addToCollectionButton = nullptr;
    VeskHoverButton* m_disclosureButton = nullptr;
    QPushButton* m_retryButton = nullptr;
    VeskDropCellActionView* m_linkCopyView = nullptr;
    VeskDropCellActionView* m_annotateActionView = nullptr;
    VeskDropCellActionView* m_previewView = nullptr;
    VeskDropCellActionView* m_contentCopyView = nullptr;
    VeskDropCellActionView* m_privacyView = nullptr;
    // prepareActionView ran while no buttons were made: they come when first
    // needed (ensureActionViews).
    bool m_actionViewsDue = false;
    // Whether the annotate button's loading indicator is hidden, kept for
    // buttons still to be made.
    bool m_annotateLoadingHidden = true;

    // setupForDrop left the drop's fetches for the row's next paint.
    bool m_fetchDue = false;
    QTimer m_revealTimer;
    QPointer<QVariantAnimation> m_revealAnimation;
    QPointer<QVariantAnimation> m_hideAnimation;
    QString m_favoriteImageName;
    QString m_collectionImageName;
    // The background alpha the retry button's style sheet was set for.
    qreal m_retryButtonAlpha = -1;
};

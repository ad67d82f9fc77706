// The row's hover buttons and commands: reveal and hide, rename, star,
// collections, cancel and delete of an upload, retry, showing the local file.
#include "dropsui/list/VeskDropCellView.h"

#include "dropsui/client/DropsController.h"
#include "dropsui/list/VeskCellThumbnailImageView.h"
#include "dropsui/list/VeskDropCellActionView.h"
#include "dropsui/list/VeskDropCellViewDelegate.h"
#include "dropsui/list/VeskDropCellViewSelectionDelegate.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/controls/VeskProgressBarView.h"
#include "foundation/ui/controls/VeskTextField.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/DesktopOpener.h"
#include "service/VeskAccountController.h"
#include "upload/MultipartUploadManager.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Milliseconds of the fade alone. The buttons come up only once it has finished, so with
// RevealDelayMs they appear about 100 + 150 = 250 ms after the pointer enters.
constexpr int RevealMs = 150;
// Times the return of the texts; the buttons themselves vanish at once when a hide starts.
constexpr int HideMs = 200;

// The one row whose buttons show: a row that reveals its buttons hides those
// of the row before it (a row whose buttons are locked as shown excepted).
QPointer<VeskDropCellView> revealedRow;

} // namespace

// The row counts from the moment its reveal begins, before its buttons are up. Null after that row
// is hidden, reset or destroyed.
VeskDropCellView* VeskDropCellView::rowShowingActions()
{
    return revealedRow.data();
}

// Lets the const getters make the buttons late, hence the const_cast. If the drop has gone,
// buildActionViews returns early and leaves the request due, so the getters still give null.
void VeskDropCellView::ensureActionViews() const
{
    if (m_actionViewsDue)
        const_cast<VeskDropCellView*>(this)->buildActionViews();
}

// This getter and its four siblings may create all five buttons as a side effect. Code that only
// wants to know whether buttons exist must read the member, as prepareActionView does.
VeskDropCellActionView* VeskDropCellView::linkCopyView() const
{
    ensureActionViews();
    return m_linkCopyView;
}

VeskDropCellActionView* VeskDropCellView::annotateActionView() const
{
    ensureActionViews();
    return m_annotateActionView;
}

VeskDropCellActionView* VeskDropCellView::previewView() const
{
    ensureActionViews();
    return m_previewView;
}

VeskDropCellActionView* VeskDropCellView::contentCopyView() const
{
    ensureActionViews();
    return m_contentCopyView;
}

VeskDropCellActionView* VeskDropCellView::privacyView() const
{
    ensureActionViews();
    return m_privacyView;
}

QList<VeskDropCellActionView*> VeskDropCellView::actionViews() const
{
    ensureActionViews();
    QList<VeskDropCellActionView*> views;
    for (VeskDropCellActionView* view :
         {m_linkCopyView, m_annotateActionView, m_previewView, m_contentCopyView, m_privacyView})
        if (view)
            views.append(view);
    return views;
}

// Leaves the row with no buttons and none due. A caller that wants them made later must set
// m_actionViewsDue after this call, not before.
void VeskDropCellView::clearActionViews()
{
    m_actionViewsDue = false;
    m_linkCopyView = m_annotateActionView = m_previewView = m_contentCopyView = m_privacyView = nullptr;
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget is hidden now and deleted from the event loop, because a rebuild can be set off by a
    // click on that very button.
    while (QLayoutItem* item = m_actionLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Brings the star and the collections button up to date at once, but leaves the five hover buttons
// to their first use unless they already exist. Without a drop nothing changes.
void VeskDropCellView::prepareActionView()
{
    const VSKDropRef drop = this->drop();
    if (!drop)
        return;
    // The same test that buildActionViews uses for the annotate button; the two must stay in step,
    // or the star and the collections button would disagree with it.
    const bool annotateReadOnly =
        (controllerDelegate() && controllerDelegate()->isViewingReadonlyCollection() && !drop->isMyDrop()) ||
        drop->streaming() || drop->uploading() || drop->isDownloading() || drop->isLocked();
    m_favoriteButton->setVisible(!annotateReadOnly);
    m_addToCollectionButton->setVisible(!annotateReadOnly);
    // The indicator shows only for an unlocked drop that is downloading. The result is stored
    // because the annotate button may not exist yet.
    m_annotateLoadingHidden = !(drop->isDownloading() && !drop->isLocked());
    // Buttons already made are made again for the drop as it is now; a row
    // without them makes them when first needed.
    if (m_linkCopyView) {
        buildActionViews();
        return;
    }
    clearActionViews();
    m_actionViewsDue = true;
}

// Replaces any existing buttons with five that fit the drop's present state. When this runs
// halfway through a reveal, the hover view's opacity is still below 1, so the new buttons start
// hidden and the end of the reveal brings them up. With no drop it returns before touching the old
// buttons.
void VeskDropCellView::buildActionViews()
{
    const VSKDropRef drop = this->drop();
    if (!drop)
        return;
    // Applies to someone else's drop in a read-only collection; the user's own drops there stay
    // editable.
    const bool foreignReadOnly =
        controllerDelegate() && controllerDelegate()->isViewingReadonlyCollection() && !drop->isMyDrop();
    const bool locked = drop->isLocked();
    const bool noLink = drop->shareURL().toString().isEmpty();
    const bool busy = drop->streaming() || drop->uploading() || drop->isDownloading();
    // A name ending in m3u8 is a playlist rather than the media itself, so Copy is off for it even
    // when nothing is downloading.
    const bool hlsStream = drop->name().endsWith(QLatin1String("m3u8"));

    // Each button has its own rule. An unlocked drop of the user's own that is uploading, has no
    // share link yet and is called clip.mp4 gets Copy Link, Annotate and Security read-only, while
    // Preview and Copy stay usable.
    const bool linkReadOnly = noLink;
    const bool annotateReadOnly = foreignReadOnly || busy || locked;
    const bool previewReadOnly = drop->streaming() || drop->isDownloading() || locked;
    const bool copyReadOnly = hlsStream || drop->isDownloading() || locked;
    const bool privacyReadOnly = foreignReadOnly || locked || noLink;

    // The blocks hold the row weakly and act on the drop it shows then.
    QPointer<VeskDropCellView> row(this);
    // Wraps a command for a button. A click does nothing once the row, its delegate or its drop
    // has gone; otherwise the local reference keeps the drop alive through the call.
    const auto withDrop = [row](auto&& call) {
        return [row, call](QObject* sender) {
            if (!row || !row->controllerDelegate())
                return;
            if (const VSKDropRef current = row->drop())
                call(row->controllerDelegate(), current, sender);
        };
    };

    clearActionViews();
    m_linkCopyView = VeskDropCellActionView::actionViewButtonImage(
        QStringLiteral("copy_link"), QStringLiteral("Copy Link"),
        withDrop([](VeskDropCellViewDelegate* d, const VSKDropRef& drop, QObject*) {
            d->selectDrop(drop);
            d->copyLink(drop);
        }),
        linkReadOnly);
    m_annotateActionView = VeskDropCellActionView::actionViewButtonImage(
        QStringLiteral("pellmar_annotate"),
        annotateReadOnly ? QStringLiteral("Annotate (read-only)") : QStringLiteral("Annotate"),
        withDrop([](VeskDropCellViewDelegate* d, const VSKDropRef& drop, QObject*) {
            d->openInAnnotationMode(drop);
        }),
        annotateReadOnly);
    m_previewView = VeskDropCellActionView::actionViewButtonImage(
        QStringLiteral("eye"), QStringLiteral("Preview (Spacebar)"),
        withDrop([](VeskDropCellViewDelegate* d, const VSKDropRef& drop, QObject*) { d->quickLook(drop); }),
        previewReadOnly);
    m_contentCopyView = VeskDropCellActionView::actionViewButtonImage(
        QStringLiteral("pellmar_copy"), QStringLiteral("Copy"),
        withDrop([](VeskDropCellViewDelegate* d, const VSKDropRef& drop, QObject*) { d->copyContent(drop); }),
        copyReadOnly);
    const bool pro = VeskAccountController::isProAccount();
    // A restriction outranks the account type: a restricted drop shows the locked image without a
    // pro account too. Only unrestricted drops differ between unlocked and upgrade.
    const QString privacyImage = drop->isRestricted() ? QStringLiteral("pellmar_security_locked")
                                 : pro                ? QStringLiteral("pellmar_security_unlocked")
                                                      : QStringLiteral("pellmar_security_upgrade");
    m_privacyView = VeskDropCellActionView::actionViewButtonImage(
        privacyImage, pro ? QString() : QStringLiteral("pellmar_security_pro_hover"),
        privacyReadOnly ? QStringLiteral("Security Settings (read-only)")
                        : QStringLiteral("Security Settings"),
        drop->getExpirationShortInfo(),
        withDrop([](VeskDropCellViewDelegate* d, const VSKDropRef& drop, QObject* sender) {
            // The clicked button is passed along as a widget; the cast gives null for a sender
            // that is not one.
            d->openSecurityModalWithDrop(qobject_cast<QWidget*>(sender), drop);
        }),
        privacyReadOnly);

    const QList<VeskDropCellActionView*> views{m_linkCopyView, m_annotateActionView, m_previewView,
                                               m_contentCopyView, m_privacyView};
    for (VeskDropCellActionView* view : views)
        m_actionLayout->addWidget(view);

    // Paired with views by index, so both lists must keep the same order. With privacyReadOnly
    // true, i = 4 disables the privacy button.
    const bool readOnly[] = {linkReadOnly, annotateReadOnly, previewReadOnly, copyReadOnly, privacyReadOnly};
    for (int i = 0; i < views.size(); ++i)
        views[i]->enableView(!readOnly[i]);

    // Buttons stay up only on a row whose reveal has run (the pointer is on
    // it); otherwise they wait for the next reveal.
    if (!isDropTitleViewHidden() || m_shouldStopAnimation || WidgetAlpha::alpha(m_hoverView) < 1)
        hideButtons();

    // Comes last because the indicator belongs to the button just made, while its state was worked
    // out earlier in prepareActionView.
    m_annotateActionView->setLoadingIndicatorHidden(m_annotateLoadingHidden);
}

// An opacity of 0 counts as hidden too, since a finished reveal fades the title out without hiding
// the widget.
bool VeskDropCellView::isDropTitleViewHidden() const
{
    return m_dropTitleView->isHidden() || WidgetAlpha::alpha(m_dropTitleView) == 0;
}

bool VeskDropCellView::isRevealPending() const
{
    // The animation pointer clears itself when the animation is deleted, which happens from the
    // event loop after it stops.
    return m_revealTimer.isActive() || m_revealAnimation;
}

// Fades the texts out and the hover view in, then raises the buttons. Refused while the name is
// being edited, during an upload and while the progress bar is shown.
void VeskDropCellView::showActionView()
{
    const VSKDropRef drop = this->drop();
    if (isDropNameEditing() || (drop && drop->uploading()) || !m_progressBar->isHidden())
        return;
    // A row locked as shown keeps its buttons, though this row takes its place as the tracked one.
    if (revealedRow && revealedRow != this && !revealedRow->m_actionViewLockedAsShown)
        revealedRow->hideActionView();
    // Set after the other row has been hidden, because hiding clears the pointer.
    revealedRow = this;
    // The buttons must be in the layout before the fade ends, as the finished handler counts them
    // there.
    ensureActionViews();
    m_shouldStopAnimation = false;
    // A streaming drop keeps its title and text lines; only the hover view fades in over them.
    const bool fadeTitle = drop && !drop->uploading() && !drop->streaming();
    // The title and the hover view start from their present opacity. A hover view at 0.6 stands at
    // 0.6 + 0.4 * 0.5 = 0.8 halfway through.
    const qreal titleFrom = WidgetAlpha::alpha(m_dropTitleView);
    const qreal hoverFrom = WidgetAlpha::alpha(m_hoverView);
    // An animation stopped before its end does not emit finished, so the run being replaced raises
    // no buttons.
    if (m_revealAnimation)
        m_revealAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(RevealMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const qreal t = value.toReal();
        if (fadeTitle) {
            WidgetAlpha::setAlpha(m_dropTitleView, titleFrom * (1 - t));
            // The buttons take the place of the kind and view lines.
            WidgetAlpha::setAlpha(m_viewCounterLabel, 1 - t);
            WidgetAlpha::setAlpha(m_dropKindLabel, 1 - t);
            WidgetAlpha::setAlpha(m_failedUploadView, 1 - t);
        }
        WidgetAlpha::setAlpha(m_hoverView, hoverFrom + (1 - hoverFrom) * t);
    });
    // Reached only by a fade that ran to its end. The count check avoids starting at index -1 when
    // the layout is empty.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        if (!m_shouldStopAnimation && m_actionLayout->count() > 0)
            animateButtonAtIndex(m_actionLayout->count() - 1);
    });
    m_revealAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Covers all three stages of a reveal: the timer still waiting, the fade running, and the buttons
// being raised, which the flag ends. The tracked row is cleared only if it is this one, since
// another row may have taken over.
void VeskDropCellView::stopRevealing()
{
    if (revealedRow == this)
        revealedRow = nullptr;
    m_shouldStopAnimation = true;
    m_revealTimer.stop();
    if (m_revealAnimation)
        m_revealAnimation->stop();
}

// Reaches the end state of a hide without fading, so a reused row shows no trace of the drop
// before it.
void VeskDropCellView::resetRevealState()
{
    stopRevealing();
    // A hide still running would write its own opacities over the ones set below.
    if (m_hideAnimation)
        m_hideAnimation->stop();
    hideButtons();
    for (QWidget* text : {m_dropTitleView, static_cast<QWidget*>(m_viewCounterLabel),
                          static_cast<QWidget*>(m_dropKindLabel), m_failedUploadView})
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(text, 1);
    WidgetAlpha::setAlpha(m_hoverView, 0);
}

// With five buttons the call starts at 4 and runs down to 0; a negative index does nothing.
void VeskDropCellView::animateButtonAtIndex(int index)
{
    // Iterative form of "this one, then the one before it": the buttons come
    // up from the last to the first in one pass.
    for (int i = index; i >= 0; --i) {
        // Tested before each button, so a stop that arrives partway leaves the remaining ones
        // hidden.
        if (m_shouldStopAnimation)
            return;
        QLayoutItem* item = m_actionLayout->itemAt(i);
        QWidget* view = item ? item->widget() : nullptr;
        if (!view)
            continue;
        view->show();
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(view, 1);
        if (auto* action = qobject_cast<VeskDropCellActionView*>(view))
            action->magnifyButtonSizeAnimated();
    }
}

// The buttons stay in the layout, shrunk and transparent, ready for animateButtonAtIndex to show
// again.
void VeskDropCellView::hideButtons()
{
    for (int i = 0; i < m_actionLayout->count(); ++i) {
        QWidget* view = m_actionLayout->itemAt(i)->widget();
        if (!view)
            continue;
        WidgetAlpha::setAlpha(view, 0);
        view->hide();
        if (auto* action = qobject_cast<VeskDropCellActionView*>(view))
            action->reduceButtonSize();
    }
}

// Cancels any reveal and drops the buttons at once; only the texts and the hover view change
// gradually. It may be called on a row that shows no buttons: texts already at 1 simply stay
// there.
void VeskDropCellView::hideActionView()
{
    stopRevealing();
    hideButtons();
    if (m_hideAnimation)
        m_hideAnimation->stop();
    const VSKDropRef drop = this->drop();
    // An uploading or streaming row keeps its hover view fully visible; others, and a row without
    // a drop, fade it to 0.
    const qreal hoverTo = drop && (drop->uploading() || drop->streaming()) ? 1 : 0;
    // Each text starts from its own present opacity, so one at 0.25 passes 0.25 + 0.75 * 0.5 =
    // 0.625 halfway and all of them arrive at 1 together.
    const qreal titleFrom = WidgetAlpha::alpha(m_dropTitleView);
    const qreal countFrom = WidgetAlpha::alpha(m_viewCounterLabel);
    const qreal kindFrom = WidgetAlpha::alpha(m_dropKindLabel);
    const qreal failedFrom = WidgetAlpha::alpha(m_failedUploadView);
    const qreal hoverFrom = WidgetAlpha::alpha(m_hoverView);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(HideMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const qreal t = value.toReal();
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(m_dropTitleView, titleFrom + (1 - titleFrom) * t);
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(m_viewCounterLabel, countFrom + (1 - countFrom) * t);
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(m_dropKindLabel, kindFrom + (1 - kindFrom) * t);
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(m_failedUploadView, failedFrom + (1 - failedFrom) * t);
        WidgetAlpha::setAlpha(m_hoverView, hoverFrom + (hoverTo - hoverFrom) * t);
    });
    m_hideAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Pointer

void VeskDropCellView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // While a rename or a preview is under way, moving over other rows must neither change the
    // selection nor start a reveal.
    if (controllerDelegate() && (controllerDelegate()->isRenamingDrop() || controllerDelegate()->isPreview()))
        return;
    const VSKDropRef drop = this->drop();
    if (drop && !drop->uploading()) {
        m_thumbnail->setToolTip(drop->isImage() && !drop->isGif() ? PreviewHintTooltip : QString());
        // Starting the timer again restarts the full delay. Uploading rows never get here, which
        // matches the refusal in showActionView.
        m_revealTimer.start();
    }
    setCursor(drop && drop->uploading() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (m_selectionDelegate)
        m_selectionDelegate->didSelected(this);
    // Needs a drop, unlike the selection delegate above, which hears about empty rows as well.
    if (controllerDelegate() && drop)
        controllerDelegate()->selectDrop(drop);
}

void VeskDropCellView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A locked row ignores the pointer leaving, so its buttons stay until something else hides
    // them.
    if (m_actionViewLockedAsShown)
        return;
    // Stopped here and not left to hideActionView, because a streaming row skips that call and its
    // waiting reveal would still fire.
    m_revealTimer.stop();
    const VSKDropRef drop = this->drop();
    if (!drop || !drop->streaming())
        hideActionView();
}

// ---- Rename, star, collections, disclosure

bool VeskDropCellView::isDropNameEditing() const
{
    // Both are needed: a focused field that is read-only is not being edited.
    return m_name->hasFocus() && !m_name->isReadOnly();
}

// Does nothing for a locked drop or an empty row. The delegate hears of the rename last, when the
// field is already editable with its text selected.
void VeskDropCellView::renameDrop()
{
    const VSKDropRef drop = this->drop();
    if (!drop || drop->isLocked())
        return;
    // Ends a reveal already running, which would otherwise go on fading the title under the edit
    // field.
    hideActionView();
    showNameForEditing();
    // Lets clicks reach the field, so the caret can be placed with the mouse.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_name->setFocusPolicy(Qt::StrongFocus);
    m_name->setFocus(Qt::OtherFocusReason);
    // The field turns editable as it gains the focus; a window that is not
    // active gives the focus later, so editing is turned on here too.
    m_name->setReadOnly(false);
    m_name->selectAll();
    if (controllerDelegate())
        controllerDelegate()->beganRenamingDrop(this);
}

void VeskDropCellView::favoriteClicked(QObject* sender)
{
    hideActionView();
    // Turned off before the delegate is told, so a second click cannot send the command again;
    // this method does not turn it back on.
    m_favoriteButton->setEnabled(false);
    if (controllerDelegate())
        controllerDelegate()->favoriteClicked(sender);
}

void VeskDropCellView::addToCollectionButtonClicked(QObject*)
{
    if (controllerDelegate())
        if (const VSKDropRef drop = this->drop())
            controllerDelegate()->openCollectionModal(drop);
    // Posted even when there was no delegate or drop to open the modal for; the rectangle sent is
    // a null one.
    NotificationCenter::defaultCenter().post(
        CollectionEditorToggledNotification, {},
        {{QStringLiteral("status"), 1}, {QStringLiteral("positioningRect"), QRect()}});
}

void VeskDropCellView::disclosureButtonClicked(QObject* sender)
{
    if (controllerDelegate())
        controllerDelegate()->disclosureButtonClicked(sender);
}

// ---- Cancel, delete, retry, reveal

void VeskDropCellView::cancelUpload(QObject*)
{
    std::unique_ptr<KivraAlert> alert = KivraAlert::cancelUploadConfirmationAlert();
    // Paused before the question appears, so each answer below has to lead to a resume.
    MultipartUploadManager::shared().pauseAllUploads();
    QPointer<VeskDropCellView> row(this);
    // The drop and the delegate are taken now, because the row may be gone by the time the answer
    // comes. The drop is held weakly, so an open question does not keep it alive.
    const std::weak_ptr<VSKDrop> weakDrop = m_drop;
    const VeskDropCellViewDelegateGuard delegate = m_controllerDelegate;
    QPointer<QWidget> window = this->window();
    // The alert must outlive this method, so ownership is released; the unique_ptr would delete it
    // on return.
    alert.release()->beginSheetModalForWindow(window, [row, weakDrop, delegate, window](int response) {
        const VSKDropRef drop = weakDrop.lock();
        if (row)
            row->m_cancelButton->setEnabled(true);
        if (response == KivraAlert::FirstButtonReturn) {
            if (row && row->controllerDelegate() && drop)
                row->controllerDelegate()->cancelUpload(drop);
            if (row && drop)
                row->setupForDrop(drop);
            // Uploads stay paused until the cancel has been passed on and the row laid out again.
            MultipartUploadManager::shared().resumeAllUploads();
        } else if (response == KivraAlert::SecondButtonReturn) {
            // After this sheet has closed; the list may be gone by then.
            QTimer::singleShot(0, qApp,
                               [drop, delegate = row ? row->m_controllerDelegate : delegate, window] {
                                   // No resume on this branch: the uploads stay paused through the
                                   // second question, and confirmPermanentDeleteOfDrop resumes
                                   // them on every path. It copes with a drop or window that has
                                   // gone by then.
                                   confirmPermanentDeleteOfDrop(drop, delegate, window);
                               });
        } else {
            MultipartUploadManager::shared().resumeAllUploads();
        }
    });
}

void VeskDropCellView::confirmPermanentDeleteOfDrop(const VSKDropRef& drop,
                                                    VeskDropCellViewDelegateGuard delegate, QWidget* window)
{
    if (!drop) {
        // There is nothing to ask about, but the caller may have paused the uploads and relies on
        // this resume.
        MultipartUploadManager::shared().resumeAllUploads();
        return;
    }
    std::unique_ptr<KivraAlert> alert = KivraAlert::deleteConfirmationAlertWithTitle(
        drop->isVideo() ? QStringLiteral("Delete recording permanently")
                        : QStringLiteral("Delete file permanently"));
    // Holds the drop strongly, so it lives until the question is answered.
    const auto answer = [drop, delegate](int response) {
        if (response == KivraAlert::FirstButtonReturn) {
            drop->setTrash(true);
            // Without a list the upload is not cancelled through it, but the deletion below still
            // goes ahead.
            if (VeskDropCellViewDelegate* list = delegate.get())
                list->cancelUpload(drop);
            DropsController::shared().deleteDrop(drop);
        }
        MultipartUploadManager::shared().resumeAllUploads();
    };
    // A sheet needs a visible window to attach to. Otherwise the question runs as a blocking
    // dialog and its result goes through the same handler.
    if (window && window->isVisible()) {
        alert.release()->beginSheetModalForWindow(window, answer);
        return;
    }
    answer(alert->runModal());
}

// The buttons and the failed status are cleared first, even if there turns out to be nothing to
// retry.
void VeskDropCellView::retryFailedUpload(QObject*)
{
    hideActionView();
    resetFailedUploadStatus();
    const VSKDropRef drop = this->drop();
    if (!drop || !drop->isFailedUpload())
        return;
    const QUrl file = drop->prepareCacheURL();
    drop->setLocalURL(file);
    // The upload's id is the name of the folder holding the file: /cache/1a2b/clip.mp4 gives
    // /cache/1a2b and then 1a2b. This relies on the cache keeping each drop in a folder named by
    // its id.
    const QString uuid = QFileInfo(QFileInfo(file.toLocalFile()).absolutePath()).fileName();
    // Cleared before the new upload is requested, so a second click stops at the check above
    // instead of creating another drop.
    drop->setIsFailedUpload(false);
    if (controllerDelegate())
        controllerDelegate()->createDropWithFileAndUUID(file, uuid);
}

// Does nothing until the drop has a local file. The URL is turned into a plain path for the file
// manager.
void VeskDropCellView::openLocalFile(QObject*)
{
    const VSKDropRef drop = this->drop();
    if (!drop || drop->localURL().isEmpty())
        return;
    DesktopOpener::revealFile(drop->localURL().toLocalFile());
}

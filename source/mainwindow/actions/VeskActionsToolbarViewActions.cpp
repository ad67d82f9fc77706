// VeskActionsToolbarView: the slots that run the actions.

#include "mainwindow/actions/VeskActionsToolbarView.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/RequestVideoFeature.h"
#include "foundation/ui/windows/ModalWindows.h"
#include "mainwindow/actions/ActionView.h"
#include "mainwindow/actions/ActionsToolbarServices.h"
#include "platform/Log.h"

#include <QAbstractButton>
#include <QMenu>

namespace {
// The sender passed along when an action counts as started from a button.
const QString kButton = QStringLiteral("button");

// Gives an empty sender when the slot ran without a button, as it does for a pick from the list.
// Slots that pass kButton directly do not make this distinction.
QString senderOf(QAbstractButton* button)
{
    return button ? kButton : QString();
}
} // namespace

// Called first by each action slot, so the menu is closed and the modal windows are moved before
// the service starts. Passing false for endMenu leaves closing the menu to the caller.
void VeskActionsToolbarView::begin(const QString& eventName, bool modalWindowsBack, bool endMenu)
{
    Log::info(QStringLiteral("[actions] %1 chosen").arg(eventName));
    // The actions share one event and differ in its "name" property, so eventName is part of the
    // recorded data and not just log text.
    AnalyticsReporter::shared().trackEvent(QStringLiteral("file_list_more_action_triggered"),
                                           {{QStringLiteral("name"), eventName}}, QString());
    if (endMenu)
        endMenuTracking();
    if (modalWindowsBack)
        ModalWindows::sendModalWindowsToBack();
}

void VeskActionsToolbarView::hideBadgeOfTileHolding(QAbstractButton* button)
{
    // Works only for a button placed directly in a tile. With a null button, or one whose parent
    // is something else, nothing happens.
    if (auto* tile = button ? qobject_cast<ActionView*>(button->parentWidget()) : nullptr)
        tile->newBadgeView()->hide();
}

void VeskActionsToolbarView::captureClicked()
{
    begin(QStringLiteral("screenshot"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("takeScreenshot"), QString());
}

void VeskActionsToolbarView::recordClicked()
{
    begin(QStringLiteral("record"), true);
    // recordGIFClicked runs the same service; the last argument, true here and false there, is
    // what tells the two apart.
    ActionsToolbarServices::shared().run(QStringLiteral("recordScreen"), kButton, true);
}

void VeskActionsToolbarView::annotateClicked()
{
    begin(QStringLiteral("annotate"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("takeScreenshotAndAnnotate"), QString());
}

void VeskActionsToolbarView::recordGIFClicked()
{
    begin(QStringLiteral("gif"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("recordScreen"), kButton, false);
}

void VeskActionsToolbarView::uploadButtonClicked()
{
    begin(QStringLiteral("upload"), false);
    ActionsToolbarServices::shared().run(QStringLiteral("uploadFromComputer"), kButton);
}

void VeskActionsToolbarView::fullScreenshotClicked()
{
    begin(QStringLiteral("full screen"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("takeFullScreenScreenshot"), kButton);
}

void VeskActionsToolbarView::captureFullScreenWithButton(QAbstractButton* button)
{
    // Runs the same service as fullScreenshotClicked, but leaves modal windows where they are and
    // reports a sender only if there is a button.
    begin(QStringLiteral("capture fullscreen"), false);
    ActionsToolbarServices::shared().run(QStringLiteral("takeFullScreenScreenshot"), senderOf(button));
}

void VeskActionsToolbarView::delayedScreenShot()
{
    begin(QStringLiteral("delayed screenshot"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("takeDelayedScreenshot"), kButton);
}

void VeskActionsToolbarView::cameraOnlyClicked()
{
    begin(QStringLiteral("camera only"), true);
    const ActionsToolbarServices& services = ActionsToolbarServices::shared();
    // The window is hidden before the camera recording is asked for; the order matters if it is
    // not to be in the way when recording starts.
    services.runHideWindow();
    services.run(QStringLiteral("recordFromCamera"), kButton);
}

void VeskActionsToolbarView::uploadFromClipboardClicked()
{
    begin(QStringLiteral("upload from clipboard"), false);
    ActionsToolbarServices::shared().run(QStringLiteral("uploadFromClipboard"), kButton);
}

void VeskActionsToolbarView::scrollingScreenshotClickedWithButton(QAbstractButton* button)
{
    begin(QStringLiteral("scrolling screenshot"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("takeScrollingScreenshot"), kButton);
    // Affects just the badge of the present tile. When the row is rebuilt, makeTile sets the badge
    // again from the entry's isNew.
    hideBadgeOfTileHolding(button);
}

void VeskActionsToolbarView::captureWindowClickedWithButton(QAbstractButton* button)
{
    begin(QStringLiteral("capture window"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("takeWindowScreenshot"), senderOf(button));
}

void VeskActionsToolbarView::captureLastSelectionWithButton(QAbstractButton* button)
{
    begin(QStringLiteral("capture previous area"), true);
    ActionsToolbarServices::shared().run(QStringLiteral("takePreviousScreenshot"), senderOf(button));
}

void VeskActionsToolbarView::requestVideoURLWithButton(QAbstractButton* button)
{
    // The last false keeps the menu open while the URL is copied; endMenuTracking closes it after
    // the service call.
    begin(QStringLiteral("request video"), false, false);
    ActionsToolbarServices::shared().run(QStringLiteral("copyRequestVideoURL"), QString());
    endMenuTracking();
    // Hiding the badge alone would last only until the next rebuild, so the feature itself is also
    // marked as no longer new.
    RequestVideoFeature().setIsNewFeature(false);
    hideBadgeOfTileHolding(button);
}

// Also reached by name from the last row of the "More" menu, so renaming it means changing the
// selector string there.
void VeskActionsToolbarView::openActionsDetail()
{
    begin(QStringLiteral("customize order and shortcuts"), false);
    ActionsToolbarServices::shared().runShowMoreActions();
}

// The direct connection finishes the slot before this returns, which the blocking call in setup
// relies on. Slots whose button has a default value can be called without it, because moc also
// registers them with no argument.
void VeskActionsToolbarView::performSelectorWithAction(const Action& action)
{
    // Checked again although the observer does so too, since this is a public slot that can be
    // called directly.
    if (action.selector.isEmpty())
        return;
    // Run from the list: no button, so the badge steps find no tile.
    QMetaObject::invokeMethod(this, action.selector.constData(), Qt::DirectConnection);
}

// The plan's recording limit: the bar becomes an upgrade offer and a prompt
// window opens beside it.
#include "recordings/panels/VeskRecordingControlPanel.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/ViewLayer.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "notifications/BezelDelegate.h"
#include "notifications/VeskNotification.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/VeskHorizontalMonitorDotsView.h"
#include "recordings/panels/KeyAppearancePanel.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/VeskRecordingControlPanelViewDelegate.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"

#include <QCheckBox>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Stands in for a missing limit in the analytics event, so the property is sent as text and not
// left empty.
const QString MissingValue = QStringLiteral("nil optional value");

// An invalid or null variant becomes the placeholder text and a real limit passes through
// unchanged. The caller handles a missing plan itself, because there is then no limit to pass in.
QVariant limitValue(const QVariant& limit)
{
    return limit.isValid() && !limit.isNull() ? limit : QVariant(MissingValue);
}

} // namespace

// Reports the event first, then either finishes the recording or turns the bar into the upgrade
// offer, depending on the user's preference. The event is therefore sent even when prompting is
// off.
void VeskRecordingControlPanel::transitionToLimitReachedState()
{
    if (m_hasTransitionedToLimitReachedState)
        return;
    // Set before any other work, so a repeated call returns above and sends no second event.
    m_hasTransitionedToLimitReachedState = true;
    expandControls(false);

    const std::shared_ptr<VSKAccount> account = VeskAccountController::sharedController().account();
    const std::shared_ptr<VSKPlan> plan = account ? account->plan() : nullptr;
    // A GIF recording is reported as "gif" whatever the HLS preference says; that preference only
    // chooses between the two video types.
    const QString fileType = !m_isVideoRecording                      ? QStringLiteral("gif")
                             : VeskPreferences::shouldUploadWithHLS() ? QStringLiteral("m3u8 (HLS)")
                                                                      : QStringLiteral("mp4");
    AnalyticsReporter::shared().trackEvent(
        QStringLiteral("hit_the_limit"),
        QVariantMap{
            {QStringLiteral("recording type"),
             m_isVideoRecording ? QStringLiteral("video") : QStringLiteral("gif")},
            {QStringLiteral("video limit"),
             plan ? limitValue(plan->recordingLimit()) : QVariant(MissingValue)},
            {QStringLiteral("gif limit"),
             plan ? limitValue(plan->gifRecordingLimit()) : QVariant(MissingValue)},
            {QStringLiteral("file type"), fileType},
            {QStringLiteral("source app"), QStringLiteral("mac")},
        },
        QString());

    // With prompting off, the driver is asked to finish and the upgrade button and prompt stay
    // untouched. Without a delegate, the method just returns.
    if (!VeskPreferences::shouldPromptOnLimitReached()) {
        if (VeskRecordingControlPanelViewDelegate* target = delegate())
            target->recordingPanelViewFinishButtonClicked();
        return;
    }
    hidePausedModal();
    // The button's own handler is reused to close the picker, and is called only while the picker
    // is open.
    if (m_annotatePickerVisible)
        annotateButtonClicked();
    // A hidden button is made transparent before it is shown and then raised to full alpha; one
    // already on screen keeps its alpha until then.
    if (m_upgradeButtonView->isHidden())
        WidgetAlpha::setAlpha(m_upgradeButtonView, 0);
    m_cameraButton->setVisible(false);
    m_microphoneButton->setVisible(false);
    m_audioMonitorPreview->setVisible(false);
    m_upgradeButtonView->setVisible(true);
    WidgetAlpha::setAlpha(m_upgradeButtonView, 1.0);
    m_closeSeparator->setVisible(true);
    // The panel shrinks or grows to its new set of buttons first, so that the host window then
    // fits itself to the final size.
    adjustSize();
    if (QWidget* own = hostWindow())
        own->adjustSize();
    if (m_monitor)
        m_monitor->stopMonitoring();
    showRemindUpgradeWindow();
}

// Moves the upgrade view into a window of its own and places it against the bar. It needs the host
// window as parent and for the screen bounds, so it does nothing while the panel has none.
void VeskRecordingControlPanel::showRemindUpgradeWindow()
{
    QWidget* own = hostWindow();
    if (m_remindUpgradeWindow || !m_upgradeView || !own)
        return;

    m_upgradeView->show();
    ViewLayer* layer = ViewLayer::of(m_upgradeView);
    layer->setMasksToBounds(true);
    layer->setCornerRadius(12);
    layer->setBackgroundColor(palette().color(QPalette::Window));
    layer->setBorderWidth(0.5);
    layer->setBorderColor(QColor(0x8C, 0x9A, 0xAE, 128));
    // Signals are blocked so that loading the stored preference isn't taken for a toggle by the
    // user.
    m_remindUpgradeSwitch->blockSignals(true);
    m_remindUpgradeSwitch->setChecked(VeskPreferences::shouldPromptOnLimitReached());
    m_remindUpgradeSwitch->blockSignals(false);
    m_upgradeView->adjustSize();
    // The size hint can be invalid, for example for a widget without a layout; the size set by
    // adjustSize is used then.
    QSize size = m_upgradeView->sizeHint();
    if (size.width() <= 0 || size.height() <= 0)
        size = m_upgradeView->size();

    // A child of the panel's window: it follows that window and stays above it.
    auto* prompt = new KeyAppearancePanel(own);
    prompt->setObjectName(QStringLiteral("remindUpgradeWindow"));
    prompt->setWindowTitle(QStringLiteral("Kivra Recording Limit"));
    auto* content = new QVBoxLayout(prompt);
    content->setContentsMargins(0, 0, 0, 0);
    // From here the prompt owns the view by Qt parentage, so destroying the prompt also destroys
    // the view unless it is moved out first.
    m_upgradeView->setParent(prompt);
    content->addWidget(m_upgradeView);
    prompt->resize(size);

    adjustSize();
    adjustSize();
    const int barWidth = m_visualEffectsView ? m_visualEffectsView->width() : width();
    // QRect's right and bottom are the last pixels inside, hence the + 1 below. A bar at x 100,
    // 400 wide, has right 499; a prompt 300 wide then starts at 200 and also ends at 499.
    const QRect bar(mapToGlobal(QPoint(0, 0)), QSize(barWidth, height()));
    // Right edges aligned, just below the bar; above it when the screen
    // ends first.
    QPoint origin(bar.right() + 1 - size.width(), bar.bottom() + 1);
    // With a bar from y 800 to 849, a prompt 200 high would start at 850 and end at 1050. If the
    // available area ends at 1000, it moves to 800 - 200 = 600.
    if (QScreen* screen = own->screen())
        if (origin.y() + size.height() > screen->availableGeometry().bottom() + 1)
            origin.setY(bar.top() - size.height());
    prompt->move(origin);
    prompt->show();
    prompt->raise();
    m_remindUpgradeSwitch->update();
    // Remembering the window is what makes the check at the top refuse a second prompt.
    m_remindUpgradeWindow = prompt;
}

void VeskRecordingControlPanel::limitUpgradeButtonClicked()
{
    AnalyticsReporter::shared().trackEvent(
        QStringLiteral("CTA clicked"),
        QVariantMap{{QStringLiteral("campaign_term"), QStringLiteral("cta")},
                    {QStringLiteral("source"), QStringLiteral("panel")}},
        QStringLiteral("need_time"));
    RecordingPanelHost::upgradeAccount();
}

// Opens the plans address in the browser, falling back to the service's base address when there is
// none. A pro account has nothing to upgrade, so the click is ignored.
void VeskRecordingControlPanel::upgradeButtonClicked()
{
    if (VeskAccountController::isProAccount())
        return;
    const std::shared_ptr<VSKAccount> account = VeskAccountController::sharedController().account();
    const std::shared_ptr<VSKPlan> plan = account ? account->plan() : nullptr;
    QString address = RecordingPanelHost::plansAddress(plan != nullptr);
    if (address.isEmpty())
        address = VSKAPIv5::shared().baseURL();
    // Only a web address goes to the browser: anything else the service may
    // send (a file, a script, another scheme) takes the notice instead.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // "/plans" fails for want of a scheme, and "http:/plans" because it names no host.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // The notice shows just the host when there is one, for a short readable text, but carries
        // the full address as its last argument.
        const QUrl home(VSKAPIv5::shared().baseURL());
        RecordingPanelHost::notifyUpgradeForMoreTime(
            QStringLiteral("Upgrade for more time"),
            QStringLiteral("Please visit %1 to upgrade your plan.")
                .arg(home.host().isEmpty() ? home.toString() : home.host()),
            home.toString());
        return;
    }
    RecordingPanelHost::openURL(url.toString());
}

// The plan's limit: the event, the upgrade offer in the bar, the prompt window
// beside it, finishing at once when the user asked not to be prompted, and
// the upgrade address, which only a web address may be.
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/CaptureExclusion.h"
#include "recordings/panels/KeyAppearancePanel.h"
#include "recordings/panels/PanelTestSupport.h"
#include "service/VSKAPIv5.h"

#include <QCheckBox>
#include <QScreen>

// Takes a panel from recording into the limit state and reads the outcome from its views, the
// prompt's geometry, the delegate's recorded actions and the analytics events. Most tests go
// through atLimit; a preference that steers the outcome has to be set before it, because the
// transition acts at once. barOnScreen gives the rectangle that the prompt is measured against.
// The last test needs no limit: it swaps the host's plans address and looks at what was opened or
// which notice appeared.
class LimitPromptTest : public PanelTest
{
protected:
    void atLimit(const QPoint& windowPlace)
    {
        makePanel();
        // Moved before the limit is reached, since the prompt's place depends on where the bar is
        // by then.
        panelWindow->move(windowPlace);
        panel->setRecordingState(RecordingView::RecordingStateRecording);
        // Drops what starting the recording caused, so later checks see only the actions that the
        // limit sets off.
        delegate.calls.clear();
        panel->setRecordingState(RecordingView::RecordingStateLimitReached);
        panel->transitionToLimitReachedState();
    }
    QRect barOnScreen() const
    {
        // The width is that of the visual effects view, whose right edge the prompt lines up with,
        // not that of the panel.
        return QRect(panel->mapToGlobal(QPoint(0, 0)),
                     QSize(panel->visualEffectsView()->width(), panel->height()));
    }
};

TEST_F(LimitPromptTest, TheLimitSendsItsEventOnceAndOpensThePromptBelowTheBar)
{
    atLimit(QPoint(200, 100));
    const QList<RecordingAnalytics::Event> events = analytics->events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).name, "hit_the_limit");
    // A limit that isn't set is sent as this text, not left out of the event.
    const QVariantMap expected{{"recording type", "video"},
                               {"video limit", "nil optional value"},
                               {"gif limit", "nil optional value"},
                               {"file type", "mp4"},
                               {"source app", "mac"}};
    EXPECT_EQ(events.at(0).properties, expected);

    EXPECT_TRUE(panel->cameraButton()->isHidden());
    EXPECT_TRUE(panel->microphoneButton()->isHidden());
    EXPECT_TRUE(panel->audioMonitorPreview()->isHidden());
    EXPECT_FALSE(panel->upgradeButtonView()->isHidden());
    EXPECT_FALSE(panel->closeSeparator()->isHidden());

    QWidget* prompt = panel->remindUpgradeWindow();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_TRUE(qobject_cast<KeyAppearancePanel*>(prompt)->hasKeyAppearance());
    EXPECT_TRUE(CaptureExclusion::isExcluded(prompt)) << "never in a recording or a screenshot";
    EXPECT_EQ(prompt->parentWidget(), panelWindow.data()) << "a child of the panel window";
    EXPECT_TRUE(panel->remindUpgradeSwitch()->isChecked());
    const QRect bar = barOnScreen();
    EXPECT_EQ(prompt->geometry().right(), bar.right()) << "right edges aligned";
    // QRect::bottom() is the last row inside the rectangle: a bar at 100 with a height of 50 ends
    // at 149, so the prompt starts at 150 without a gap.
    EXPECT_EQ(prompt->geometry().top(), bar.bottom() + 1) << "just below the bar";

    panel->transitionToLimitReachedState();
    EXPECT_EQ(analytics->events().size(), 1) << "the second call does nothing";
    EXPECT_EQ(panel->remindUpgradeWindow(), prompt);

    // Finishing closes the prompt.
    panel->startStopButtonClicked();
    // The list was cleared in atLimit and the repeated transition added nothing, so finishing is
    // the only action.
    EXPECT_EQ(delegate.actions(), QStringList{"finish"});
    EXPECT_EQ(panel->remindUpgradeWindow(), nullptr);
}

TEST_F(LimitPromptTest, NearTheBottomOfTheScreenThePromptSitsAboveTheBar)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves too little room below the bar, so the prompt has to go to the other side. With the
    // bar's top at 900, its last row is 899.
    atLimit(QPoint(300, area.bottom() - 60));
    QWidget* prompt = panel->remindUpgradeWindow();
    ASSERT_NE(prompt, nullptr);
    const QRect bar = barOnScreen();
    EXPECT_EQ(prompt->geometry().bottom(), bar.top() - 1);
    EXPECT_EQ(prompt->geometry().right(), bar.right());
}

TEST_F(LimitPromptTest, WithoutPromptingTheRecordingFinishesAtOnce)
{
    // Set before atLimit, whose transition decides between prompting and finishing.
    UserDefaults::standard().setBool(QStringLiteral("shouldPromptOnLimitReached"), false);
    VeskPreferences::setRecordInHD(false);
    atLimit(QPoint(200, 100));
    EXPECT_EQ(delegate.actions(), QStringList{"finish"});
    EXPECT_EQ(panel->remindUpgradeWindow(), nullptr);
    EXPECT_TRUE(panel->upgradeButtonView()->isHidden());
    // The event is sent even though no prompt opens.
    ASSERT_EQ(analytics->events().size(), 1);
    EXPECT_EQ(analytics->events().at(0).properties.value("file type"), "mp4");
}

// Goes through the steps itself rather than through atLimit, because the drawing tools have to be
// opened between the start and the limit.
TEST_F(LimitPromptTest, OpenDrawingToolsCloseBeforeThePromptOpens)
{
    makePanel();
    panel->setRecordingState(RecordingView::RecordingStateRecording);
    panel->annotateButtonClicked();
    delegate.calls.clear();
    panel->setRecordingState(RecordingView::RecordingStateLimitReached);
    panel->transitionToLimitReachedState();
    EXPECT_FALSE(panel->annotatePickerVisible());
    EXPECT_FALSE(VeskRecordingAnnotationWindowController::isDrawing());
    // Opening the tools was cleared from the list above, so this is their closing. No "finish"
    // follows: the recording waits for the user's choice.
    EXPECT_EQ(delegate.actions(), QStringList{"picker:0"});
    EXPECT_NE(panel->remindUpgradeWindow(), nullptr);
}

TEST_F(LimitPromptTest, UpgradeOpensOnlyWebAddresses)
{
    makePanel();
    const QString base = VSKAPIv5::shared().baseURL();
    const struct
    {
        const char* plans;
        QString opened;
    } cases[] = {
        {"https://kivra.example/plans?from=panel", QStringLiteral("https://kivra.example/plans?from=panel")},
        {"http://kivra.example/plans", QStringLiteral("http://kivra.example/plans")},
        {"", base},
        {"file:///etc/passwd", {}},
        {"javascript:alert(1)", {}},
        {"ftp://kivra.example/plans", {}},
        {"/usr/bin/xterm", {}},
        {"https:///no-host", {}},
    };
    for (const auto& entry : cases) {
        // The checks compare whole lists, so leftovers from the previous row would fail this one.
        opened.clear();
        notices.clear();
        RecordingPanelHost::hooks().plansURL = [&] { return QString::fromLatin1(entry.plans); };
        panel->upgradeButtonClicked();
        // The two outcomes exclude each other: either the notice appears and nothing opens, or the
        // address opens without a notice.
        if (entry.opened.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty()) << entry.plans;
            EXPECT_EQ(notices, QStringList{"Upgrade for more time"}) << entry.plans;
        } else {
            EXPECT_EQ(opened, QStringList{entry.opened}) << entry.plans;
            EXPECT_TRUE(notices.isEmpty()) << entry.plans;
        }
    }

    // The limit's own button goes to the host's account upgrade, and its event carries the source
    // that tells it apart.
    panel->limitUpgradeButtonClicked();
    EXPECT_EQ(host.last(), "upgradeAccount");
    EXPECT_EQ(analytics->events().last().source, "need_time");
}

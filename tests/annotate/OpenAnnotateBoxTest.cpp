// The viewer's settings box: the close-after-save choice, and the popover goes
// as soon as the box is toggled.
#include "annotate/controls/VeskOpenAnnotateBoxViewController.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

class OpenAnnotateBoxTest : public KivraTest
{
};

TEST_F(OpenAnnotateBoxTest, TogglingStoresTheChoiceAndClosesThePopoverOnly)
{
    // Must run before the first read, which expects the registered default and not a stored
    // choice.
    VeskPreferences::registerDefaults();
    ASSERT_TRUE(VeskPreferences::shouldCloseAnnotationWindowAfterSave()) << "on by default";
    // The second pass starts from what the first one stored: on becomes off in the popover, then
    // off becomes on in the window. Both directions are covered, and the new box must show the
    // stored value.
    for (const bool inPopover : {true, false}) {
        // The window type is the one difference between the passes, so it alone accounts for
        // closing or staying open.
        QWidget holder(nullptr, inPopover ? Qt::Popup : Qt::Window);
        auto* box = new VeskOpenAnnotateBoxViewController(&holder);
        (new QVBoxLayout(&holder))->addWidget(box);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        const bool before = VeskPreferences::shouldCloseAnnotationWindowAfterSave();
        EXPECT_EQ(box->checkBox()->isChecked(), before);
        box->checkBox()->click();
        EXPECT_EQ(VeskPreferences::shouldCloseAnnotationWindowAfterSave(), !before) << inPopover;
        // Reads the key directly, so renaming it fails here even if the getter follows.
        EXPECT_EQ(UserDefaults::standard().boolForKey(QStringLiteral("closeWindowOnAnnotationSave")),
                  !before);
        EXPECT_EQ(holder.isVisible(), !inPopover) << "only a popover closes";
    }
}

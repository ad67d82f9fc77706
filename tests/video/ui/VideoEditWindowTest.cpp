// The window the drops list opens a video drop in: one per drop, hosting the
// editor on the drop's cached file, with Save held back while an edit or a
// save runs.
#include "../VideoTestSupport.h"
#include "NotificationCenter.h"
#include "VeskVideoEditController.h"
#include "VeskVideoEditWindow.h"
#include "VideoEdit.h"

#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Opens the editor window on a clip made on the spot and drives its Save button through posted
// notifications, so the busy states come without a real trim or upload. Each post starts from the
// state the one before it left, which makes their order part of the test.
TEST(VideoEditWindow, OneWindowPerDropThatHoldsSaveBackWhileBusy)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("window.mp4");
    ASSERT_TRUE(VideoTest::makeClip(clip, 2, false));
    const VSKDropRef drop = VSKDrop::create();
    drop->setName("window.mp4");
    drop->setSlug("w1ndow");
    drop->setLocalURL(QUrl::fromLocalFile(clip));

    // QPointer turns null when the window is destroyed, which the wait after close() depends on; a
    // plain pointer would dangle there.
    QPointer<VeskVideoEditWindow> window = VeskVideoEditWindow::openDrop(drop);
    ASSERT_TRUE(window);
    EXPECT_EQ(VeskVideoEditWindow::openDrop(drop), window.data());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    EXPECT_EQ(window->editor()->annotationURL(), QUrl::fromLocalFile(clip));
    // The duration is polled for up to 10 s instead of being read at once; the tolerance then
    // accepts 1900 to 2100 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->editor()->clipDuration() > 0; }, 10000));
    EXPECT_NEAR(window->editor()->clipDuration(), 2000, 100);

    auto& centre = NotificationCenter::defaultCenter();
    EXPECT_TRUE(window->saveButton()->isEnabled());
    const VSKDropRef other = VSKDrop::create();
    other->setSlug("other");
    centre.post(VideoEdit::UserRequestedTrimCut(), QVariant::fromValue(other));
    EXPECT_TRUE(window->saveButton()->isEnabled()) << "another drop's edit";
    centre.post(VideoEdit::UserRequestedTrimCut(), QVariant::fromValue(drop));
    EXPECT_FALSE(window->saveButton()->isEnabled());
    centre.post(VideoEdit::TrimCutCompleted(), QVariant::fromValue(drop));
    EXPECT_TRUE(window->saveButton()->isEnabled());
    // Unlike the trim posts, these name no drop, and a finish reporting failure must still release
    // Save.
    centre.post(VideoEdit::VideoEditUploadBegan());
    EXPECT_FALSE(window->saveButton()->isEnabled());
    centre.post(VideoEdit::VideoEditUploadFinished(), {}, {{VideoEdit::SuccessKey(), false}});
    EXPECT_TRUE(window->saveButton()->isEnabled());

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 3000));
    QPointer<VeskVideoEditWindow> again = VeskVideoEditWindow::openDrop(drop);
    ASSERT_TRUE(again);
    again->close();
}

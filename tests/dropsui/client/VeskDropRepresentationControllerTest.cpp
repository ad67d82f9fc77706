// What an upload leaves on the clipboard, and whether the link notice follows.
#include "dropsui/client/VeskDropRepresentationController.h"
#include "dropsui/client/DropActionDoubles.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"

#include <QFile>

#include <gtest/gtest.h>

// Each test runs a finished upload through the shared controller and then looks at two places, the
// clipboard and the list of recorded notices, because the two follow different rules.
class VeskDropRepresentationControllerTest : public DropActionsTest
{
protected:
    // The content type also becomes the last digit of the uuid, so uploaded(1) and uploaded(2) are
    // two different drops. The placeholder has room for a single digit.
    VSKDropRef uploaded(quint64 contentType) const
    {
        const VSKDropRef d =
            drop(QStringLiteral("Shot a.png"), QStringLiteral("https://kivra.example/i/S%C3%A91"),
                 QStringLiteral("https://cdn.kivra.example/S1/Shot%20a.png"),
                 QStringLiteral("https://cdn.kivra.example/S1/Shot%20a.png?dl=1"));
        d->setUuid(QStringLiteral("0189aaaa-0000-7000-8000-00000000000%1").arg(contentType));
        d->setContentType(contentType);
        return d;
    }
};

TEST_F(VeskDropRepresentationControllerTest, CopySettingChoosesWhatIsCopied)
{
    // The addresses in the drop are percent-encoded while the expected clipboard text is decoded:
    // "S%C3%A91" is expected as "Sé1" and "Shot%20a.png" as "Shot a.png".
    struct Case
    {
        int setting;
        const char* clipboard; // nullptr: left alone
    };
    const Case cases[] = {
        {0, "https://kivra.example/i/Sé1"},
        {2, "https://cdn.kivra.example/S1/Shot a.png"},
        {3, "https://cdn.kivra.example/S1/Shot a.png?dl=1"},
        {4, nullptr}, // embed code: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        VeskPreferences::setCopyContentType(c.setting);
        notices->shown.clear();
        // A known text goes in first, so that a setting which copies nothing can be told from one
        // that clears the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const VSKDropRef d = uploaded(2);

        // The result tells whether something was copied, so it is false for setting 4 only.
        EXPECT_EQ(VeskDropRepresentationController::sharedController().processRepresentationForDrop(d),
                  c.clipboard != nullptr);
        EXPECT_EQ(clipboardText(), c.clipboard ? QString::fromUtf8(c.clipboard) : QStringLiteral("before"));
        // The upload notice is expected in all four cases, even when the clipboard was left alone.
        EXPECT_EQ(notices->shown, QStringList{QStringLiteral("uploaded Shot a.png")});
        EXPECT_EQ(d->originalFileURL(), d->prepareCacheURL());
    }
}

TEST_F(VeskDropRepresentationControllerTest, ContentIsTheCachedFileWhenItIsThere)
{
    // With setting 1 the clipboard gets the file itself as a local address, which only works once
    // the cached copy exists.
    VeskPreferences::setCopyContentType(1);
    const VSKDropRef d = uploaded(2);
    auto& controller = VeskDropRepresentationController::sharedController();
    // Not cached: no address of a file that is not there.
    EXPECT_TRUE(controller.defaultRepresentationForDrop(d).isEmpty());

    // The file is created at the very path the drop reports for its cache, and closed so that its
    // bytes are on disk before the controller looks for it.
    QFile file(d->prepareCacheURL().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    ASSERT_TRUE(controller.processRepresentationForDrop(d));
    ASSERT_EQ(clipboardData()->urls().size(), 1);
    EXPECT_EQ(clipboardData()->urls().first(), d->prepareCacheURL());
}

TEST_F(VeskDropRepresentationControllerTest, ImagesUnderTheFloatingThumbnailGetNoNotice)
{
    VeskPreferences::setCopyContentType(0);
    // Of the four pairs only action 2 with content type 1 stays silent; action 2 with content type
    // 2 and both pairs of action 1 still show the notice.
    for (int action : {1, 2}) {
        for (quint64 contentType : {1u, 2u}) {
            SCOPED_TRACE(QStringLiteral("action %1, content %2").arg(action).arg(contentType).toStdString());
            UserDefaults::standard().setInteger(QStringLiteral("kivraScreenshotAction"), action);
            notices->shown.clear();
            EXPECT_TRUE(VeskDropRepresentationController::sharedController().processRepresentationForDrop(
                uploaded(contentType)));
            // The link is copied in all four pairs, so leaving out the notice must not leave out
            // the copy.
            EXPECT_EQ(clipboardText(), QStringLiteral("https://kivra.example/i/Sé1"));
            EXPECT_EQ(notices->shown.isEmpty(), action == 2 && contentType == 1);
        }
    }
}

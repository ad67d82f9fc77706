/*
 * Copies a text and an image graphic to the system clipboard together and reads them back from its
 * MIME data, checking that each returns as its own class and in the same order. It also pins down
 * what survives the trip, that earlier clipboard contents are replaced, and that one copy
 * announces itself once. Copying an empty list has to leave the clipboard alone.
 */
#include "annotate/editor/GraphicClipboard.h"
#include "annotate/archive/GraphicPasteboard.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "support/TestEnvironment.h"
#include "upload/VeskPasteboardController.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

class GraphicClipboardTest : public KivraTest
{
};

TEST_F(GraphicClipboardTest, TwoCopiedGraphicsMakeOneEntryThatReadsBackAsTheirOwnClasses)
{
    Graphic::registerDefaults();
    Text::registerArchiveClass();
    VeskImage::registerArchiveClass();
    Text text;
    text.initAtPoint(QPointF(40, 60), nullptr);
    text.setContents(QStringLiteral("Hello"));
    text.setIsUnderlined(true);
    text.setFontAlignment(1);
    QImage picture(30, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::green);
    VeskImage image;
    image.initAtPointWithImage(QPointF(100, 100), nullptr, picture, nullptr);

    int announced = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskPasteboardController::DidCopyLinkNotification, [&](const Notification&) { ++announced; });
    // Leaves plain text behind, which would appear as an extra format below if copying did not
    // clear the clipboard.
    Pasteboard::general()->writeText(QStringLiteral("earlier"));
    GraphicClipboard::copyGraphicsToClipboard({&text, &image});
    // The observer refers to a local counter, so it has to be removed before the test ends.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(announced, 1);

    const QMimeData* entry = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->formats(), QStringList{GraphicPasteboard::mimeType})
        << "the clipboard was cleared first";
    const auto pasted = GraphicPasteboard::graphicsFromMimeData(entry);
    ASSERT_EQ(pasted.size(), 2u);
    const auto* pastedText = dynamic_cast<const Text*>(pasted[0].get());
    const auto* pastedImage = dynamic_cast<const VeskImage*>(pasted[1].get());
    ASSERT_TRUE(pastedText);
    ASSERT_TRUE(pastedImage);
    EXPECT_EQ(pastedText->contents(), QStringLiteral("Hello"));
    EXPECT_EQ(pastedText->fontAlignment(), 1);
    // The source was underlined but the pasted text is not, whereas its alignment of 1 is kept:
    // the underline does not travel with the copy.
    EXPECT_FALSE(pastedText->isUnderlined());
    EXPECT_EQ(pastedText->window(), nullptr);
    EXPECT_EQ(pastedImage->image().size(), QSize(30, 20));
    EXPECT_EQ(pastedImage->bounds(), image.bounds());
    EXPECT_EQ(pastedImage->window(), nullptr);

    // Nothing is copied for no graphics.
    Pasteboard::general()->writeText(QStringLiteral("kept"));
    // With nothing to copy, the call has to return before it clears the clipboard, or the text
    // would be lost.
    GraphicClipboard::copyGraphicsToClipboard({});
    EXPECT_EQ(Pasteboard::general()->text(), QStringLiteral("kept"));
}

// The animated GIF view: the pixel size read from the file, and the animation
// loaded away from the main thread, or nothing for a file that is no image.

#include "settings/GIFView.h"

#include "settings/OnboardingImages.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GIFViewTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // Made after the base set-up, which empties the temporary folders. Each test gets a folder
        // of its own.
        m_folder = std::make_unique<QTemporaryDir>();
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder->filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The file is closed as it goes out of scope, so the bytes are
        // written before a caller reads the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QString bundledGif()
    {
        return OnboardingImages::path(QStringLiteral("Onboarding"), QStringLiteral("gif"));
    }
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace

TEST_F(GIFViewTest, PixelSizeOfTheFirstImageOrNone)
{
    ASSERT_FALSE(bundledGif().isEmpty()) << "the application carries its animation";
    EXPECT_EQ(GIFView::pixelSize(bundledGif()), QSize(896, 504));

    const QByteArray truncatedGif = [] {
        QFile file(bundledGif());
        file.open(QIODevice::ReadOnly);
        // Six bytes of signature, two of width and only the first of the two for the height, so no
        // full size can be read.
        return file.read(9); // the signature and half a screen descriptor
    }();
    const struct
    {
        const char* what;
        QString path;
    } noSize[] = {
        {"no file given", QString()},
        {"missing file", m_folder->filePath(QStringLiteral("gone.gif"))},
        {"text, not an image", write(QStringLiteral("notes.gif"), "these are not pixels\n")},
        {"cut off after the signature", write(QStringLiteral("cut.gif"), truncatedGif)},
    };
    for (const auto& file : noSize)
        EXPECT_EQ(GIFView::pixelSize(file.path), std::nullopt) << file.what;
}

TEST_F(GIFViewTest, PlaysTheFileAtTheGivenSizeOnceLoaded)
{
    GIFView view(bundledGif(), QSizeF(448, 252));
    EXPECT_EQ(view.movie(), nullptr) << "nothing is shown before the file has been read";
    view.setFixedSize(448, 252);
    view.show();
    QSignalSpy finished(&view, &GIFView::loadFinished);
    // wait() counts only a signal sent during the call, so the result of the load has to arrive
    // through the event loop that it runs.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.first().first().toBool());
    ASSERT_NE(view.movie(), nullptr);
    EXPECT_TRUE(view.movie()->isValid());
    EXPECT_GT(view.movie()->frameCount(), 1) << "an animation, not a still";
    EXPECT_EQ(view.movie()->state(), QMovie::Running);
    EXPECT_EQ(view.movie()->scaledSize(), QSize(448, 252));

    // A frame of another shape keeps the picture's proportions.
    view.setFixedSize(224, 200);
    // The width limits: 224/896 is 0.25 and 200/504 about 0.4, so the smaller factor gives 224 x
    // 126.
    EXPECT_EQ(view.movie()->scaledSize(), QSize(224, 126));
}

TEST_F(GIFViewTest, StaysEmptyWithoutAReadableImage)
{
    // The signature is right and the rest is filler, so looking at the first bytes is not enough
    // to reject it.
    GIFView corrupt(write(QStringLiteral("corrupt.gif"), QByteArray("GIF89a") + QByteArray(64, '\x7f')),
                    QSizeF(448, 252));
    QSignalSpy corruptFinished(&corrupt, &GIFView::loadFinished);
    GIFView missing(m_folder->filePath(QStringLiteral("gone.gif")), QSizeF(448, 252));
    QSignalSpy missingFinished(&missing, &GIFView::loadFinished);
    // The two loads may end in either order. Polling both counts avoids waiting on one spy while
    // the other signal passes.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return corruptFinished.size() == 1 && missingFinished.size() == 1; }, 10000));
    EXPECT_FALSE(corruptFinished.first().first().toBool());
    EXPECT_FALSE(missingFinished.first().first().toBool());
    EXPECT_EQ(corrupt.movie(), nullptr);
    EXPECT_EQ(missing.movie(), nullptr);

    // Without a file there is nothing to load at all.
    GIFView none(QString(), QSizeF(448, 252));
    QSignalSpy noneFinished(&none, &GIFView::loadFinished);
    // A signal that must not come cannot be waited for, so a wrong one gets 200 ms to show up.
    QTest::qWait(200);
    EXPECT_TRUE(noneFinished.isEmpty());
    EXPECT_EQ(none.movie(), nullptr);
}

TEST_F(GIFViewTest, ADestroyedViewIgnoresItsLoad)
{
    {
        // Destroyed at the closing brace, before the event loop has had a turn to deliver its
        // result.
        GIFView gone(bundledGif(), QSizeF(448, 252));
    }
    // The background read ends after the view; nothing may touch it.
    GIFView witness(bundledGif(), QSizeF(448, 252));
    // Waiting for a second load of the same file keeps events running while the first one ends. A
    // late result that touched the destroyed view would show as a crash here.
    QSignalSpy finished(&witness, &GIFView::loadFinished);
    EXPECT_TRUE(finished.wait(10000));
}

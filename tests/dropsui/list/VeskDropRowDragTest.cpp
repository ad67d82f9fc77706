#include "dropsui/list/DropRowFixtures.h"
#include "dropsui/list/VeskCellThumbnailImageView.h"
#include "dropsui/list/VeskDropCellView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

// What a drag of a row carries: the cached file, the link as text, or only
// the link while the file is fetched.
class VeskDropRowDragTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        m_cell = std::make_unique<VeskDropCellView>();
        m_cell->setControllerDelegate(&m_delegate);
    }
    // A press on the row's title or on its thumbnail, as the list sees it.
    void pressOn(bool thumbnail)
    {
        const QPoint at =
            thumbnail ? m_cell->thumbnail()->geometry().center() + m_cell->thumbnail()->parentWidget()->pos()
                      : QPoint(200, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, m_cell->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_cell.get(), &press);
    }

    RecordingCellDelegate m_delegate;
    std::unique_ptr<VeskDropCellView> m_cell;
};

TEST_F(VeskDropRowDragTest, CachedDropGivesItsFileAndTheLinkUnlessStartedOnTheThumbnailOrWithCtrl)
{
    VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("shot.png"), QStringLiteral("d1"));
    const QUrl file = drop->prepareCacheURL();
    m_cell->setupForDrop(drop);

    struct Case
    {
        const char* name;
        bool onThumbnail;
        Qt::KeyboardModifiers modifiers;
        const char* text; // null: no text
        bool showsContent;
    };
    const Case cases[] = {
        {"title", false, Qt::NoModifier, "https://share.example.test/d1", false},
        {"title with Alt", false, Qt::AltModifier, "https://direct.example.test/d1/file", false},
        {"thumbnail", true, Qt::NoModifier, nullptr, true},
        {"title with Ctrl", false, Qt::ControlModifier, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressOn(c.onThumbnail);
        EXPECT_EQ(m_cell->shouldWriteContentToPasteboard(), c.onThumbnail);
        const std::unique_ptr<QMimeData> data = m_cell->mimeDataForDrag(c.modifiers);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->urls(), QList<QUrl>({file}));
        // (hasText() answers true for any URL list: ask for the text flavour itself.)
        EXPECT_EQ(data->hasFormat(QStringLiteral("text/plain")), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(data->text(), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(m_cell->shouldShowImageWhileDragging(), c.showsContent);
        // The press flag lasts one drag.
        EXPECT_FALSE(m_cell->shouldWriteContentToPasteboard());
        // A content drag shows the picture itself, a link drag a label.
        const QPixmap picture = m_cell->draggingImage(c.modifiers);
        EXPECT_FALSE(picture.isNull());
        if (!c.showsContent) {
            const QPixmap label = VeskDropCellView::linkDragImage(QString::fromUtf8(c.text));
            EXPECT_EQ(picture.size(), label.size());
        }
    }
}

TEST_F(VeskDropRowDragTest, UncachedDropsDragTheirLinkOrOriginalFileAndLockedOnesNothing)
{
    // Uploaded from a file that is still there: that file.
    QTemporaryDir folder;
    const QString original = folder.filePath(QStringLiteral("mine.png"));
    QImage(4, 4, QImage::Format_RGB32).save(original);
    VSKDropRef uploaded = DropRows::makeDrop(QStringLiteral("mine.png"), QStringLiteral("o1"));
    uploaded->setOriginalFileURL(QUrl::fromLocalFile(original));
    m_cell->setupForDrop(uploaded);
    std::unique_ptr<QMimeData> data = m_cell->mimeDataForDrag(Qt::NoModifier);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile(original)}));
    EXPECT_EQ(data->text(), QStringLiteral("https://share.example.test/o1"));

    // Nothing local: the link, also from the thumbnail, and the file is asked for.
    VSKDropRef remote = DropRows::makeDrop(QStringLiteral("far.png"), QStringLiteral("o2"));
    m_cell->prepareForReuse();
    m_cell->setupForDrop(remote);
    m_cell->setShouldWriteContentToPasteboard(true);
    data = m_cell->mimeDataForDrag(Qt::NoModifier);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_EQ(data->text(), QStringLiteral("https://share.example.test/o2"));
    EXPECT_TRUE(remote->shouldShowNotificationWhenCacheFinish());

    VSKDropRef locked = DropRows::cachedDrop(QStringLiteral("lock.png"), QStringLiteral("o3"));
    locked->setDisabledBy(QStringLiteral("reply_limit"));
    m_cell->prepareForReuse();
    m_cell->setupForDrop(locked);
    EXPECT_FALSE(m_cell->mimeDataForDrag(Qt::NoModifier));

    // A drop with no link at all drags its file and no empty text.
    VSKDropRef unlinked = DropRows::cachedDrop(QStringLiteral("nolink.png"), QStringLiteral("o4"));
    unlinked->setShareURL(QUrl());
    m_cell->prepareForReuse();
    m_cell->setupForDrop(unlinked);
    data = m_cell->mimeDataForDrag(Qt::NoModifier);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls().size(), 1);
    EXPECT_FALSE(data->hasFormat(QStringLiteral("text/plain")));
}

TEST_F(VeskDropRowDragTest, LinkLabelIsTheTextWithMarginsAndRoomForItsShadow)
{
    const QString text = QStringLiteral("https://share.example.test/abc");
    QFont font = QGuiApplication::font();
    font.setPointSizeF(12);
    const QFontMetricsF metrics(font);
    const QPixmap label = VeskDropCellView::linkDragImage(text);
    EXPECT_EQ(label.width(), int(std::round(metrics.horizontalAdvance(text)) + 20 + 4));
    EXPECT_EQ(label.height(), int(std::round(metrics.height()) + 10 + 4));
}

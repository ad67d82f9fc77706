// Composed frames on a real X server: the desktop's background under the
// windows, the left-out windows gone, a compositing manager's overlay left
// out, and whole frames while windows go and the screen changes size.
#include "recordings/CompositeFrameGrabber.h"

#include "support/EndWithTest.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QProcess>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr qint64 kOwnPid = 4242;

// The frame's pixel as 0xRRGGBB.
quint32 pixelAt(const QByteArray& frame, const QSize& size, int x, int y)
{
    const auto* pixels = reinterpret_cast<const quint32*>(frame.constData());
    return pixels[y * size.width() + x] & 0xffffffu;
}

class CompositeFrameGrabberTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        m_xvfb = std::make_unique<XvfbDisplay>(kWidth, kHeight);
        ASSERT_TRUE(m_xvfb->isRunning());
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(connection())).data;
    }

    xcb_connection_t* connection() const { return m_xvfb->connection(); }

    std::unique_ptr<CompositeFrameGrabber> open(const QRect& area)
    {
        QString reason;
        auto grabber = CompositeFrameGrabber::open(m_xvfb->name(), area, false, &reason);
        EXPECT_TRUE(grabber) << reason.toStdString();
        if (grabber)
            grabber->setExclusion({{kOwnPid}, {}});
        return grabber;
    }

    QByteArray grab(CompositeFrameGrabber& grabber)
    {
        QString error;
        const std::optional<QByteArray> frame = grabber.grab(&error);
        EXPECT_TRUE(frame) << error.toStdString();
        return frame.value_or(QByteArray());
    }

    // A pixmap of the screen's depth: 32 x 32 pixels, its left half one
    // colour and its right half another.
    xcb_pixmap_t stripes(quint32 left, quint32 right)
    {
        xcb_connection_t* c = connection();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, m_screen->root_depth, pixmap, m_screen->root, 32, 32);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &left);
        const xcb_rectangle_t leftHalf{0, 0, 16, 32};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &leftHalf);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &right);
        const xcb_rectangle_t rightHalf{16, 0, 16, 32};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &rightHalf);
        xcb_free_gc(c, gc);
        return pixmap;
    }

    void setRootBackground(quint32 mask, quint32 value)
    {
        xcb_change_window_attributes(connection(), m_screen->root, mask, &value);
        xcb_clear_area(connection(), 0, m_screen->root, 0, 0, 0, 0);
        m_xvfb->sync();
    }

    // Names the pixmap as the desktop picture, as wallpaper setters do.
    void setDesktopPictureProperty(xcb_pixmap_t pixmap)
    {
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, m_screen->root,
                            m_xvfb->atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        m_xvfb->sync();
    }

    // This connection takes the compositing manager's selection, as a
    // manager does when it starts.
    void actAsCompositor()
    {
        const xcb_window_t owner = m_xvfb->createWindow(QRect(0, 0, 1, 1), 0);
        xcb_unmap_window(connection(), owner);
        xcb_set_selection_owner(connection(), owner, m_xvfb->atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        m_xvfb->sync();
    }

    std::unique_ptr<XvfbDisplay> m_xvfb;
    xcb_screen_t* m_screen = nullptr;
};

struct BackgroundCase
{
    const char* name;
    bool compositor;     // a compositing manager owns the screen
    bool property;       // _XROOTPMAP_ID names a pixmap of other colours
    bool pixmap;         // the root's background is a striped pixmap, not one colour
    quint32 expectLeft;  // colour at x 100 (a left stripe: 100 % 32 < 16)
    quint32 expectRight; // colour at x 120 (a right stripe)
    bool keptFromScreen; // the background comes from the screen where no window lies
};

} // namespace

// The desktop's background shows under the windows and where a left-out
// window lies: the server's own background without a compositing manager
// (whatever the property says), the desktop picture it names with one.
TEST_F(CompositeFrameGrabberTest, FramesStartFromTheDesktopBackground)
{
    const BackgroundCase cases[] = {
        {"one colour, no property", false, false, false, 0x3366aa, 0x3366aa, false},
        {"striped pixmap, no property", false, false, true, 0xff0000, 0x0000ff, false},
        {"striped pixmap, stale property", false, true, true, 0xff0000, 0x0000ff, false},
        {"compositor, property", true, true, true, 0x00ff00, 0xffff00, false},
        {"compositor, no property", true, false, true, 0xff0000, 0x0000ff, true},
    };
    for (const BackgroundCase& test : cases) {
        SCOPED_TRACE(test.name);
        m_xvfb = std::make_unique<XvfbDisplay>(kWidth, kHeight);
        ASSERT_TRUE(m_xvfb->isRunning());
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(connection())).data;
        if (test.pixmap)
            setRootBackground(XCB_CW_BACK_PIXMAP, stripes(0xff0000, 0x0000ff));
        else
            setRootBackground(XCB_CW_BACK_PIXEL, 0x3366aa);
        if (test.property)
            setDesktopPictureProperty(stripes(0x00ff00, 0xffff00));
        if (test.compositor)
            actAsCompositor();
        m_xvfb->createWindow(QRect(300, 200, 100, 80), 0xeeeeee, QStringLiteral("other"), 99);
        const xcb_window_t ours =
            m_xvfb->createWindow(QRect(80, 40, 60, 60), 0xff00ff, QStringLiteral("ours"), quint32(kOwnPid));
        // The area starts off the tile's grid: the tile lies as on the screen.
        const QRect area(20, 10, 500, 400);
        auto grabber = open(area);
        ASSERT_TRUE(grabber);
        const QByteArray frame = grab(*grabber);
        ASSERT_EQ(frame.size(), area.width() * area.height() * 4);
        const QSize size = area.size();
        const auto at = [&](int x, int y) { return pixelAt(frame, size, x - area.x(), y - area.y()); };
        EXPECT_EQ(at(100, 300), test.expectLeft);
        EXPECT_EQ(at(120, 300), test.expectRight);
        EXPECT_EQ(at(350, 240), 0xeeeeeeu) << "the other program's window";
        EXPECT_EQ(grabber->leftOutCount(), 1);
        // Our window's place shows the background; taken from the screen,
        // once it has shown there, and from then on.
        if (test.keptFromScreen) {
            EXPECT_EQ(at(100, 60), 0u) << "not seen yet";
            xcb_unmap_window(connection(), ours);
            m_xvfb->sync();
            grab(*grabber);
            xcb_map_window(connection(), ours);
            m_xvfb->sync();
            const QByteArray later = grab(*grabber);
            ASSERT_EQ(later.size(), frame.size());
            EXPECT_EQ(pixelAt(later, size, 100 - area.x(), 60 - area.y()), test.expectLeft);
            EXPECT_EQ(pixelAt(later, size, 120 - area.x(), 60 - area.y()), test.expectRight);
        } else {
            EXPECT_EQ(at(100, 60), test.expectLeft);
            EXPECT_EQ(at(120, 60), test.expectRight);
        }
    }
}

// A compositing manager that names no desktop picture draws the desktop in
// its overlay window, our windows in it: the desktop is taken from there
// only where no window lies; the windows come from their own pictures, ours
// left out.
TEST_F(CompositeFrameGrabberTest, UnderACompositorsOverlayTheWindowsComeFromTheirOwnPictures)
{
    m_xvfb->createWindow(QRect(300, 200, 100, 80), 0xeeeeee, QStringLiteral("other"), 99);
    m_xvfb->createWindow(QRect(40, 300, 100, 80), 0x00ffff, QStringLiteral("ours"), quint32(kOwnPid));
    actAsCompositor();
    auto overlay = xcb_composite_get_overlay_window_reply(
        connection(), xcb_composite_get_overlay_window(connection(), m_screen->root), nullptr);
    ASSERT_TRUE(overlay);
    const xcb_window_t cow = overlay->overlay_win;
    std::free(overlay);
    // The finished screen: a magenta desktop, with our window drawn in it.
    const xcb_gcontext_t gc = xcb_generate_id(connection());
    quint32 colour = 0xff00ff;
    xcb_create_gc(connection(), gc, cow, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t whole{0, 0, kWidth, kHeight};
    xcb_poly_fill_rectangle(connection(), cow, gc, 1, &whole);
    colour = 0x00ffff;
    xcb_change_gc(connection(), gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t oursDrawn{40, 300, 100, 80};
    xcb_poly_fill_rectangle(connection(), cow, gc, 1, &oursDrawn);
    m_xvfb->sync();

    auto grabber = open(QRect(0, 0, kWidth, kHeight));
    ASSERT_TRUE(grabber);
    for (int i = 0; i < 3; ++i) {
        const QByteArray frame = grab(*grabber);
        ASSERT_EQ(frame.size(), kWidth * kHeight * 4);
        EXPECT_EQ(pixelAt(frame, grabber->size(), 10, 10), 0xff00ffu)
            << "the desktop as the manager draws it";
        EXPECT_EQ(pixelAt(frame, grabber->size(), 350, 240), 0xeeeeeeu);
        EXPECT_NE(pixelAt(frame, grabber->size(), 90, 340), 0x00ffffu)
            << "our window, from the manager's picture";
    }
}

// Windows made and destroyed by another program while frames are composed,
// and the screen made smaller and larger again: every frame comes, whole,
// with the background where it was.
TEST_F(CompositeFrameGrabberTest, FramesStayWholeWhileWindowsGoAndTheScreenChanges)
{
    setRootBackground(XCB_CW_BACK_PIXEL, 0x3366aa);
    auto grabber = open(QRect(0, 0, kWidth, kHeight));
    ASSERT_TRUE(grabber);

    std::atomic<bool> done{false};
    const QByteArray display = m_xvfb->name();
    std::thread churn([&done, display] {
        xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        for (int i = 0; !done; ++i) {
            const xcb_window_t window = xcb_generate_id(c);
            const quint32 colour = 0x00ff00;
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, qint16(400 + i % 50), 300, 200,
                              150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                              &colour);
            xcb_map_window(c, window);
            xcb_flush(c);
            xcb_destroy_window(c, window);
            xcb_flush(c);
        }
        xcb_disconnect(c);
    });
    const auto xrandr = [this](const QString& size) {
        QProcess tool;
        endWithTest(tool);
        tool.setProcessEnvironment(m_xvfb->environment());
        tool.start(QStringLiteral("xrandr"), {QStringLiteral("--fb"), size});
        tool.waitForFinished(10000);
    };
    for (int i = 0; i < 60; ++i) {
        if (i == 20)
            xrandr(QStringLiteral("400x300"));
        if (i == 40)
            xrandr(QStringLiteral("%1x%2").arg(kWidth).arg(kHeight));
        QString error;
        const std::optional<QByteArray> frame = grabber->grab(&error);
        ASSERT_TRUE(frame) << "frame " << i << ": " << error.toStdString();
        ASSERT_EQ(frame->size(), kWidth * kHeight * 4);
        EXPECT_EQ(pixelAt(*frame, grabber->size(), 10, 10), 0x3366aau) << "frame " << i;
    }
    done = true;
    churn.join();
}

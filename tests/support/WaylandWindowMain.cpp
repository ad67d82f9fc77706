// A native Wayland window of the tests' own (not an X11 window: XWayland
// cannot see it), filled with one colour, for checking that Kivra's pictures
// of a Wayland desktop show what native programs draw; or showing the tall
// numbered picture of the scrolling fixtures, moved by wheel notches, for
// scrolling captures of a native window.
//
//   kivra-test-wayland-window <width>x<height> <#rrggbb>
//   kivra-test-wayland-window <width>x<height> --scroll <picture height> <px per notch>
// Its application id is "kivra-test-window"; it prints "shown" once mapped,
// and in scrolling mode "offset <n>" after each wheel event.

#include "support/ScrollFixturePicture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
class ColourWindow : public QRasterWindow
{
public:
    explicit ColourWindow(const QColor& colour) : m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), m_colour);
    }
    void exposeEvent(QExposeEvent* event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_told) {
            m_told = true;
            std::printf("shown\n");
            std::fflush(stdout);
        }
    }

private:
    QColor m_colour;
    bool m_told = false;
};

class ScrollingWindow : public ColourWindow
{
public:
    ScrollingWindow(int width, int pictureHeight, int perNotch)
        : ColourWindow(Qt::black), m_picture(scrollFixturePicture(width, pictureHeight)), m_perNotch(perNotch)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, -m_offset), m_picture);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        const int notches = -event->angleDelta().y() / 120;
        if (notches == 0)
            return;
        const int most = std::max(0, int(m_picture.height()) - height());
        m_offset = std::clamp(m_offset + notches * m_perNotch, 0, most);
        update();
        std::printf("offset %d\n", m_offset);
        std::fflush(stdout);
    }

private:
    QImage m_picture;
    int m_perNotch;
    int m_offset = 0;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication::setDesktopFileName(QStringLiteral("kivra-test-window"));
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QStringList size = arguments.value(1).split(QLatin1Char('x'));
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    std::unique_ptr<QRasterWindow> window;
    if (arguments.value(2) == QLatin1String("--scroll")) {
        const int pictureHeight = arguments.value(3).toInt();
        const int perNotch = arguments.value(4).toInt();
        if (size.size() == 2 && width > 0 && height > 0 && pictureHeight >= height && perNotch > 0)
            window = std::make_unique<ScrollingWindow>(width, pictureHeight, perNotch);
    } else if (const QColor colour(arguments.value(2)); size.size() == 2 && colour.isValid()) {
        window = std::make_unique<ColourWindow>(colour);
    }
    if (!window) {
        std::fprintf(stderr, "usage: kivra-test-wayland-window <width>x<height> <#rrggbb>\n"
                             "       kivra-test-wayland-window <width>x<height> --scroll <picture height> "
                             "<px per notch>\n");
        return 2;
    }
    window->resize(width, height);
    window->setTitle(QStringLiteral("Kivra test window"));
    window->show();
    return application.exec();
}

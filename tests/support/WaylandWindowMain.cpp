// A native Wayland window of the tests' own (not an X11 window: XWayland
// cannot see it), filled with one colour, for checking that Kivra's pictures
// of a Wayland desktop show what native programs draw.
//
//   kivra-test-wayland-window <width>x<height> <#rrggbb>
// Its application id is "kivra-test-window"; it prints "shown" once mapped.

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>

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
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication::setDesktopFileName(QStringLiteral("kivra-test-window"));
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QStringList size = arguments.value(1).split(QLatin1Char('x'));
    const QColor colour(arguments.value(2));
    if (size.size() != 2 || !colour.isValid()) {
        std::fprintf(stderr, "usage: kivra-test-wayland-window <width>x<height> <#rrggbb>\n");
        return 2;
    }
    ColourWindow window(colour);
    window.resize(size.at(0).toInt(), size.at(1).toInt());
    window.setTitle(QStringLiteral("Kivra test window"));
    window.show();
    return application.exec();
}

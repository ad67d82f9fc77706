// A window that scrolls a tall numbered picture by wheel notches, for the
// scrolling-capture tests:
//   kivra-test-scroll-fixture <x> <y> <width> <height> <picture height> <px per notch> [<animation ms>]
// With an animation time each notch glides over that time, else it jumps.
// Prints "ready" once shown, "notches <n>" with the notches taken so far as
// each wheel event comes, "offset <n>" after every move, and "settled <n>"
// once the moves of every notch taken so far have ended.

#include "support/ScrollFixturePicture.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>

namespace {
class ScrollFixture final : public QWidget
{
public:
    ScrollFixture(int pictureHeight, int perNotch, int animationMs)
        : m_perNotch(perNotch), m_animationMs(animationMs)
    {
        setWindowTitle(QStringLiteral("Scroll Fixture"));
        setWindowFlag(Qt::FramelessWindowHint);
        m_picture = scrollFixturePicture(1, 1);
        m_pictureHeight = pictureHeight;
    }

    void showAt(const QRect& frame)
    {
        m_picture = scrollFixturePicture(frame.width(), m_pictureHeight);
        setGeometry(frame);
        show();
        QTimer::singleShot(300, this, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_picture, QRect(0, m_offset, width(), height()));
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const int notches = -event->angleDelta().y() / 120;
        if (notches == 0)
            return;
        m_notches += notches;
        std::printf("notches %d\n", m_notches);
        std::fflush(stdout);
        const int most = m_picture.height() - height();
        m_target = std::clamp(m_target + notches * m_perNotch, 0, most);
        if (m_animationMs <= 0) {
            moveTo(m_target);
            settle();
            return;
        }
        auto* glide = new QVariantAnimation(this);
        glide->setStartValue(m_offset);
        glide->setEndValue(m_target);
        glide->setDuration(m_animationMs);
        connect(glide, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { moveTo(v.toInt()); });
        connect(glide, &QVariantAnimation::finished, this, [this] {
            if (--m_gliding == 0)
                settle();
        });
        ++m_gliding;
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    }

private:
    void settle()
    {
        std::printf("settled %d\n", m_offset);
        std::fflush(stdout);
    }

    void moveTo(int offset)
    {
        if (offset == m_offset)
            return;
        m_offset = offset;
        repaint();
        std::printf("offset %d\n", m_offset);
        std::fflush(stdout);
    }

    QImage m_picture;
    int m_pictureHeight = 0;
    int m_perNotch;
    int m_animationMs;
    int m_offset = 0;
    int m_target = 0;
    int m_notches = 0;
    int m_gliding = 0;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    ScrollFixture window(args.at(5).toInt(), args.at(6).toInt(), args.size() > 7 ? args.at(7).toInt() : 0);
    window.showAt(QRect(args.at(1).toInt(), args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt()));
    return app.exec();
}

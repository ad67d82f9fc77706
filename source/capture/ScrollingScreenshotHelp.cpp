/*
 * Shows a centred text bubble over the selection of a scrolling capture. The owner places it
 * first, which also sets the colours and font for that selection, and then shows or hides it; a
 * flag records the last request separately from the fade. The bubble is excluded from capture, so
 * it can lie on the area being grabbed.
 */
#include "capture/ScrollingScreenshotHelp.h"

#include "foundation/ui/style/Zovodazarize.h"
#include "platform/desktop/CaptureExclusion.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

ScrollingScreenshotHelp::ScrollingScreenshotHelp(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput)
{
    setObjectName(QStringLiteral("ScrollingScreenshotHelp"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_label = new QLabel(tr("Move the pointer back into the selection to go on scrolling."), this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    CaptureExclusion::setExcluded(this);
}

// Keeps the width between 165 and 300 and centres the bubble on the selection. A selection at
// (100, 50) of 800 x 400 gives width 300, x = 100 + 400 - 150 = 350 and y = 50 + 200 - 32 = 218.
// One narrower than 165 or lower than 64 is overlapped at its edges.
QRect ScrollingScreenshotHelp::placement(const QRect& selection, int* fontSize)
{
    const int width = std::clamp(selection.width(), MinimumWidth, MaximumWidth);
    // Narrow bubbles get the smaller font so that the wrapped text has a better chance to fit the
    // fixed height.
    if (fontSize)
        *fontSize = width <= 260 ? 13 : 16;
    const int x = selection.x() + selection.width() / 2 - width / 2;
    const int y = selection.y() + selection.height() / 2 - BubbleHeight / 2;
    return QRect(x, y, width, BubbleHeight);
}

void ScrollingScreenshotHelp::placeInSelection(const QRect& selection)
{
    // The style sheet sets just the colour. A font size in it would win over the setFont() below.
    applyHintStyle();
    int fontSize = 13;
    setGeometry(placement(selection, &fontSize));
    QFont font = m_label->font();
    font.setPixelSize(fontSize);
    m_label->setFont(font);
}

void ScrollingScreenshotHelp::applyHintStyle()
{
    m_label->setStyleSheet(Zovodazarize::isDarkMode() ? QStringLiteral("color: white;")
                                                      : QStringLiteral("color: black;"));
}

// Each call starts the fade from 0 again, also when the bubble is already visible. Off xcb it
// appears at full opacity at once.
void ScrollingScreenshotHelp::showHint()
{
    m_shown = true;
    show();
    // Only a display server with translucent windows fades.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    setWindowOpacity(0);
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(500);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollingScreenshotHelp::hideHint()
{
    setAlphaZero();
}

// Takes the window off the screen without a fade; isHintShown() is false from here on.
void ScrollingScreenshotHelp::setAlphaZero()
{
    m_shown = false;
    hide();
}

void ScrollingScreenshotHelp::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hideHint();
}

void ScrollingScreenshotHelp::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so that the one pixel wide outline falls on whole pixels and is not
    // cut off at the window's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, Zovodazarize::isDarkMode() ? QColor(30, 30, 30, 230) : QColor(250, 250, 250, 230));
    painter.setPen(QColor(128, 128, 128, 128));
    painter.drawPath(path);
}

/*
 * Draws a frameless window as a rounded, bordered panel around one content view and lets the user
 * drag it by its background. The setters store a value and ask for a repaint. Whether the window
 * also needs a mask is worked out in showEvent and kept in m_shaped, which updateShape reads after
 * each change of size, radius or background.
 */
#include "settings/KivraHostedWindow.h"

#include "platform/desktop/CompositingManager.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

KivraHostedWindow::KivraHostedWindow(const QSize& contentSize, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Kivra Permissions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(contentSize);
}

void KivraHostedWindow::setContentView(QWidget* view)
{
    if (m_contentView == view)
        return;
    // The previous view is destroyed here; the check above keeps a view that is set again from
    // being deleted and then used. If it was already deleted elsewhere, the QPointer is null and
    // the delete does nothing.
    delete m_contentView.data();
    m_contentView = view;
    if (view)
        layout()->addWidget(view);
}

void KivraHostedWindow::setCornerRadius(int radius)
{
    m_cornerRadius = radius;
    updateShape();
    update();
}

void KivraHostedWindow::setBorderWidth(int width)
{
    m_borderWidth = width;
    update();
}

void KivraHostedWindow::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

void KivraHostedWindow::setClearBackground(bool clear)
{
    m_clearBackground = clear;
    setAttribute(Qt::WA_TranslucentBackground, clear);
    setAttribute(Qt::WA_NoSystemBackground, clear);
    updateShape();
    update();
}

void KivraHostedWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so half of its width would fall outside the window. A border
    // of 1 moves each edge in by 0.5.
    const qreal inset = m_borderWidth / 2.0;
    const QRectF panel = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_clearBackground) {
        // Source mode overwrites the pixels, alpha included; drawing transparent in the normal
        // mode would leave the old ones in place.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    QPainterPath path;
    path.addRoundedRect(panel, m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, palette().window());
    if (m_borderWidth > 0) {
        painter.setPen(
            QPen(m_borderColor.isValid() ? m_borderColor : palette().mid().color(), m_borderWidth));
        painter.drawPath(path);
    }
}

void KivraHostedWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void KivraHostedWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked at each showing: a compositing manager may have started or ended.
    const bool composited =
        QGuiApplication::platformName() != QLatin1String("xcb") || CompositingManager::isRunning();
    // Only X11 without a compositing manager needs the mask, as the corners cannot be transparent
    // there.
    m_shaped = m_clearBackground && m_cornerRadius > 0 && !composited;
    updateShape();
}

void KivraHostedWindow::updateShape()
{
    if (!m_shaped) {
        clearMask();
        return;
    }
    // The mask has a fixed pixel outline, so it is rebuilt at each resize; otherwise a grown
    // window would stay cut to its old size.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void KivraHostedWindow::mousePressEvent(QMouseEvent* event)
{
    if (!m_movableByBackground || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window manager moves the window when it can; otherwise it follows
    // the pointer here.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    // With the pointer at (500, 300) and the frame at (400, 250) the offset is (100, 50), so a
    // pointer at (520, 310) later puts the window at (420, 260). After a system move this stays
    // unset, and the move and release handlers pass their events on.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void KivraHostedWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragOffset) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - *m_dragOffset);
    event->accept();
}

void KivraHostedWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragOffset) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragOffset.reset();
    event->accept();
}

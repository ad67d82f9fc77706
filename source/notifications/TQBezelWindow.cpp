/*
 * Builds the top-level panel around one TQBezelContentView. The frame comes from frameFor, which
 * takes its size from the same panelSizeFor the content view uses, so window and drawing agree.
 * The frame is computed once, in the constructor, and does not follow later screen changes.
 */
#include "notifications/TQBezelWindow.h"

#include "notifications/TQBezelContentView.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

TQBezelWindow::TQBezelWindow(const BezelParameters& parameters)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint),
      m_parameters(parameters)
{
    setObjectName(QStringLiteral("TQBezelWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const QRect frame = frameFor(m_parameters, mainScreen());
    setGeometry(frame);
    // Keeps the layout and later resizes from changing the size the mask below is cut for.
    setFixedSize(frame.size());
    // Cut to the rounded shape so the corners show what lies below.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), frame.size()), m_parameters.cornerRadius,
                         m_parameters.cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bezelContentView());
}

TQBezelContentView* TQBezelWindow::bezelContentView()
{
    if (!m_contentView)
        m_contentView = new TQBezelContentView(m_parameters, this);
    // The window is the view's parent and deletes it along with itself.
    return m_contentView;
}

QScreen* TQBezelWindow::mainScreen()
{
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

QRect TQBezelWindow::frameFor(const BezelParameters& parameters, const QScreen* screen)
{
    const QSize size = TQBezelContentView::panelSizeFor(parameters).toSize();
    // mainScreen returns null when there are no screens at all, which ends up here.
    if (!screen)
        return QRect(QPoint(48, 48), size);
    // The full screen area, including space taken by docks and bars. On a 1920 by 1080 screen at
    // the origin, a 200 by 200 panel gets x = 860 and y = 1080 - 140 - 200 = 740 for normal, or y
    // = 440 when centred. Adding the area's own origin keeps this right on a second screen.
    const QRect area = screen->geometry();
    const int x = area.x() + area.width() / 2 - size.width() / 2;
    if (parameters.location == BezelLocation::normal)
        return QRect(QPoint(x, area.y() + area.height() - 140 - size.height()), size);
    return QRect(QPoint(x, area.y() + area.height() / 2 - size.height() / 2), size);
}

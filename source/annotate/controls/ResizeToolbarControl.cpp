/*
 * Labels and dims the toolbar's resize button and keeps its tooltip in step with the image's
 * scale. Scale changes arrive as notifications; the handler looks up the window around the control
 * and passes on only the scale of that window's document image. Opacity takes a separate path:
 * enable, activation and show events lead to updateOpacity, which applies currentOpacity to the
 * graphics effect installed at construction.
 */
#include "annotate/controls/ResizeToolbarControl.h"

#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/AnnotateImages.h"
#include "annotate/graphics/Image.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>

ResizeToolbarControl::ResizeToolbarControl(QWidget* parent) : MouseDownButton(parent)
{
    setObjectName(QStringLiteral("resizeControl"));
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(VeskFonts::fontNamed(Zovodazarize::defaultRegularFontName(), 13));
    setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 4px; color: %1; }")
                      .arg(Zovodazarize::textColor().name(QColor::HexArgb)));
    m_downArrow = new QLabel(this);
    m_downArrow->setObjectName(QStringLiteral("downArrow"));
    // An empty natural size would leave the arrow without any area, so 8 by 5 is used instead.
    const QSize arrowSize = AnnotateImages::naturalSize(QStringLiteral("DownArrowBlack")).isEmpty()
                                ? QSize(8, 5)
                                : AnnotateImages::naturalSize(QStringLiteral("DownArrowBlack"));
    m_downArrow->setPixmap(AnnotateImages::icon(QStringLiteral("DownArrowBlack")).pixmap(arrowSize));
    m_downArrow->setFixedSize(arrowSize);
    m_downArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    setScale(100);
    m_observer = NotificationCenter::defaultCenter().addObserver(
        Image::ScaleChangedNotification,
        [this](const Notification& notification) {
            imageScaleChanged(notification.object.value<QObject*>());
        },
        this);
    updateOpacity();
}

ResizeToolbarControl::~ResizeToolbarControl()
{
    // The callback captures this, so its registration must not outlive the control.
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void ResizeToolbarControl::setScale(double scale)
{
    m_scale = scale;
    // The window shows one percentage, the zoom; the image's own scale is
    // marked in the menu this control opens, and named in its tooltip.
    setText(QStringLiteral("Resize"));
    // The scale is already a percentage: 66.7 gives "Resize Image (67%)".
    setToolTip(QString::asprintf("Resize Image (%.0f%%)", scale));
}

void ResizeToolbarControl::imageScaleChanged(QObject* object)
{
    auto* image = qobject_cast<Image*>(object);
    if (!image)
        return;
    // The nearest ancestor with a controller decides. When the notification concerns another
    // window's image, the search ends there and the tooltip stays as it was.
    for (const QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (AnnotateWindowCore* controller = AnnotateWindowCore::forWindow(widget)) {
            if (controller->document() && controller->document()->image() == image)
                setScale(image->scale());
            return;
        }
    }
}

qreal ResizeToolbarControl::currentOpacity() const
{
    if (!isEnabled())
        return 0.4;
    return isActiveWindow() ? 1.0 : 0.4;
}

void ResizeToolbarControl::updateOpacity()
{
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        effect->setOpacity(currentOpacity());
}

void ResizeToolbarControl::changeEvent(QEvent* event)
{
    MouseDownButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange)
        updateOpacity();
}

bool ResizeToolbarControl::event(QEvent* event)
{
    const bool handled = MouseDownButton::event(event);
    // Show is included for a control that appears after its window has already been activated.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate ||
        event->type() == QEvent::Show)
        updateOpacity();
    return handled;
}

void ResizeToolbarControl::resizeEvent(QResizeEvent* event)
{
    MouseDownButton::resizeEvent(event);
    // Left edge two arrow widths from the right edge, centred vertically.
    const int arrowWidth = m_downArrow->width();
    // With an 8 by 5 arrow, a 100 by 25 button puts it at x = 100 - 16 = 84 and y = (25 - 5) / 2 =
    // 10, which leaves 8 pixels free at the right.
    m_downArrow->move(width() - 2 * arrowWidth, (height() - m_downArrow->height()) / 2);
}

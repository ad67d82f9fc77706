/*
 * Fades push buttons under the mouse from a single event filter on the application object, so no
 * button has to be wired up by itself. Enter and Leave events are narrowed to QPushButtons that
 * have not opted out through a dynamic property, then passed to mouseEntered or mouseExited. Those
 * two can also be called directly, and they do not look at the opt-out.
 */
#include "foundation/ui/style/ButtonHoverFader.h"

#include "foundation/ui/style/WidgetAlpha.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr char kOwnHoverProperty[] = "kivraHandlesOwnHover";

QPointer<ButtonHoverFader>& installedFader()
{
    // A QPointer clears itself when the application object deletes the filter, so isInstalled
    // turns false and install can run again for a later QApplication.
    static QPointer<ButtonHoverFader> fader;
    return fader;
}

} // namespace

void ButtonHoverFader::install()
{
    if (installedFader() || !qApp)
        return;
    // Owned by the application object and gone with it.
    auto* fader = new ButtonHoverFader(qApp);
    qApp->installEventFilter(fader);
    installedFader() = fader;
}

bool ButtonHoverFader::isInstalled()
{
    return !installedFader().isNull();
}

void ButtonHoverFader::setHandlesOwnHover(QWidget* button, bool handles)
{
    if (button)
        button->setProperty(kOwnHoverProperty, handles);
}

bool ButtonHoverFader::handlesOwnHover(const QWidget* button)
{
    // A button that was never marked yields an invalid QVariant, which reads as false, so it takes
    // part in the fading.
    return button && button->property(kOwnHoverProperty).toBool();
}

void ButtonHoverFader::mouseEntered(QWidget* button)
{
    if (!button || !button->isEnabled())
        return;
    WidgetAlpha::setAlpha(button, HoverAlpha);
    button->setCursor(Qt::PointingHandCursor);
}

void ButtonHoverFader::mouseExited(QWidget* button)
{
    if (!button || !button->isEnabled())
        return;
    button->setCursor(Qt::ArrowCursor);
    WidgetAlpha::setAlpha(button, RestingAlpha);
}

bool ButtonHoverFader::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // An application-wide filter sees a great many events, so the cheap type test comes before the
    // cast and the property lookup.
    if (type != QEvent::Enter && type != QEvent::Leave)
        return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || handlesOwnHover(button))
        return false;
    if (type == QEvent::Enter)
        mouseEntered(button);
    else
        mouseExited(button);
    return false;
}

/*
 * Keeps one flag, m_template, in step with the button's state and picks the icon to show from it.
 * Toggling, a change of focus window and enabled or activation events all lead to updateImage,
 * which sets the flag and asks for a repaint; shownIcon only reads it.
 */
#include "annotate/ToolbarButton.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QWindow>

ToolbarButton::ToolbarButton(const QRect& frame, const QIcon& image, QWidget* parent)
    : VeskAnnotateToolButtonBase(frame, image, parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::toggled, this, &ToolbarButton::updateImage);
    connect(qApp, &QApplication::focusWindowChanged, this, &ToolbarButton::updateImage);
    updateImage();
}

ToolbarButton::~ToolbarButton() = default;

void ToolbarButton::updateImage()
{
    // Own colours only while off, enabled and in the active window.
    const bool own = !isChecked() && isEnabled() && isActiveWindow();
    m_template = !own;
    update();
}

void ToolbarButton::changeEvent(QEvent* event)
{
    VeskAnnotateToolButtonBase::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange)
        updateImage();
}

QIcon ToolbarButton::shownIcon() const
{
    if (!m_template)
        return icon();
    // A template image: its shape in the palette's text colour.
    QPixmap pixmap = icon().pixmap(iconSize());
    // With no pixels to tint, the icon is returned untouched.
    if (pixmap.isNull())
        return icon();
    {
        // The block ends the painter before the pixmap is handed to QIcon.
        QPainter tint(&pixmap);
        // SourceIn keeps the pixmap's alpha and replaces its colours, so transparent parts stay
        // transparent.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), palette().color(QPalette::ButtonText));
    }
    return QIcon(pixmap);
}

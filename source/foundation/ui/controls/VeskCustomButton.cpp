/*
 * Switches the cursor as the mouse enters and leaves, and applies letter spacing through the
 * button's own font. The constructor registers the button as handling its own hover.
 */
#include "foundation/ui/controls/VeskCustomButton.h"

#include "foundation/ui/style/ButtonHoverFader.h"

#include <QEnterEvent>

VeskCustomButton::VeskCustomButton(QWidget* parent) : VeskCustomButton(QString(), parent) {}

VeskCustomButton::VeskCustomButton(const QString& title, QWidget* parent) : VeskButton(title, parent)
{
    ButtonHoverFader::setHandlesOwnHover(this);
}

void VeskCustomButton::setCharacterSpacing(qreal spacing)
{
    m_characterSpacing = spacing;
    // Stays set from the first call, even for a spacing of 0, so subclasses can tell a chosen
    // spacing from the initial value.
    m_spacedTitle = true;
    QFont spaced = font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    setFont(spaced);
}

void VeskCustomButton::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    VeskButton::enterEvent(event);
}

void VeskCustomButton::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    VeskButton::leaveEvent(event);
}

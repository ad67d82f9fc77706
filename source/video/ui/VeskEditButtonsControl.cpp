/*
 * Enables the crop and cut buttons from the clip and selection lengths, and turns pointer movement
 * over them into delegate calls. An event filter passes enter and leave events on, and their
 * source is compared with the areas stored by installTrackingAreas(), which must therefore run
 * after the buttons are set.
 */
#include "video/ui/VeskEditButtonsControl.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsOpacityEffect>

VeskEditButtonsControl::VeskEditButtonsControl(QObject* parent) : QObject(parent) {}

// A button without an opacity effect counts as visible. The exact comparison works because
// setTransparent() writes exactly 0.0.
bool VeskEditButtonsControl::isTransparent(const QAbstractButton* button)
{
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    return effect && effect->opacity() == 0.0;
}

void VeskEditButtonsControl::setTransparent(QAbstractButton* button, bool transparent)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        // The button takes ownership of the effect and deletes one of another kind it had before.
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(transparent ? 0.0 : 1.0);
}

void VeskEditButtonsControl::installTrackingAreas()
{
    // Disabled buttons get no hover events, so the areas are watched through
    // enter and leave events, which arrive whether enabled or not.
    for (QAbstractButton* button : {m_cropButton.data(), m_trimButton.data()}) {
        if (!button)
            continue;
        button->removeEventFilter(this);
        button->installEventFilter(this);
    }
    m_cropArea = m_cropButton.data();
    m_trimArea = m_trimButton.data();
}

void VeskEditButtonsControl::updateEnabled(double clipSeconds, double selectionSeconds)
{
    // With a 10 s clip and 9.5 s selected, crop is enabled but cut is not, as only 0.5 s would
    // remain. A transparent cut button stays disabled whatever the lengths.
    if (m_cropButton)
        m_cropButton->setEnabled(selectionSeconds >= 1.0);
    if (m_trimButton)
        m_trimButton->setEnabled(clipSeconds - selectionSeconds >= 1.0 && !isTransparent(m_trimButton));
}

void VeskEditButtonsControl::mouseEntered(QObject* area)
{
    if (area == m_cropArea && m_cropButton && m_cropButton->isEnabled()) {
        if (m_delegate)
            m_delegate->hoveredOverCrop();
        m_lastAreaEntered = m_cropArea.data();
        return;
    }
    if (area == m_trimArea && m_trimButton && m_trimButton->isEnabled()) {
        if (m_delegate)
            m_delegate->hoveredOverCut();
        m_lastAreaEntered = m_trimArea.data();
    }
}

void VeskEditButtonsControl::mouseExited(QObject* area)
{
    // A button entered while disabled was not recorded, so leaving it is normally silent.
    if (area == m_lastAreaEntered && m_delegate)
        m_delegate->hoverStopped();
}

bool VeskEditButtonsControl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        mouseEntered(watched);
    else if (event->type() == QEvent::Leave)
        mouseExited(watched);
    return QObject::eventFilter(watched, event);
}

/*
 * Paints a small pill button whose text and tooltip follow one copied flag. Hover is kept in the
 * style object, which paintEvent reads together with the palette and the down state, so the setter
 * and the enter and leave handlers each end in update().
 */
#include "mainwindow/request/CopyLinkButton.h"

#include <QPainter>

CopyLinkButton::CopyLinkButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("copyLinkButton"));
    setFixedSize(56, 32);
    QFont face = font();
    face.setPixelSize(13);
    face.setWeight(QFont::DemiBold);
    setFont(face);
    setAttribute(Qt::WA_Hover);
    // Gives the button its first text and tooltip, which nothing else in the constructor sets.
    setCopied(false);
}

void CopyLinkButton::setCopied(bool copied)
{
    m_isCopied = copied;
    setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    setToolTip(copied ? QStringLiteral("Link copied to clipboard") : QStringLiteral("Copy link"));
    update();
}

void CopyLinkButton::paintEvent(QPaintEvent*)
{
    // The appearance of the moment: dark when the window colour is.
    m_style.setDark(palette().color(QPalette::Window).lightness() < 128);
    QPainter painter(this);
    m_style.makeBody(painter, QRectF(rect()), isDown());
    // The label has to follow the body, since the opaque white fill of the light appearance would
    // cover it.
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void CopyLinkButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_style.setHovered(true);
    setCursor(Qt::PointingHandCursor);
    update();
}

void CopyLinkButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_style.setHovered(false);
    setCursor(Qt::ArrowCursor);
    update();
}

void CopyLinkButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    setCursor(Qt::ArrowCursor);
}

#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

class QAbstractButton;
class QWidget;
class VeskButton;
class VeskTitleBarButton;

// One-call looks for the application's buttons. The style setters act only on
// a VeskButton drawn by a VeskDefaultButtonCell: they set the cell's style and
// make the button fade on hover. A button with any other cell, or a plain
// QPushButton, is left exactly as it was.
class VeskButtonStyleHelper
{
public:
    static constexpr int MinimumCellButtonHeight = 30;

    VeskButtonStyleHelper() = delete;

    static void setVeskPrimaryStyle(QAbstractButton* button);
    static void setVeskSecondaryStyle(QAbstractButton* button);
    static void setVeskAlternateSecondaryStyle(QAbstractButton* button);
    static void setVeskRedStyle(QAbstractButton* button);
    static void setVeskButtonWhiteBlueTextStyle(QAbstractButton* button);
    static void setVeskButtonGreenStyle(QAbstractButton* button);

    // A titled push button drawn by a VeskDefaultButtonCell, ready for one of
    // the style setters above; its font is the button font, so its size hint
    // fits the title the cell draws.
    static VeskButton* defaultCellButton(const QString& title, QWidget* parent = nullptr);

    // Makes sure the button fades on hover and sets its alpha to 1.0.
    static void setHover(QAbstractButton* button);
    // Hover handling of every push button without its own: an enabled button
    // goes to 0.8 with the pointing hand, and back to 1.0 with the arrow; a
    // disabled one is left alone.
    static void mouseEntered(QAbstractButton* button);
    static void mouseExited(QAbstractButton* button);
    // Enables or disables the button; alpha 1.0 when enabled, the disabled
    // button alpha (0.35) when not.
    static void setButtonEnabled(QAbstractButton* button, bool enabled);
    static void setOrigin(QAbstractButton* button, const QPoint& origin);

    // The bundled image of that name, and "<name>-Pressed" as the image shown
    // while pressed (VeskButtons only).
    static void setVeskImageNamed(QAbstractButton* button, const QString& name);
    // A borderless title bar button as large as its image, fading on hover.
    static VeskTitleBarButton* toolbarButtonWithImage(const QString& name);
    // A borderless image button drawn by a VeskUpperTitleButtonCel; no hover.
    static VeskButton* defaultButtonWithImageNamed(const QString& name);

    // Title in the colour and the medium (setTitleWithColor) or light
    // (setTitleButtonWithColor) application face at the size, centred.
    static void setTitleWithColor(QAbstractButton* button, const QString& title, const QColor& color,
                                  qreal fontSize);
    static void setTitleButtonWithColor(QAbstractButton* button, const QString& title, const QColor& color,
                                        qreal fontSize);
    // Recolours the current title; font and text stay.
    static void setAttributedTitleWithColor(QAbstractButton* button, const QColor& color);

    // Tints the opaque pixels of the button's image: link colour when hovered,
    // text colour when not.
    static void changeImageColorToHover(QAbstractButton* button, bool hover);
    // A tinted copy of the button's image (an untinted copy for no colour); the
    // button is not changed.
    static QImage getTintedImage(const QAbstractButton* button, const std::optional<QColor>& color);

    static QImage bundleImageNamed(const QString& name);
};

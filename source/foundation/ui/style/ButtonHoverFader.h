#pragma once

#include <QObject>

class QWidget;

// Every push button of the application fades while the mouse is over it: an
// application-wide event filter that, on entering an enabled QPushButton, sets
// its alpha to 0.8 and the pointing-hand cursor, and on leaving it the arrow
// cursor and alpha 1.0. A disabled button is left alone, so it keeps the alpha
// it was dimmed to. Buttons that handle hovering themselves opt out with
// setHandlesOwnHover.
//
// Installed on first use: by the application's own buttons and their
// factories, and by the shell when it makes its first window. Main thread only.
class ButtonHoverFader : public QObject
{
    Q_OBJECT

public:
    static constexpr qreal HoverAlpha = 0.8;
    static constexpr qreal RestingAlpha = 1.0;

    // Installs the filter on the application once; later calls do nothing.
    static void install();
    static bool isInstalled();

    static void setHandlesOwnHover(QWidget* button, bool handles = true);
    static bool handlesOwnHover(const QWidget* button);

    // What a button does when the mouse enters or leaves it.
    static void mouseEntered(QWidget* button);
    static void mouseExited(QWidget* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

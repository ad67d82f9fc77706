#pragma once

#include <QRect>
#include <QWidget>

// An invisible window in front of everything, on every desktop, that alert
// sheets are shown on when no ordinary window is at hand (the recording
// controls cover the screen with it before asking about the microphone).
//
// It has no frame, no shadow and no background, stays on top, cannot be moved
// by the user, never takes the focus or activates the application, and lets
// clicks through to what lies below; its sheets are windows of their own and
// take input as usual. Without a compositing manager on X11 a translucent
// window would paint black, so there it is shaped to nothing. Its accessible
// identifier (objectName and accessibleName) is "alertWindow".
class KivraAlertWindow : public QWidget
{
    Q_OBJECT

public:
    static inline const QString AccessibilityIdentifier = QStringLiteral("alertWindow");

    // The window covers the rectangle, in global (virtual desktop) coordinates.
    explicit KivraAlertWindow(const QRect& frame, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

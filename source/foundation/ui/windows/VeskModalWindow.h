#pragma once

#include <QString>
#include <QWidget>

// A panel whose window is not drawn, only its contents: translucent, without a
// frame, and it takes the keyboard focus. Escape posts
// EscapePressedNotification (no object) on the default notification centre and
// goes no further; other keys are handled as usual.
class VeskModalWindow : public QWidget
{
    Q_OBJECT

public:
    static inline const QString EscapePressedNotification = QStringLiteral("VeskModalWindowEscapePressed");

    explicit VeskModalWindow(QWidget* parent = nullptr);

    // The panel never draws a border; kept for callers that ask for one.
    void setHasBorder(bool hasBorder);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#pragma once

#include <QColor>

// The desktop's standard colours as the application uses them, each with a
// light and a dark variant picked by the appearance at the time of the call.
class SystemColors
{
public:
    static QColor textColor();
    static QColor systemBlueColor();
    static QColor linkColor();
    static QColor controlBackgroundColor();
    static QColor textBackgroundColor();
    static QColor whiteColor();
    static QColor blackColor();
};

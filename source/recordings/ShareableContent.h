#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// A display that can be captured: an X11 monitor, its frame in the X screen's
// coordinates (origin top left).
struct ShareableDisplay
{
    quint32 displayID = 0;
    QString name;
    QRect frame;
    QByteArray xDisplay; // the X display it belongs to (":1")
    friend bool operator==(const ShareableDisplay& a, const ShareableDisplay& b)
    {
        return a.displayID == b.displayID && a.xDisplay == b.xDisplay;
    }
};

struct ShareableWindow
{
    quint32 windowID = 0;
    QString title;
    bool hasTitle = false;
    qint64 pid = 0;
    QString ownerName;
    QRect frame;
};

struct ShareableApplication
{
    qint64 pid = 0;
    QString name;
};

// What can be captured right now: displays, windows (front to back) and the
// applications owning them.
struct ShareableContent
{
    QList<ShareableDisplay> displays;
    QList<ShareableWindow> windows;
    QList<ShareableApplication> applications;

    // Reads the X display (empty: $DISPLAY); none when it cannot be reached.
    static std::optional<ShareableContent> current(const QByteArray& xDisplay = {}, QString* error = nullptr);
};

// What the stream records: a display, with applications left out and windows
// whose choice is inverted. A root grab cannot leave windows out, so the lists
// are kept and logged, and shown where they matter.
struct ContentFilter
{
    ShareableDisplay display;
    QList<ShareableApplication> excludedApplications;
    QList<ShareableWindow> exceptingWindows;
    bool includeMenuBar = true;

    QString description() const;
};

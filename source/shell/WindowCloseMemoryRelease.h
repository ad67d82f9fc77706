#pragma once

#include <QObject>
#include <QTimer>

// Gives the heap's freed memory back to the system a moment after one of the
// application's windows goes (an editor closed, a capture's thumbnail panel
// gone). What a window and its pictures used is otherwise kept by the C
// library for later allocations, and an application that idles all day would
// stay at the size of its largest window. Several windows going together
// release once.
class WindowCloseMemoryRelease : public QObject
{
public:
    // Watches the windows of the running application.
    explicit WindowCloseMemoryRelease(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_release;
};

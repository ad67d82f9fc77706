#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class KivraNotificationWindowController;
class QScreen;

// Puts the floating notice window on screen: top right of the main screen, 24
// points in from the edges of its available area. A centre keeps at most one
// notice; the next one replaces it. Notices of different centres know nothing
// of each other.
class KivraNotificationCenter
{
public:
    KivraNotificationCenter();
    ~KivraNotificationCenter();

    // From any thread; returns at once and does the work on the main thread
    // (queued also when called there). The action runs when the user presses
    // the notice's button. A centre dropped meanwhile still shows the notice.
    void showNotificationWithTitle(const QString& title, const QString& message, double timeout,
                                   std::function<void()> action);

    // The notice now shown, or none. Main thread.
    KivraNotificationWindowController* activeController() const;

    // Where a window of that size goes in that available area.
    static QRect frameFor(const QSize& windowSize, const QRect& availableArea);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

#pragma once

#include "settings/KivraHostedWindow.h"

#include <QObject>

#include <memory>

class QScreen;

// Owns one hosted window for its whole life and styles it: rounded corners
// (20), a 1-pixel border in the separator colour, a clear background, moved
// by its background. Making a manager shows its window, centred and in front,
// with the keyboard focus; closing the window only hides it, and every show
// centres it again on the screen under the mouse. Managers are made only
// through the subclasses, each with its window. Main thread.
class KivraHostedWindowManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int CornerRadius = 20;
    static constexpr int BorderWidth = 1;

    KivraHostedWindowManager() = delete;
    ~KivraHostedWindowManager() override;

    KivraHostedWindow* window() const { return m_window.get(); }
    void setWindow(std::unique_ptr<KivraHostedWindow> window);

    // Centres the window and brings it to the front, whichever application
    // is active.
    virtual void showWindow();
    // Sizes the window to what its screen asks for (when it asks for a
    // non-empty size) and puts it in the middle of the visible area of the
    // screen under the mouse, else of its own screen, else the primary one.
    virtual void centerWindow();

    // The first screen whose area holds the point; null when none does.
    static QScreen* screenAt(const QPoint& point);

protected:
    // Styles and shows the window (when there is one).
    explicit KivraHostedWindowManager(std::unique_ptr<KivraHostedWindow> window, QObject* parent = nullptr);
    void orderFront();

private:
    void style();

    std::unique_ptr<KivraHostedWindow> m_window;
};

/*
 * Forwards show and close to a window it does not own; the QPointer turns null once the window is
 * deleted, after which both calls do nothing.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Holds one floating notice window; shows and closes it. Nothing else.
class KivraNotificationWindowController : public QObject
{
    Q_OBJECT

public:
    explicit KivraNotificationWindowController(QWidget* window, QObject* parent = nullptr)
        : QObject(parent), m_window(window)
    {
    }

    QWidget* window() const { return m_window; }
    void showWindow()
    {
        if (m_window)
            m_window->show();
    }
    void close()
    {
        if (m_window)
            m_window->close();
    }

private:
    QPointer<QWidget> m_window;
};

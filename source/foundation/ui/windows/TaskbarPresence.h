#pragma once

#include <QObject>

class QWidget;

// Whether Kivra is an ordinary application with a taskbar entry (foreground)
// or a tray-only one (UI element). A UI-element Kivra marks its ordinary
// top-level windows to be left out of the taskbar, those open now and those
// shown later; a foreground Kivra clears the mark. Tool windows, popups and
// the like are never in the taskbar and are left alone. Main thread.
class TaskbarPresence : public QObject
{
    Q_OBJECT

public:
    enum class ProcessType
    {
        Foreground,
        UIElement
    };

    static TaskbarPresence& shared();

    // Hidden: a UI element, unless the taskbar-entry setting is on. While the
    // full-screen support suppresses the entry it is a UI element whatever
    // was asked.
    void setDockIconHidden(bool hidden);
    ProcessType processType() const { return m_type; }
    void setProcessType(ProcessType type);

    // An ordinary top-level window: its own taskbar entry unless marked.
    static bool isOrdinaryWindow(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TaskbarPresence(QObject* parent);
    void apply(QWidget* window) const;

    ProcessType m_type = ProcessType::Foreground;
    bool m_filtering = false;
};

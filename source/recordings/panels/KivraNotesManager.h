#pragma once

#include <QObject>

#include <memory>

class KivraNotesWindowController;

// Owns the notes window of a recording for as long as it shows: made when the
// window is to be shown (its settings are restored at once), dropped when it is
// hidden. Each showing makes a new manager; only the stored settings carry
// over. closedByUser() is emitted (queued) when the user closed the window
// itself, so that whoever holds the manager drops it. Main thread.
class KivraNotesManager : public QObject
{
    Q_OBJECT
public:
    explicit KivraNotesManager(QObject* parent = nullptr);
    ~KivraNotesManager() override;

    // Floating above other windows, on every desktop, then raised and focused.
    virtual void showWindow();
    // Stores the settings (text, font, opacity, frame).
    virtual void save();
    virtual void close();

    KivraNotesWindowController* windowController() const { return m_windowController.get(); }

signals:
    void closedByUser();

private:
    std::unique_ptr<KivraNotesWindowController> m_windowController;
};

#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

class QWidget;

// The application's status item: the tray icon with its menu. Where the desktop
// has no tray (a bare X server, a desktop without a tray host) a small frameless
// window at the top right of the primary screen stands in for it, so the
// application stays reachable.
class VeskStatusItemController : public QObject
{
    Q_OBJECT
public:
    explicit VeskStatusItemController(QObject* parent = nullptr);
    ~VeskStatusItemController() override;

    void show();
    bool isShown() const;
    bool usesTray() const { return m_tray != nullptr; }
    QMenu* menu() const { return m_menu.get(); }

    // A short message from the status item (a tray balloon where a tray exists).
    void showMessage(const QString& title, const QString& text);

    static QIcon placeholderIcon();

Q_SIGNALS:
    void quitRequested();

private:
    std::unique_ptr<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_tray;
    std::unique_ptr<QWidget> m_window;
};

#pragma once

#include "VeskStatusItemState.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;
class QWidget;
class VeskStatusItemView;
struct Notification;

// The application's status item: the tray icon with its menu, whose icon is
// drawn by `VeskStatusItemView` and follows uploads, reachability, notices, the
// account and the main window. Where the desktop has no tray (a bare X server,
// a desktop without a tray host) a small frameless window at the top right of
// the primary screen shows the same view, so the application stays reachable
// and files can be dropped on it.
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

    VeskStatusItemView* view() const { return m_view; }
    VeskStatusItemState status() const;

    void setDefaultStatusItem();
    void showError();
    void showIndeterminateUploadProgress();
    void setNotificationItem();
    void networkUnreachable();
    void showSuccessStatusItem();
    void uploadFailed(const Notification& notification);
    void updateProgress(double progress);
    void setSelected(bool selected);
    void setProcessingRecording();
    // Shows the main window, or hides it while it is open.
    void toggleWindow();
    // Whether a recording is being processed; while one is, the default icon
    // is the processing animation. Without an answer none is.
    void setIsProcessingRecordingCheck(std::function<bool()> isProcessing);

Q_SIGNALS:
    void quitRequested();

private:
    void observeNotifications();
    void accountChanged();
    void popoverWindowDidShow(bool shown);
    void handleStatusItemClick();
    void statusViewMouseDown(Qt::KeyboardModifiers modifiers);
    void statusViewRightMouseDown();
    void popUpMenu();
    void updateTrayIcon();
    void filesDropped(const QList<QUrl>& urls);

    std::unique_ptr<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_tray;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window.
    VeskStatusItemView* m_view = nullptr;
    std::function<bool()> m_isProcessingRecording;
};

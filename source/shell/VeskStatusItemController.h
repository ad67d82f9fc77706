#pragma once

#include "shell/VeskStatusItemState.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class KivraMenuCommands;
class QAction;
class QMenu;
class QWidget;
class VeskStatusItemView;
class VeskStatusRecordingView;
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
    // The menu's account items: "Signed in as <e-mail>" and "Sign Out" while
    // an account is signed in, "Sign In..." otherwise.
    QAction* accountItem() const { return m_accountItem; }
    QAction* signInItem() const { return m_signInItem; }
    QAction* signOutItem() const { return m_signOutItem; }
    QAction* notificationsItem() const { return m_notificationsItem; }
    // The menu's commands, their validation and the settings window.
    KivraMenuCommands* commands() const { return m_commands; }

    // A short message from the status item (a tray balloon where a tray exists).
    void showMessage(const QString& title, const QString& text);

    static QIcon placeholderIcon();

    VeskStatusItemView* view() const { return m_view; }
    // Where windows that hang under the status item are anchored, in global
    // coordinates: the tray icon when the tray tells where it is, else the
    // status window (where it stands, or would stand when not shown).
    QRect anchorGeometry() const;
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
    // The upload controller's overall progress, read on every progress report.
    // Without one, the progress of the upload the report names is used.
    void setUploadProgressProvider(std::function<double()> progress);

    // The recording indicator. Shown when a recording's control moves to the
    // status bar: the first callback finishes (or cancels) the recording, the
    // second (optional) runs at once. Each showing makes a new indicator.
    void setReadyForRecordingFullScreen(std::function<void()> finishRecording,
                                        std::function<void()> enableWebcamAction = {});
    // The elapsed time for the indicator; a missing text is ignored.
    void setupRecordingTimeViewWithValue(const std::optional<QString>& value);
    void hideReadyForRecordingFullScreen();
    // The indicator counts as shown only while it sits beside the icon.
    bool isRecordingIndicatorShown() const;
    VeskStatusRecordingView* recordingView() const { return m_recordingView.get(); }
    // 26 without the indicator; the indicator's width + 30 with it.
    int statusItemLength() const;
    static constexpr int StatusItemLength = 26;
    // A click on the item: over the enabled indicator button it finishes the
    // recording (nothing when no finish action is set); elsewhere it toggles
    // the main window.
    void handleStatusItemClick();

Q_SIGNALS:
    void quitRequested();

private:
    void observeNotifications();
    void accountChanged();
    void updateAccountItems();
    void logAccountState() const;
    void popoverWindowDidShow(bool shown);
    bool isPointerOverRecordingIndicatorButton() const;
    void layoutStatusBarViews();
    void statusViewMouseDown(Qt::KeyboardModifiers modifiers);
    void statusViewRightMouseDown();
    void popUpMenu();
    void updateTrayIcon();
    // The status window's place at the top right of the primary screen.
    QPoint fallbackWindowPosition() const;

    std::unique_ptr<QMenu> m_menu;
    // A child of this controller.
    KivraMenuCommands* m_commands = nullptr;
    // Owned by m_menu.
    QAction* m_accountItem = nullptr;
    QAction* m_signInItem = nullptr;
    QAction* m_signOutItem = nullptr;
    QAction* m_notificationsItem = nullptr;
    bool m_signedIn = false;
    QPointer<QSystemTrayIcon> m_tray;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window.
    VeskStatusItemView* m_view = nullptr;
    // A child of m_window while shown; kept after it is taken away.
    std::unique_ptr<VeskStatusRecordingView> m_recordingView;
    // Where a tray exists, the indicator is a tray entry of its own.
    QPointer<QSystemTrayIcon> m_recordingTray;
    std::function<void()> m_finishRecordingAction;
    std::function<bool()> m_isProcessingRecording;
    std::function<double()> m_uploadProgress;
};

#pragma once

#include <QString>

#include <functional>
#include <optional>

class Achievements;
class QWidget;

// What the actions toolbar asks of the application delegate and the main
// window. The shell installs the calls at launch; until then (and in tests
// that install nothing) each request is only logged.
struct ActionsToolbarServices
{
    // One of the delegate's capture, recording and upload commands by its
    // member name: "takeScreenshot", "recordScreen" (inHD: video rather than
    // GIF), "takeScreenshotAndAnnotate", "uploadFromComputer",
    // "takeFullScreenScreenshot", "takeDelayedScreenshot", "recordFromCamera",
    // "uploadFromClipboard", "takeScrollingScreenshot", "takeWindowScreenshot",
    // "takePreviousScreenshot", "copyRequestVideoURL". The sender is "button"
    // when the call counts as coming from a button, else empty.
    std::function<void(const QString& member, const QString& sender, bool inHD)> perform;
    // The main window: hide it, show the actions list in it.
    std::function<void()> hideWindow;
    std::function<void()> showMoreActions;
    // The top strip's buttons.
    std::function<void(QWidget* sender)> openWebApp;
    std::function<void(QWidget* sender)> showContextMenu;
    std::function<void(QWidget* sender)> showNotificationsPanel;
    std::function<void(const Achievements* achievements)> showAchievementsPanel;

    static ActionsToolbarServices& shared();

    // The calls above, logging when none is installed.
    void run(const QString& member, const QString& sender, bool inHD = false) const;
    void runHideWindow() const;
    void runShowMoreActions() const;
    void runOpenWebApp(QWidget* sender) const;
    void runShowContextMenu(QWidget* sender) const;
    void runShowNotificationsPanel(QWidget* sender) const;
    void runShowAchievementsPanel(const Achievements* achievements) const;
};

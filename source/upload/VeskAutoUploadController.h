#pragma once

#include "upload/ScreenshotFolderScan.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class DirectoryWatcher;
class VSKAccount;
class VeskAutoUploadPromptWindowController;

// While automatic upload of screenshots is off, watches the folder the
// desktop's screenshot tool saves into and, once a new screenshot appears
// there, offers once to upload every new screenshot. It stores the answer: an
// accepted offer goes on in the prompt window controller, "Remind me later"
// waits a day, "Don't ask again" ends listening until another account signs in.
//
// Every start and stop of listening moves a generation counter; the folder is
// listed and opened on the thread pool and the result is taken only when the
// generation has not moved meanwhile. Main thread only.
class VeskAutoUploadController final : public QObject
{
    Q_OBJECT

public:
    static constexpr int CheckDelayMs = 500;
    static constexpr int RetryDelayMs = 1500;
    static constexpr qint64 RemindLaterSeconds = 86400;

    // Made on first use; observes account sign-ins from then on.
    static VeskAutoUploadController& sharedController();
    ~VeskAutoUploadController() override;

    void beginListeningForScreenshots();
    void stopListeningForScreenshots();

    // Where the desktop's screenshot tool saves: "Screenshots" in the pictures
    // folder when that is a folder, else the pictures folder, else ~/Desktop.
    static QString systemScreenshotDirectory();

    void scheduleCheckAfterDelay(int milliseconds);
    void cancelPendingCheck();
    void checkForNewScreenshot();

    void accountDidAuthenticate(const std::shared_ptr<VSKAccount>& account);

    void showYouJustTookScreenshotAlert(const QString& path);
    void showIncorrectFolderAlertForScreenshotAtPath(const QString& path);
    void handlePromptResponse(int response, const QString& step, const QString& path);
    void startAutoUploadForScreenshotAtPath(const QString& path);
    void remindMeLaterFromStep(const QString& step);
    void dismissPromptFromStep(const QString& step);
    void dismissPromptWindow();

    bool isListening() const { return m_watcher != nullptr; }
    QString watchedDirectory() const { return m_watchedDirectory; }
    bool hasPendingCheck() const { return m_pendingCheck.isActive(); }
    VeskAutoUploadPromptWindowController* promptViewController() const
    {
        return m_promptViewController.get();
    }

    // Tests: the clock the offer's dates follow (default: the wall clock), and
    // whether the network counts as reachable (default: the system's network
    // information). Null puts the default back.
    static void setClockForTesting(std::function<QDateTime()> clock);
    static void setReachabilityForTesting(std::function<bool()> reachable);
    static QDateTime now();

signals:
    // Listening began (the set-up was taken) or ended.
    void listeningChanged(bool listening);
    // A check ran to its end, whatever it found; before an offer is shown.
    void checkFinished();

private:
    VeskAutoUploadController();
    void applyCheck(const ScreenshotFolderScan::Result& result);
    static bool isNetworkReachable();

    std::unique_ptr<DirectoryWatcher> m_watcher;
    quint64 m_listenGeneration = 0;
    QDateTime m_listenStartDate;
    QString m_watchedDirectory;
    ScreenshotFolderScan::Listing m_entriesAtStart;
    QSet<QString> m_entriesCheckedForMetadata;
    QTimer m_pendingCheck;
    std::unique_ptr<VeskAutoUploadPromptWindowController> m_promptViewController;
};

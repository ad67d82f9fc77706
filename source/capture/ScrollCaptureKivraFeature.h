#pragma once

#include "foundation/KivraFeature.h"

#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class Job;
class JobCreator;
class JobManager;
class ScreenshotTool;
class ScrollingScreenshotWizard;

// Scrolling capture as an optional feature: new to the user until the hint
// window was confirmed ("hasSeenOnboarding.ScrollingCapture"), the keeper of
// that hint window, of the storage where captures keep their frames (one
// folder per capture, removed after seven days) and of the job manager on
// which the frame jobs run. The single object is the ScrollCaptureManager.
class ScrollCaptureKivraFeature : public KivraFeature
{
public:
    static constexpr const char* name = "ScrollingCapture";

    ScrollCaptureKivraFeature(const ScrollCaptureKivraFeature&) = delete;
    ScrollCaptureKivraFeature& operator=(const ScrollCaptureKivraFeature&) = delete;
    ~ScrollCaptureKivraFeature() override;

    // The application's feature object, the only one: the capture manager.
    static ScrollCaptureKivraFeature& shared();

    // The first-use hint window, made on first use and kept; it is deleted
    // when the application quits. Main thread.
    ScrollingScreenshotWizard* helpWizardWindow();
    bool hasHelpWizardWindow() const { return !m_helpWizardWindow.isNull(); }
    void releaseHelpWizardWindow();

    // <temporary directory>com.halvex.OrvaneMacOSX/ScrollingCapture
    static QUrl storageFolder();
    // Creates the capture folder (with its parents) unless something is at
    // its path; remembers it as tempPath. False with the reason on failure.
    bool prepareStorage(const QUrl& folder, QString* error = nullptr);
    QUrl tempPath() const;
    // Removes capture folders made seven days ago or earlier, in the
    // background; returns at once.
    void cleanStorage();
    // Removes one folder, or (no folder) every capture folder created seven
    // calendar days before `now` or earlier. False with the reason when a
    // removal failed (the rest is then left alone).
    bool purgeStorage(const std::optional<QUrl>& folder, QString* error = nullptr,
                      const QDateTime& now = QDateTime::currentDateTime());
    // When a file was made: its birth time, else its status change time.
    static std::optional<QDateTime> creationDate(const QString& path);

    // The manager of the frame jobs, made on first use with the job creator
    // the application installed (else one that builds the three frame jobs).
    JobManager& jobManager();
    static void setJobCreatorFactory(std::function<std::unique_ptr<JobCreator>()> factory);
    // Builds a frame job by its type name; null for another type or
    // parameters that do not parse.
    static std::unique_ptr<Job> makeFrameJob(const QString& type, const QVariantMap& params);

    // The screen capture tool the frame jobs grab with. Main thread.
    ScreenshotTool* screenshotTool();

protected:
    ScrollCaptureKivraFeature();

private:
    QPointer<ScrollingScreenshotWizard> m_helpWizardWindow;
    mutable QMutex m_lock;
    QUrl m_tempPath;
    std::unique_ptr<JobManager> m_manager;
    QPointer<ScreenshotTool> m_tool;
};

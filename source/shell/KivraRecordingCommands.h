#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CameraRecordingWindow;
class KivraNotesManager;
class QScreen;
class QWidget;

// The recording commands of the menus, the shortcuts, the "orvane" commands,
// the recording setup panel and the meeting prompt: they choose between the
// screen recording and the camera-only window (through RecordingControl),
// check the permissions, remember the choices of the setup (video or GIF, last
// camera, last microphone) and place the camera-only window. They also own the
// notes window of a recording. The sender is a campaign medium ("button",
// "menu", "shortcut", "meeting"; empty for none). Main thread only.
class KivraRecordingCommands : public QObject
{
    Q_OBJECT
public:
    static inline const QString MeetingSender = QStringLiteral("meeting");
    static inline const QString ToggleNotesNotification =
        QStringLiteral("KivraToggleNotesWindowNotification");
    static constexpr int NotesDelayMs = 1000;
    static constexpr int CameraOnlyStartDelayMs = 1000;
    static constexpr int BubbleRestartDelayMs = 1000;
    static constexpr int NoAudioCheckDelayMs = 500;

    // What reaches other subsystems; tests replace them.
    struct Hooks
    {
        std::function<void(const QString& title, const QString& text)> notify;
        std::function<void(const QString& title, const QString& text)> notifyError;
        // Ends a capture tool started less than 3 s ago, then continues.
        std::function<void(std::function<void()>)> killSystemScreenshot;
        std::function<void()> cancelScreenshot;
    };
    static Hooks& hooks();

    explicit KivraRecordingCommands(QObject* parent = nullptr);
    ~KivraRecordingCommands() override;
    static KivraRecordingCommands& shared();

    bool isRecording() const;
    void cancelRecording();
    // Video when inHD, else a GIF; a running recording decides instead.
    void recordScreen(const QString& sender, bool inHD = true);
    // Queued: the camera-only window, the meeting's full screen, or the intro.
    void startScreenRecording(bool inHD, const QString& sender);

    // The recording setup panel's choice (and the instant recording's).
    struct Setup
    {
        bool inHD = true;
        bool fullScreen = false;
        bool cameraEnabled = false;
        bool screenEnabled = true;
        QString audioDevice;
        QString camera;
        // The camera bubble goes with the recording.
        bool cameraBubble = false;
        // The screen of a full-screen recording (null: the recorder chooses).
        QScreen* screen = nullptr;
    };
    void recordScreenFromSetup(const QString& sender, const Setup& setup);
    void startInstantRecording();
    void pauseRecording();

    void recordFromCamera(const QString& sender);
    void recordFromCamera(const QString& sender, const QString& audioDevice, const QString& camera,
                          bool startImmediately);
    void validateRecordFromCamera(const QString& sender, const QString& camera, bool startImmediately);
    void showCameraOnlyRecordingPreviewWithDevice(const QString& camera);
    void dismissCameraOnlyRecordingPreview();
    void cameraOnlyPreviewChangeCameraDevice(const QString& camera);
    void cameraOnlyPreviewChangeAudioDevice(const QString& microphone);
    // The stored top-left corner when the window fits wholly on a screen there,
    // else centred horizontally with its height kept.
    static void positionCameraOnlyRecordingWindow(QWidget* window);
    std::shared_ptr<CameraRecordingWindow> cameraRecordingWindowController() const { return m_camera; }
    bool isCameraWindowVisible() const;

    // Meeting recordings and the notes window.
    void startScreenRecordingFromMeetingNotification(const QString& meetingType);
    void startRecordingFromMeeting();
    void continueRecordingFromMeeting();
    bool isNotesWindowVisible() const { return m_notes != nullptr; }
    KivraNotesManager* notesManager() const { return m_notes.get(); }
    void showNotesWindow();
    void hideNotesWindow();
    void toggleNotesWindow();

    // Binds the recording shortcuts to these commands; once at launch.
    static void bindShortcuts();

private:
    bool checkRecordingScreenPermission() const;
    bool cameraWindowRecords() const;
    void raiseCameraWindow();

    std::shared_ptr<CameraRecordingWindow> m_camera;
    std::unique_ptr<KivraNotesManager> m_notes;
};

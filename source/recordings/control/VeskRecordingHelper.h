#pragma once

#include "recordings/control/RecordingHelperViewDelegate.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class KivraRecordingHelperView;
class QScreen;
class VeskRecordingHelperDelegate;

// Owns the recording setup view and is its delegate: checks the access a
// choice needs and hands the recording to the application's recording
// commands; closes the setup in its host. Main thread.
class VeskRecordingHelper : public QObject, public RecordingHelperViewDelegate
{
    Q_OBJECT
public:
    // What a start is handed to; the shell installs the recording commands.
    struct Request
    {
        quint32 displayId = 0;
        QScreen* screen = nullptr;
        int mode = 0;
        bool cameraEnabled = false;
        int recordingType = 0;
        std::optional<CaptureDevice> microphone;
        std::optional<CaptureDevice> camera;
        bool cameraBubble = false;
    };
    struct Hooks
    {
        std::function<void(const Request&)> recordScreen;
        // Whether the screen can be read (asks or tells the user when not).
        std::function<bool()> checkScreenAccess;
    };
    static Hooks& hooks();

    explicit VeskRecordingHelper(QObject* parent = nullptr);
    ~VeskRecordingHelper() override;

    KivraRecordingHelperView* view() const;
    VeskRecordingHelperDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskRecordingHelperDelegate* delegate);
    std::optional<CaptureDevice> currentAudioDevice() const;
    std::optional<CaptureDevice> currentVideoDevice() const;

    void startRecording(quint32 displayId, int mode, bool cameraEnabled, int recordingType,
                        const std::optional<CaptureDevice>& microphone,
                        const std::optional<CaptureDevice>& camera, bool startImmediately,
                        VeskCameraRecordingFloatingWindowController* cameraPreview) override;
    void hideRecordingController(bool hideMainWindow) override;
    void updateRecordingControls();
    // Clean-up when the setup closes.
    void popoverDidHide();

    // The screen with that display identifier (DisplayIdentity); null when none.
    static QScreen* screenForDisplayId(quint32 displayId);
    static quint32 displayIdOf(const QScreen* screen);

private:
    void startNow(const Request& request);

    // Owned here; a window that hosts the view and goes first takes it along.
    QPointer<KivraRecordingHelperView> m_view;
    VeskRecordingHelperDelegate* m_delegate = nullptr;
};

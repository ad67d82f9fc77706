#pragma once

#include <functional>

class QDialog;
class QWidget;

// Brings the application's alerts and dialogs on screen so that none of them
// ever holds input for the whole application:
// - a dialog with a parent is modal to that parent's window only
//   (Qt::WindowModal);
// - a dialog without a parent is a plain top-level window that blocks nothing;
//   its answer still arrives through its finished() signal.
// So the capture overlays, their HUD and the thumbnail panel keep taking the
// mouse and the keys whatever dialog is open. (QDialog::exec() makes a dialog
// without a modality application-modal: use run() instead.)
//
// A dialog asked for while a screen overlay is up, or while a capture is being
// taken, waits until both are over, at most MaximumWaitMs: shown at once it
// would cover the area being chosen, take the keyboard from the overlay and
// land in the picture. A dialog whose own window is such an overlay does not
// wait. A screen overlay is a visible top-level window that bypasses the window
// manager and covers its whole screen.
//
// Main thread only.
class DialogPresenter
{
public:
    static constexpr int PollIntervalMs = 100;
    static constexpr int MaximumWaitMs = 120000;

    // Window-modal with a parent, not modal without one. Call before showing.
    static void applyModality(QWidget* dialog);
    // Applies the modality and shows, raises and activates the dialog: now, or
    // once no overlay is up and no capture runs. A dialog that finishes (or is
    // deleted) while it waits is never shown.
    static void present(QWidget* dialog);
    // present() and waits in a nested event loop until the dialog finishes, is
    // deleted or the application quits; answers the dialog's result (Rejected
    // when it went away unanswered).
    static int run(QDialog* dialog);

    // Whether a screen overlay is visible that is not the dialog's own window
    // (nor one of its parents).
    static bool screenOverlayIsUp(const QWidget* dialog = nullptr);
    // Whether the dialog would wait now.
    static bool mustWait(const QWidget* dialog);
    // Tells whether a capture is being taken (the shell installs it; none by
    // default). Empty to remove.
    static void setCaptureRunning(std::function<bool()> running);
};

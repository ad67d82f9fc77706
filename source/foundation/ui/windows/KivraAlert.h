#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include "foundation/PlatformError.h"

#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QPushButton;

// The application's alert: a message box whose buttons answer 1000, 1001 and
// 1002 in the order they were added (the first is the default button, and the
// one titled "Cancel", else the only one, is the Escape button). The factory
// methods make every alert with fixed wording.
//
// While an alert made by the factory methods (or by plain construction) is on
// screen, modally or as a sheet, the process-wide flag isShown() is set; the
// global shortcuts do nothing then. Alerts from alertWithMessage() leave the
// flag alone.
//
// Main thread only.
class KivraAlert : public QMessageBox
{
    Q_OBJECT

public:
    enum Response
    {
        FirstButtonReturn = 1000,
        SecondButtonReturn = 1001,
        ThirdButtonReturn = 1002
    };
    enum Style
    {
        Warning = 0,
        Informational = 1,
        Critical = 2
    };
    using Handler = std::function<void(int response)>;

    explicit KivraAlert(QWidget* parent = nullptr);
    ~KivraAlert() override;

    static bool isShown();
    static void setIsShown(bool shown);

    QString messageText() const { return text(); }
    void setMessageText(const QString& text) { setText(text); }
    // Adds a button after the others; the first is the default button.
    QPushButton* addButtonWithTitle(const QString& title);
    QList<QPushButton*> alertButtons() const { return m_buttons; }
    Style alertStyle() const { return m_style; }
    void setAlertStyle(Style style);
    // Marks a button as the destructive choice (drawn red, never default).
    void setDestructiveButton(QPushButton* button);
    // Draws a button red as a destructive choice; whether it is the default
    // stays as it was.
    void markDestructive(QPushButton* button);
    bool tracksShown() const { return m_tracksShown; }

    // The check box under the text that lets the user turn this alert off,
    // titled "Do not show this message again". It stays readable after the
    // alert has ended (for a sheet: until its handler has run).
    void setShowsSuppressionButton(bool shows);
    bool showsSuppressionButton() const;
    QCheckBox* suppressionButton() const;
    static inline const QString SuppressionButtonTitle = QStringLiteral("Do not show this message again");

    // Shows the alert and waits for the answer in a nested event loop; answers
    // the button's response. Modal to its parent window when it has one; it
    // never blocks the application's other windows (see DialogPresenter).
    int runModal();
    // Shows the alert window-modal on the window and returns at once; without a
    // window it is a top-level window that blocks no other. While a capture
    // overlay is up or a capture runs, it comes up once that is over. When it
    // ends, isShown is cleared, then the handler (optional) runs with the
    // response, and then the alert deletes itself: once begun, the alert
    // belongs to the sheet.
    void beginSheetModalForWindow(QWidget* window, Handler handler = {});
    // Takes the alert down from code (also one still waiting to come up):
    // clears isShown and closes it; a sheet's handler then runs with the Escape
    // button's response.
    void closeAlert();

    // The response of a button of this alert; the Escape button's for none.
    int responseForButton(QAbstractButton* button) const;

    // ---- Alerts with fixed wording
    static std::unique_ptr<KivraAlert> deleteConfirmationAlertWithTitle(const QString& title);
    static std::unique_ptr<KivraAlert> cancelConfirmationAlert();
    static std::unique_ptr<KivraAlert> restartConfirmationAlert();
    static std::unique_ptr<KivraAlert> cancelUploadConfirmationAlert();
    // Shows the suppression check box.
    static std::unique_ptr<KivraAlert> microphoneMutedAlert();
    static std::unique_ptr<KivraAlert> microphoneNotDetectedAlert();
    static std::unique_ptr<KivraAlert> videoNotDetectedAlert();
    // The error's description and a blank line; when the system ended the
    // capture (RecordingEngineError::SystemStoppedCapture), advice about
    // applications and storage and a blank line; then what happens to the media.
    static std::unique_ptr<KivraAlert> recordingErrorAlertWithError(const PlatformError& error,
                                                                    bool hasMedia);
    static std::unique_ptr<KivraAlert> lowDiskSpaceAlert();
    static std::unique_ptr<KivraAlert> justTookAScreenshotAlert();
    static std::unique_ptr<KivraAlert> noScreenshotsInFolderAlert();
    static std::unique_ptr<KivraAlert> resetPermissions();
    static std::unique_ptr<KivraAlert> resetPermissionsForUpdate();

    // A plain alert for other wording: the default button first, the alternate
    // one only when given (not empty), the informative text only when given. It
    // does not touch isShown.
    static std::unique_ptr<KivraAlert> alertWithMessage(const QString& message, const QString& defaultButton,
                                                        const QString& alternateButton = {},
                                                        const QString& informativeText = {});

    // The bundled images of the alerts, by name ("micOff", "vesk_ico_header").
    static QPixmap bundledImage(const QString& name, int size = 64);

    // The widest a text column grows before its lines wrap, as a standard
    // alert's; a shorter text keeps its own width.
    static constexpr int TextColumnWidth = 360;

protected:
    // Widens the texts to TextColumnWidth (or their own width) before the
    // message box fits itself around them, which would wrap them narrowly.
    void showEvent(QShowEvent* event) override;

private:
    void setTracksShown(bool tracks) { m_tracksShown = tracks; }
    void markShown(bool shown);

    QList<QPushButton*> m_buttons;
    Style m_style = Warning;
    bool m_tracksShown = true;
    bool m_showing = false;
};

/*
 * Builds the application's alerts on top of QMessageBox and reports the answer as a number counted
 * from FirstButtonReturn in the order the buttons were added. The factory functions fill in an
 * alert through make() or addButtonWithTitle() and hand it to the caller, who may still adjust it
 * before showing it. Showing goes through DialogPresenter, either blocking in runModal() or with a
 * handler in beginSheetModalForWindow(), and both end in responseForButton(). A process-wide flag
 * behind isShown() is raised before the alert is presented and lowered once it is answered, closed
 * or destroyed.
 */
#include "foundation/ui/windows/KivraAlert.h"

#include "foundation/RecordingEngineError.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "platform/Log.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// One flag shared by all alerts, not a count: the latest write decides. Each alert also keeps its
// own state in m_showing.
bool gIsShown = false;

// Compared with button titles by exact text to find the escape button, so "Cancel upload" does not
// match.
const QString CancelTitle = QStringLiteral("Cancel");

// The position of a title in the list fixes its response: {"Delete", "Cancel"} answers
// FirstButtonReturn for "Delete" and FirstButtonReturn + 1 for "Cancel". Reordering a list
// therefore changes what callers receive. The first title also becomes the default button.
std::unique_ptr<KivraAlert> make(const QString& message, const QStringList& buttons, KivraAlert::Style style,
                                 const QString& informative)
{
    auto alert = std::make_unique<KivraAlert>();
    alert->setMessageText(message);
    for (const QString& title : buttons)
        alert->addButtonWithTitle(title);
    alert->setAlertStyle(style);
    alert->setInformativeText(informative);
    return alert;
}

// The prompts about the screenshots folder: the choice of a folder, then
// "Remind me later" and "Don't ask again", in that order.
std::unique_ptr<KivraAlert> makeFolderPrompt(const QString& message, const QString& chooseTitle,
                                             const QString& informative)
{
    // Both folder prompts share this order, so a caller can read their answers alike:
    // FirstButtonReturn to choose, + 1 for later, + 2 for never again.
    return make(message, {chooseTitle, QStringLiteral("Remind me later"), QStringLiteral("Don't ask again")},
                KivraAlert::Warning, informative);
}

} // namespace

KivraAlert::KivraAlert(QWidget* parent) : QMessageBox(parent)
{
    setIcon(QMessageBox::Warning);
    setWindowTitle(QStringLiteral("Kivra"));
}

// An alert destroyed while it still counts as shown must lower the shared flag, or isShown() would
// go on answering true.
KivraAlert::~KivraAlert()
{
    if (m_showing)
        markShown(false);
}

bool KivraAlert::isShown()
{
    return gIsShown;
}

void KivraAlert::setIsShown(bool shown)
{
    gIsShown = shown;
}

// m_showing follows the alert in every case, while the shared flag is touched only if the alert
// tracks it. closeAlert() and the destructor can thus rely on m_showing even for alerts that leave
// isShown() alone. The log line is written only on the change from not shown to shown.
void KivraAlert::markShown(bool shown)
{
    if (shown && !m_showing)
        Log::info(QStringLiteral("[alert] shown: %1").arg(messageText()));
    m_showing = shown;
    if (m_tracksShown)
        setIsShown(shown);
}

QPushButton* KivraAlert::addButtonWithTitle(const QString& title)
{
    // Roles only place the buttons; the response is the order of adding.
    const ButtonRole role =
        m_buttons.isEmpty() ? AcceptRole : (title == CancelTitle ? RejectRole : ActionRole);
    // The first, default button is the alert's primary action; the others are
    // secondary until one is marked destructive.
    VeskButton* button = VeskButtonStyleHelper::defaultCellButton(title, this);
    if (m_buttons.isEmpty())
        VeskButtonStyleHelper::setVeskPrimaryStyle(button);
    else
        VeskButtonStyleHelper::setVeskSecondaryStyle(button);
    // The box and m_buttons must receive the buttons together: responseForButton() looks a clicked
    // button up in m_buttons, and its index there is the answer.
    addButton(button, role);
    m_buttons.append(button);
    if (m_buttons.size() == 1)
        setDefaultButton(button);
    // Searched again after each addition, because a later button can take over. With "Restart"
    // then "Cancel", the first call makes "Restart" the escape button as the only one there, and
    // the second call moves it to "Cancel".
    QPushButton* escape = nullptr;
    for (QPushButton* candidate : std::as_const(m_buttons)) {
        if (candidate->text() == CancelTitle)
            escape = candidate;
    }
    if (!escape && m_buttons.size() == 1)
        escape = m_buttons.first();
    setEscapeButton(escape);
    return button;
}

// Setting the icon here replaces a pixmap set earlier, so a custom picture has to be set after the
// style.
void KivraAlert::setAlertStyle(Style style)
{
    m_style = style;
    switch (style) {
    case Warning:
        setIcon(QMessageBox::Warning);
        break;
    case Informational:
        setIcon(QMessageBox::Information);
        break;
    case Critical:
        setIcon(QMessageBox::Critical);
        break;
    }
}

// Widens the text labels to fit their longest line, up to TextColumnWidth. The labels are found by
// the object names Qt gives them; one that is absent or empty is skipped. This happens before the
// base class handles the event, since that is where the box works out its size.
void KivraAlert::showEvent(QShowEvent* event)
{
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = findChild<QLabel*>(QLatin1String(name));
        if (!label || label->text().isEmpty())
            continue;
        int widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
        label->setMinimumWidth(qMin(widest + 2, TextColumnWidth));
    }
    QMessageBox::showEvent(event);
}

// Asking for the state already in place does nothing, so an existing checkbox keeps its tick.
void KivraAlert::setShowsSuppressionButton(bool shows)
{
    if (shows == showsSuppressionButton())
        return;
    if (!shows) {
        QCheckBox* box = checkBox();
        // Detached before it is deleted, so that the message box holds no pointer to a dead
        // checkbox.
        setCheckBox(nullptr);
        delete box;
        return;
    }
    setCheckBox(new QCheckBox(SuppressionButtonTitle, this));
}

bool KivraAlert::showsSuppressionButton() const
{
    return checkBox() != nullptr;
}

QCheckBox* KivraAlert::suppressionButton() const
{
    return checkBox();
}

// The name is given without folder or extension: "micOff" becomes ":/images/micOff.svg", drawn
// into a square of the given size.
QPixmap KivraAlert::bundledImage(const QString& name, int size)
{
    return QIcon(QStringLiteral(":/images/%1.svg").arg(name)).pixmap(size, size);
}

// Unlike markDestructive(), this also keeps Enter from choosing the button. Auto-default has to go
// as well, because a dialog makes an auto-default button the default when it gets the focus.
void KivraAlert::setDestructiveButton(QPushButton* button)
{
    if (!button)
        return;
    button->setAutoDefault(false);
    button->setDefault(false);
    markDestructive(button);
}

void KivraAlert::markDestructive(QPushButton* button)
{
    if (!button)
        return;
    button->setProperty("destructive", true);
    VeskButtonStyleHelper::setVeskRedStyle(button);
}

// Maps a button to FirstButtonReturn plus its index. With no button, or one not added through
// addButtonWithTitle(), the escape button answers, and failing that the last button. For
// {"Delete", "Cancel"} and a null button, "Cancel" has index 1, giving FirstButtonReturn + 1. An
// alert without buttons answers FirstButtonReturn.
int KivraAlert::responseForButton(QAbstractButton* button) const
{
    int index = button ? m_buttons.indexOf(static_cast<QPushButton*>(button)) : -1;
    if (index < 0 && escapeButton())
        index = m_buttons.indexOf(static_cast<QPushButton*>(escapeButton()));
    if (index < 0)
        index = qMax(0, int(m_buttons.size()) - 1);
    return FirstButtonReturn + index;
}

// Blocks the caller in a nested event loop, while other events keep being handled. The presenter's
// result is ignored because the clicked button carries the answer. The alert counts as shown even
// while the presenter holds it back for a capture.
int KivraAlert::runModal()
{
    markShown(true);
    DialogPresenter::run(this);
    markShown(false);
    return responseForButton(clickedButton());
}

// Returns at once; the handler, which may be empty, gets the response later. The alert deletes
// itself afterwards, so it must live on the heap and no unique_ptr may still own it by then. The
// parent is set before presenting because the presenter derives the modality from it: with a null
// window and no earlier parent, the alert blocks nothing.
void KivraAlert::beginSheetModalForWindow(QWidget* window, Handler handler)
{
    // The window type is replaced, not added to: a dialog's type with the
    // sheet's bits is a drawer, a tool window to the window manager.
    if (window && parentWidget() != window)
        setParent(window, (windowFlags() & ~Qt::WindowType_Mask) | Qt::Sheet);
    markShown(true);
    connect(
        this, &QDialog::finished, this,
        [this, handler]() {
            // Lowered before the handler runs: a handler that opens another alert raises the flag
            // again, and clearing it afterwards would hide that one.
            markShown(false);
            const int response = responseForButton(clickedButton());
            if (handler)
                handler(response);
            // Deferred because the alert is still emitting finished() at this point.
            deleteLater();
        },
        Qt::SingleShotConnection);
    DialogPresenter::present(this);
}

// Ends the alert from code. Whether it was open is read first, since markShown(false) clears
// m_showing. No button was pressed, so a sheet's handler receives the fallback answer of
// responseForButton().
void KivraAlert::closeAlert()
{
    // An alert still waiting to come up ends the same way as one on screen.
    const bool open = m_showing || isVisible();
    markShown(false);
    if (open)
        done(0);
}

std::unique_ptr<KivraAlert> KivraAlert::deleteConfirmationAlertWithTitle(const QString& title)
{
    auto alert = make(title, {QStringLiteral("Delete"), CancelTitle}, Critical,
                      QStringLiteral("Are you sure you want to delete it? This can't be undone."));
    // Deleting stays the default answer, drawn as what it is.
    alert->markDestructive(alert->alertButtons().constFirst());
    return alert;
}

std::unique_ptr<KivraAlert> KivraAlert::cancelConfirmationAlert()
{
    auto alert =
        make(QStringLiteral("Recording in progress"), {QStringLiteral("Delete recording"), CancelTitle},
             Critical, QStringLiteral("Are you sure you want to delete it?"));
    alert->markDestructive(alert->alertButtons().constFirst());
    return alert;
}

std::unique_ptr<KivraAlert> KivraAlert::restartConfirmationAlert()
{
    return make(QStringLiteral("Recording in progress"), {QStringLiteral("Restart"), CancelTitle}, Critical,
                QStringLiteral("Are you sure you want to restart it?"));
}

// Answers in order: cancel the upload, delete permanently, continue.
std::unique_ptr<KivraAlert> KivraAlert::cancelUploadConfirmationAlert()
{
    auto alert = make(
        QStringLiteral("Uploading in progress"),
        {QStringLiteral("Cancel upload"), QStringLiteral("Delete Permanently"), QStringLiteral("Continue")},
        Critical, QStringLiteral("Are you sure you want to cancel uploading?"));
    alert->setDestructiveButton(alert->alertButtons().at(1));
    // None of the titles is exactly "Cancel", so the escape button is named here, after make() has
    // added them all. Escape then means "Continue", FirstButtonReturn + 2, and not the default
    // "Cancel upload".
    alert->setEscapeButton(alert->alertButtons().at(2));
    return alert;
}

std::unique_ptr<KivraAlert> KivraAlert::microphoneMutedAlert()
{
    auto alert = make(QStringLiteral("Your microphone is muted"),
                      {QStringLiteral("Continue"), QStringLiteral("Unmute and continue")}, Informational,
                      QStringLiteral("We did not detect your microphone.\nDo you wish to proceed anyway?"));
    // Set after make(), whose style would otherwise put the standard icon back.
    alert->setIconPixmap(bundledImage(QStringLiteral("micOff")));
    alert->setShowsSuppressionButton(true);
    return alert;
}

std::unique_ptr<KivraAlert> KivraAlert::microphoneNotDetectedAlert()
{
    return make(
        QStringLiteral("Audio was not detected from your microphone"),
        {QStringLiteral("Continue"), QStringLiteral("Select another microphone")}, Warning,
        QStringLiteral("We couldn’t detect audio from your microphone.\nThis may result in a video without "
                       "sound. Do you wish to proceed anyway?"));
}

// The only button is both default and escape button, so the answer is FirstButtonReturn however
// the alert ends.
std::unique_ptr<KivraAlert> KivraAlert::videoNotDetectedAlert()
{
    return make(QStringLiteral("No video detected. Recording canceled."), {QStringLiteral("OK")}, Warning,
                QStringLiteral("We could not detect valid video content. Please try again."));
}

// The text is put together from the error's description, advice on freeing resources if the system
// stopped the capture, and a closing line that depends on whether media was kept. Blank lines
// separate the parts.
std::unique_ptr<KivraAlert> KivraAlert::recordingErrorAlertWithError(const PlatformError& error,
                                                                     bool hasMedia)
{
    QString text = error.localizedDescription() + QStringLiteral("\n\n");
    if (RecordingEngineError::isSystemStoppedCapture(error))
        text += QStringLiteral(
            "Please close applications, free up storage space or restart your computer if needed.\n\n");
    text +=
        hasMedia
            ? QStringLiteral("No worries, your recording is safe with us. Press OK to continue uploading.")
            : QStringLiteral("Please try to record again.");
    return make(QStringLiteral("Recording has stopped due to:"), {QStringLiteral("OK")}, Warning, text);
}

std::unique_ptr<KivraAlert> KivraAlert::lowDiskSpaceAlert()
{
    return make(
        QStringLiteral("Low Disk Space"), {QStringLiteral("OK")}, Warning,
        QStringLiteral("There is less than 10 GB of free disk space available. Recording may fail or stop "
                       "unexpectedly. Free up some disk space before starting a recording."));
}

std::unique_ptr<KivraAlert> KivraAlert::justTookAScreenshotAlert()
{
    return makeFolderPrompt(
        QStringLiteral("Upload new screenshots to Kivra?"), QStringLiteral("Choose folder..."),
        QStringLiteral("Kivra uploads each screenshot you take and copies a short link to your clipboard. "
                       "Paste the link into Slack, Gmail, or Teams.\n\n Choose the folder where your "
                       "screenshots are saved to start."));
}

std::unique_ptr<KivraAlert> KivraAlert::noScreenshotsInFolderAlert()
{
    return makeFolderPrompt(
        QStringLiteral("Hmm, we don’t see any screenshots in this folder"),
        QStringLiteral("Choose another folder..."),
        QStringLiteral(
            "Let’s try that again. Choose the folder where your system saves your screenshots (the "
            "Desktop by default)."));
}

std::unique_ptr<KivraAlert> KivraAlert::resetPermissions()
{
    auto alert =
        make(QStringLiteral("Reset Kivra Permissions"), {QStringLiteral("Reset Permissions"), CancelTitle},
             Warning,
             QStringLiteral("Some required permissions may be misconfigured. Resetting them may help Kivra "
                            "work properly."));
    alert->setIconPixmap(bundledImage(QStringLiteral("vesk_ico_header")));
    return alert;
}

// Only asks: the caller has to do the reset and the update when the answer is FirstButtonReturn.
std::unique_ptr<KivraAlert> KivraAlert::resetPermissionsForUpdate()
{
    auto alert =
        make(QStringLiteral("Reset Kivra Permissions to Update"),
             {QStringLiteral("Reset and Update"), CancelTitle}, Warning,
             QStringLiteral("Permissions have to be reset before this update can be installed. Kivra will "
                            "restart and install the update."));
    alert->setIconPixmap(bundledImage(QStringLiteral("vesk_ico_header")));
    return alert;
}

// A general alert with one or two buttons that keeps the constructor's warning icon. It leaves the
// shared flag alone, so isShown() does not report it.
std::unique_ptr<KivraAlert> KivraAlert::alertWithMessage(const QString& message, const QString& defaultButton,
                                                         const QString& alternateButton,
                                                         const QString& informativeText)
{
    auto alert = std::make_unique<KivraAlert>();
    alert->setTracksShown(false);
    alert->setMessageText(message);
    alert->addButtonWithTitle(defaultButton);
    // Without an alternate title the default button stands alone and serves as the escape button
    // too.
    if (!alternateButton.isEmpty())
        alert->addButtonWithTitle(alternateButton);
    if (!informativeText.isEmpty())
        alert->setInformativeText(informativeText);
    return alert;
}

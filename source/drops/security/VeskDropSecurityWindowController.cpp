/*
 * Keeps the state of the security sheet and shows and hides its window. Two shared controllers
 * exist, which differ in the collection flag. beginSheet stores the end callback and attaches the
 * window to its parent; the buttons lead to endSheet, which hides the window, runs the callback
 * and emits sheetEnded. Errors and changes reported by the rows end in the one message text.
 */
#include "VeskDropSecurityWindowController.h"

#include "VeskDropSecurityOptionViewController.h"

#include <QDialog>
#include <QTimer>

class VeskDropSecurityWindow : public QDialog
{
public:
    using QDialog::QDialog;
};

VeskDropSecurityWindowController& VeskDropSecurityWindowController::sharedController()
{
    // Held by pointer and not deleted, so its window is not torn down during static destruction,
    // when the application object may already be gone.
    static auto* shared = new VeskDropSecurityWindowController(false); // lives for the process
    return *shared;
}

VeskDropSecurityWindowController& VeskDropSecurityWindowController::sharedCollectionsController()
{
    static auto* shared = new VeskDropSecurityWindowController(true); // lives for the process
    return *shared;
}

VeskDropSecurityWindowController::VeskDropSecurityWindowController(bool isCollectionEditor)
    : m_isCollectionEditor(isCollectionEditor)
{
}

VeskDropSecurityWindowController::~VeskDropSecurityWindowController() = default;

void VeskDropSecurityWindowController::setSecuritySettings(const VeskDropSecuritySettingsRef& settings)
{
    m_securitySettings = settings;
}

void VeskDropSecurityWindowController::setDrop(const VSKDropRef& drop)
{
    m_drop = drop;
    setupView();
}

QDialog* VeskDropSecurityWindowController::window()
{
    if (!m_window)
        m_window = new VeskDropSecurityWindow();
    return m_window;
}

void VeskDropSecurityWindowController::beginSheet(QWidget* parentWindow, std::function<void()> onEnd)
{
    // Replaces a callback still waiting from an earlier sheet, which then does not run.
    m_onEnd = std::move(onEnd);
    QDialog* sheet = window();
    // setParent hides the widget, so show has to come after it. The parent's top-level window is
    // used, because a sheet belongs to a window and not to a control inside it.
    sheet->setParent(parentWindow ? parentWindow->window() : nullptr, Qt::Sheet);
    sheet->setWindowModality(parentWindow ? Qt::WindowModal : Qt::NonModal);
    sheet->show();
}

bool VeskDropSecurityWindowController::isSheetVisible() const
{
    // Tests the pointer instead of calling window(), which would create the dialog just to answer.
    return m_window && m_window->isVisible();
}

void VeskDropSecurityWindowController::backButtonClicked()
{
    endSheet(0);
}

void VeskDropSecurityWindowController::cancelButtonClicked()
{
    endSheet(0);
}

bool VeskDropSecurityWindowController::hasUnsavedChangesFromOption(const std::optional<QString>&,
                                                                   const std::optional<QVariantMap>&) const
{
    return false;
}

void VeskDropSecurityWindowController::clearMessage()
{
    m_message.clear();
}

void VeskDropSecurityWindowController::setErrorMessage(const QString& message)
{
    // Errors and infos share this text: the later one wins, and clearMessage removes either.
    m_message = message;
}

void VeskDropSecurityWindowController::setInfoMessage(const QString& message)
{
    m_message = message;
}

QString VeskDropSecurityWindowController::message() const
{
    return m_message;
}

QList<VeskDropSecurityOptionViewController*> VeskDropSecurityWindowController::optionControllers() const
{
    return {};
}

void VeskDropSecurityWindowController::itemControllerDidSendError(QObject*, const QString& message)
{
    setErrorMessage(message);
}

void VeskDropSecurityWindowController::itemControllerDidClearError()
{
    clearMessage();
}

void VeskDropSecurityWindowController::itemControllerDidChangeRadiobutton(
    VeskDropSecurityOptionViewController*, bool)
{
    clearMessage();
}

void VeskDropSecurityWindowController::setPasswordClicked()
{
    backButtonClicked();
}

void VeskDropSecurityWindowController::showAdvancedExpirationView() {}

void VeskDropSecurityWindowController::hideAdvancedExpirationView() {}

void VeskDropSecurityWindowController::setupView() {}

void VeskDropSecurityWindowController::endSheet(int delayMs)
{
    // Even a delay of 0 goes through the event loop, so the sheet closes after the click handler
    // has returned. Passing this as the context cancels the call if the controller is destroyed
    // first.
    QTimer::singleShot(delayMs, this, [this] {
        if (m_window)
            m_window->hide();
        // The member is emptied before the callback runs. A second endSheet, as after a double
        // click, therefore finds nothing to call, and a callback that opens the sheet again can
        // store a new one without losing it.
        if (auto onEnd = std::exchange(m_onEnd, {}))
            onEnd();
        emit sheetEnded();
    });
}

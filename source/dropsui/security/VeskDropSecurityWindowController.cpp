/*
 * Drives the security sheet, or the collection editor in its second mode, from opening to saving
 * and closing. setSecuritySettings only stores its argument, so it has to come before setDrop,
 * which builds the window if needed and fills it; beginSheet then shows it. The rows and expiry
 * views report back through delegate calls, and the chosen row reaches the settings only when
 * backButtonClicked starts a save. Each way out ends in endSheet, which hides the window but keeps
 * it for the next item.
 */
#include "dropsui/security/VeskDropSecurityWindowController.h"

#include "dropsui/collections/VeskCollectionEditor.h"
#include "dropsui/security/RetentionPeriodText.h"
#include "dropsui/security/VeskDropSecurityOptionControllerFactory.h"
#include "dropsui/security/VeskDropSecurityOptionViewController.h"
#include "dropsui/security/VeskDropSecurityWindow.h"
#include "dropsui/security/VeskExpirationAdvancedViewController.h"
#include "dropsui/security/VeskExpirationBasicViewController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/ui/style/TextFieldStyle.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "foundation/ui/windows/SheetPlacement.h"
#include "foundation/ui/windows/VeskModalWindow.h"
#include "platform/NotificationCenter.h"
#include "service/SecurityExpiration.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Leaves the error on screen for three seconds before the sheet closes.
constexpr int FailedSaveCloseDelayMs = 3000;

QString accountEmail()
{
    const auto account = VeskAccountController::sharedController().account();
    return account ? account->email() : QString();
}

// An expiry without a time is sent with the amount 0, while a missing view limit stays missing.
SecurityExpiration serviceExpiration(const VeskDropExpiration& expiration)
{
    SecurityExpiration sent;
    sent.timeUnit = expiration.timeUnit();
    sent.amount = expiration.expiresAfterTime().value_or(0);
    sent.expiresAfterViews = expiration.expiresAfterViews();
    return sent;
}

// Makes lists comparable whatever their order, case, outer spaces or repeats: " A", "b", "a"
// becomes the set a, b.
QSet<QString> addressSet(const QStringList& addresses)
{
    QSet<QString> set;
    for (const QString& address : addresses)
        set.insert(address.trimmed().toLower());
    return set;
}
} // namespace

VeskDropSecurityWindowController& VeskDropSecurityWindowController::sharedController()
{
    static auto* shared = new VeskDropSecurityWindowController(false); // lives for the process
    return *shared;
}

// A second instance with its own window and item, so opening the collection editor leaves the
// state of the security sheet alone.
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

// Builds the window on first use. awakeFromNib sets m_window before anything else, so later calls
// find it.
QDialog* VeskDropSecurityWindowController::window()
{
    if (!m_window)
        awakeFromNib();
    return m_window;
}

void VeskDropSecurityWindowController::awakeFromNib()
{
    m_window = new VeskDropSecurityWindow();
    m_window->setCancelHandler([this] { cancelButtonClicked(); });
    m_window->dropTitleView->clear();
    QObject::connect(m_window->backButton, &QPushButton::clicked, this, [this] { backButtonClicked(); });
    // Escape and sign-out can both arrive when the sheet is closed or already closing;
    // isSheetVisible filters these out so that a second end is not scheduled. The observers are
    // added once per window, as the window is reused.
    NotificationCenter::defaultCenter().addObserver(
        VeskModalWindow::EscapePressedNotification,
        [this](const Notification&) {
            if (isSheetVisible())
                cancelButtonClicked();
        },
        this, NotificationCenter::Delivery::Queued);
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidSignOut,
        [this](const Notification&) {
            if (isSheetVisible())
                cancelButtonClicked();
        },
        this, NotificationCenter::Delivery::Queued);

    // The mode is fixed at construction, so the sections are chosen once. In editor mode the
    // expiry controllers stay null, which is why other methods test them before use.
    const bool editor = m_isCollectionEditor;
    m_window->securitySubtitle->setVisible(!editor);
    m_window->optionsStackView->setVisible(!editor);
    m_window->expirationSubtitle->setVisible(!editor);
    m_window->expirationStackView->setVisible(!editor);
    m_window->collectionEditorView->setVisible(editor);
    if (editor) {
        auto* editorLayout = new QVBoxLayout(m_window->collectionEditorView);
        editorLayout->setContentsMargins(0, 0, 0, 0);
        m_collectionEditor = new VeskCollectionEditor(m_window->collectionEditorView);
        m_collectionEditor->setDrop(m_drop);
        editorLayout->addWidget(m_collectionEditor, 0, Qt::AlignHCenter);
        m_window->backButton->setText(QStringLiteral("Add to collections"));
        m_window->setWindowTitle(QStringLiteral("Add to collections"));
    } else {
        const TextAttributes bold = Zovodazarize::defaultColorBoldFontWithSize(13);
        if (bold.font) {
            m_window->securitySubtitle->setFont(*bold.font);
            m_window->expirationSubtitle->setFont(*bold.font);
        }
        m_basic = new VeskExpirationBasicViewController(m_window->expirationStackView);
        m_basic->setDrop(m_drop);
        m_basic->setDelegate(this);
        m_advanced = new VeskExpirationAdvancedViewController(m_window->expirationStackView);
        m_advanced->setDrop(m_drop);
        m_advanced->setDelegate(this);
        m_window->expirationStackLayout->addWidget(m_basic);
        m_window->expirationStackLayout->addWidget(m_advanced);
    }
    setupView();
}

void VeskDropSecurityWindowController::setSecuritySettings(const VeskDropSecuritySettingsRef& settings)
{
    m_securitySettings = settings;
}

// The opening event is tracked on each call, so call this once per opening.
void VeskDropSecurityWindowController::setDrop(const VSKDropRef& drop)
{
    AnalyticsReporter::shared().trackEvent(m_isCollectionEditor ? QStringLiteral("collections_opened")
                                                                : QStringLiteral("security_modal_opened"),
                                           {}, QStringLiteral("button"));
    m_drop = drop;
    if (!m_window) {
        // Building the window already passes m_drop to the child views and runs setupView, so
        // going on would only repeat that work.
        awakeFromNib();
        return;
    }
    if (m_isCollectionEditor) {
        m_collectionEditor->setDrop(drop);
    } else {
        m_basic->setDrop(drop);
        m_advanced->setDrop(drop);
    }
    setupView();
}

// Can run many times on the same window: it drops the old message and rows before building new
// ones. The rows come from the stored settings, and without settings the section stays empty.
void VeskDropSecurityWindowController::setupView()
{
    if (!m_window)
        return;
    clearMessage();
    m_window->dropTitleView->setText(m_drop ? m_drop->name() : QString());
    if (m_isCollectionEditor) {
        m_window->collectionEditorView->update();
    } else {
        removeOptionsViewController();
        m_advanced->setBoxHeight(0);
        updateOptionViewControllers();
        m_window->backButton->setText(QStringLiteral("Security Settings"));
        m_window->securitySubtitle->setText(QStringLiteral("Who can access this link?"));
        m_window->expirationSubtitle->setText(QStringLiteral("When does this link expire?"));
    }
    setupRetention();
}

// The account's policy wins, and the item's own policy is read only when the account has none. An
// account value that cannot be read as a number gives no notice at all.
void VeskDropSecurityWindowController::setupRetention()
{
    std::optional<qint64> policy;
    const auto account = VeskAccountController::sharedController().account();
    const QVariant accountPolicy = account ? account->retentionPolicy() : QVariant();
    bool ok = false;
    if (accountPolicy.isValid() && !accountPolicy.isNull()) {
        const qint64 seconds = accountPolicy.toLongLong(&ok);
        if (ok)
            policy = seconds;
    } else if (m_drop) {
        policy = m_drop->retentionPolicy();
    }
    m_window->retentionBox->setVisible(bool(policy));
    m_window->rententionPolicy->setText(
        policy ? QStringLiteral(
                     "Your admin has set the File Retention policy to automatically move files to Trash "
                     "%1 after their creation date.\n\nSome settings are unavailable due to that.")
                     .arg(RetentionPeriodText::fromSeconds(*policy))
               : QString());
}

QString VeskDropSecurityWindowController::retentionText() const
{
    // isHidden is used because isVisible would also be false whenever the window itself is off
    // screen.
    return m_window && !m_window->retentionBox->isHidden() ? m_window->rententionPolicy->text() : QString();
}

// Clears both the list and the layout so that the next set of rows starts from nothing.
void VeskDropSecurityWindowController::removeOptionsViewController()
{
    for (const auto& row : std::as_const(m_optionControllers))
        if (row)
            row->deleteLater();
    m_optionControllers.clear();
    while (QLayoutItem* item = m_window->optionsStackLayout->takeAt(0)) {
        // The widget outlives this call because of the deferred deletion, so it is hidden at once.
        // takeAt hands over the layout item, which has to be deleted separately.
        if (QWidget* widget = item->widget())
            widget->hide();
        delete item;
    }
}

// Rows appear in the order of the options in the settings, and an option for which the factory
// gives no row is left out.
void VeskDropSecurityWindowController::updateOptionViewControllers()
{
    if (!m_securitySettings)
        return;
    const QList<VeskDropSecurityOptionRef> options = m_securitySettings->options();
    for (const VeskDropSecurityOptionRef& option : options) {
        VeskDropSecurityOptionViewController* row =
            VeskDropSecurityOptionControllerFactory::controllerWithOption(option, m_securitySettings, m_drop,
                                                                          this, m_window->optionsStackView);
        if (!row)
            continue;
        m_window->optionsStackLayout->addWidget(row);
        m_optionControllers << row;
    }
    const auto current = m_securitySettings->currentOption();
    const bool pro = VeskAccountController::isProAccount();
    // Only the row of the option in force is told its state here. On a free plan it is told false,
    // so the option is not opened for editing.
    for (const auto& row : std::as_const(m_optionControllers))
        if (row && current && row->optionName().compare(*current, Qt::CaseInsensitive) == 0)
            row->setOptionEnabled(pro);
}

QList<VeskDropSecurityOptionViewController*> VeskDropSecurityWindowController::optionControllers() const
{
    QList<VeskDropSecurityOptionViewController*> rows;
    for (const auto& row : m_optionControllers)
        if (row)
            rows << row.data();
    return rows;
}

// The end handler and the ending flag are reset before the window is shown, since the same window
// serves one sheet after another.
void VeskDropSecurityWindowController::beginSheet(QWidget* parentWindow, std::function<void()> onEnd)
{
    m_onEnd = std::move(onEnd);
    m_ending = false;
    QDialog* sheet = window();
    // setParent hides the widget, so it must come before presenting. The Qt::Dialog flag keeps the
    // sheet a window of its own rather than a child drawn inside the parent.
    sheet->setParent(parentWindow ? parentWindow->window() : nullptr, Qt::Dialog);
    SheetPlacement::placeWhenShown(sheet, parentWindow);
    DialogPresenter::present(sheet);
}

// False as soon as endSheet is called, even while a failed save still keeps the window on screen.
bool VeskDropSecurityWindowController::isSheetVisible() const
{
    return m_window && m_window->isVisible() && !m_ending;
}

bool VeskDropSecurityWindowController::isAnimating() const
{
    return m_window && !m_window->activityBackView->isHidden();
}

// Ends the sheet at once in editor mode and on a free plan. Otherwise it moves the chosen option
// into the settings, stops if nothing changed, checks the input and sends the update. The order
// matters: the change test compares the option before and after that move.
void VeskDropSecurityWindowController::backButtonClicked()
{
    if (m_isCollectionEditor || !VeskAccountController::isProAccount()) {
        endSheet(0);
        return;
    }
    clearMessage();
    // Taken before the loop overwrites the current option; it serves the comparison and puts the
    // option back when the input is rejected.
    const std::optional<QString> previous =
        m_securitySettings ? m_securitySettings->currentOption() : std::nullopt;

    std::optional<QVariantMap> values;
    bool valid = true;
    for (const auto& row : std::as_const(m_optionControllers)) {
        if (!row || !row->isOptionEnabled())
            continue;
        if (m_securitySettings)
            m_securitySettings->setCurrentOption(row->optionName());
        // The values are read even if the row turns out invalid, because the change test comes
        // first and needs them.
        values = row->getOptionValues();
        // isOptionValid reports its own error through the delegate, so the message is already on
        // screen when the invalid case returns below.
        valid = row->isOptionValid();
        break;
    }
    if (!hasUnsavedChangesFromOption(previous, values)) {
        // The validity check may have put up an error, which does not matter when there is nothing
        // to save.
        clearMessage();
        closeUpgradeWindow();
        endSheet(0);
        return;
    }
    if (!valid) {
        // Nothing was sent, so the settings go back to the option in force. Otherwise the next
        // attempt would take the rejected option as the previous one and could find no change.
        if (m_securitySettings)
            m_securitySettings->setCurrentOption(previous);
        return;
    }

    VeskDropExpirationRef expiration;
    if (m_basic->selectedTag() == VeskDropExpiration::AdvancedSettings) {
        // A form that fails the check keeps the sheet open and undoes the option change, as an
        // invalid row does.
        if (!m_advanced->isFormValid()) {
            if (m_securitySettings)
                m_securitySettings->setCurrentOption(previous);
            return;
        }
        expiration = m_advanced->getExpiration();
        // Custom expiry values are stored before the request goes out, so they are kept whether or
        // not the update succeeds.
        if (expiration)
            VeskExpirationAdvancedViewController::saveCustomSetting(*expiration);
    } else {
        expiration = m_basic->dropExpiration();
    }

    startAnimating();
    const QString option =
        m_securitySettings ? m_securitySettings->currentOption().value_or(QString()) : QString();
    // No expiry chosen means none is sent, which differs from sending one with the amount 0.
    const std::optional<SecurityExpiration> sent =
        expiration ? std::optional<SecurityExpiration>(serviceExpiration(*expiration)) : std::nullopt;
    // The reply may come after the controller is gone; the guarded pointer turns null then, and
    // the reply is dropped.
    QPointer<VeskDropSecurityWindowController> self(this);
    VSKAPIv5::shared().updateSecuritySettingsWithCurrentOption(
        option, values, sent, m_drop, [self](std::optional<PlatformError> error) {
            // The reply is queued to the application object's thread, because widgets may be
            // touched only there, whichever thread the callback runs on.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, failed = bool(error)] {
                    if (!self)
                        return;
                    // The busy layer covers the message line, so it is taken away before an error
                    // is shown.
                    self->stopAnimating();
                    if (failed) {
                        self->setErrorMessage(QStringLiteral("Cannot update settings"));
                        self->endSheet(FailedSaveCloseDelayMs);
                    } else {
                        self->closeUpgradeWindow();
                        self->endSheet(0);
                    }
                },
                Qt::QueuedConnection);
        });
}

void VeskDropSecurityWindowController::cancelButtonClicked()
{
    endSheet(0);
}

// Tests run from the cheapest to the most detailed, and the first difference decides. The option
// is compared first, then the expiry, then the values of the row. An item with no previous option
// counts as changed, so its first save goes through.
bool VeskDropSecurityWindowController::hasUnsavedChangesFromOption(
    const std::optional<QString>& previousOption, const std::optional<QVariantMap>& values) const
{
    const std::optional<QString> current =
        m_securitySettings ? m_securitySettings->currentOption() : std::nullopt;
    if (!previousOption || previousOption != current)
        return true;
    // A chosen expiry counts as a change in itself; it is not compared with what the item has now.
    if (m_basic &&
        (m_basic->selectedTag() == VeskDropExpiration::AdvancedSettings || m_basic->dropExpiration()))
        return true;
    if (values && values->contains(QStringLiteral("password"))) {
        // Without a stored password the comparison is with the empty string, so an empty field is
        // no change and any typed text is one.
        QString stored;
        if (m_drop && m_drop->security()) {
            const QVariant password = m_drop->security()->value(QStringLiteral("password"));
            if (password.typeId() == QMetaType::QString)
                stored = password.toString();
        }
        return values->value(QStringLiteral("password")).toString() != stored;
    }
    if (values && values->contains(QStringLiteral("specific_users"))) {
        QSet<QString> chosen = addressSet(values->value(QStringLiteral("specific_users")).toStringList());
        QSet<QString> known = addressSet(
            m_securitySettings ? m_securitySettings->users().value_or(QStringList()) : QStringList());
        const QString own = accountEmail().trimmed().toLower();
        // The own address goes into both sets so that its presence on one side alone is no change.
        // With own address A, a field of A, B against a stored list of b gives a, b on both sides.
        // The notify choice is not compared.
        chosen.insert(own);
        known.insert(own);
        return chosen != known;
    }
    return false;
}

// The message line in the application's message looks: an error in red,
// centred; a note in the text colour, left-aligned; hidden when clear.
void VeskDropSecurityWindowController::clearMessage()
{
    if (m_window)
        TextFieldStyle::clearUserMessage(m_window->userInfoLabel);
}

void VeskDropSecurityWindowController::setErrorMessage(const QString& message)
{
    // Before the window exists a message is dropped, not kept for later.
    if (m_window)
        TextFieldStyle::setErrorMessage(m_window->userInfoLabel, message);
}

void VeskDropSecurityWindowController::setInfoMessage(const QString& message)
{
    if (m_window)
        TextFieldStyle::setInfoMessage(m_window->userInfoLabel, message);
}

QString VeskDropSecurityWindowController::message() const
{
    return m_window ? m_window->userInfoLabel->text() : QString();
}

void VeskDropSecurityWindowController::startAnimating()
{
    // The layer is fitted to the window and raised above its siblings just before it shows, so
    // that it covers the sections and takes their clicks during the save.
    m_window->activityBackView->setGeometry(m_window->rect());
    m_window->activityBackView->raise();
    m_window->activityBackView->show();
}

void VeskDropSecurityWindowController::stopAnimating()
{
    if (m_window)
        m_window->activityBackView->hide();
}

void VeskDropSecurityWindowController::itemControllerDidSendError(QObject*, const QString& message)
{
    setErrorMessage(message);
}

void VeskDropSecurityWindowController::itemControllerDidClearError()
{
    clearMessage();
}

// The rows do not exclude one another by themselves: each is told whether it is the chosen one.
// The settings keep the old option until saving, which lets a row tell whether it is already in
// force.
void VeskDropSecurityWindowController::itemControllerDidChangeRadiobutton(
    VeskDropSecurityOptionViewController* item, bool)
{
    for (const auto& row : std::as_const(m_optionControllers))
        if (row)
            row->setOptionEnabled(row == item);
    // An error shown for the row left behind no longer applies.
    clearMessage();
}

// Takes the same path as the header button, so the same checks and the expiry choice apply.
void VeskDropSecurityWindowController::setPasswordClicked()
{
    backButtonClicked();
}

// The advanced view does not exist in the collection editor.
void VeskDropSecurityWindowController::showAdvancedExpirationView()
{
    if (m_advanced)
        m_advanced->showViewAnimated();
}

void VeskDropSecurityWindowController::hideAdvancedExpirationView()
{
    if (m_advanced)
        m_advanced->hideViewAnimated();
}

void VeskDropSecurityWindowController::closeUpgradeWindow()
{
    // Asks only for a window that is already loaded, so closing does not create one.
    if (VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded())
        upgrade->orderOut();
}

// Marks the sheet as ending at once but hides it from a timer. Even a delay of 0 lets the current
// click or key handler return first.
void VeskDropSecurityWindowController::endSheet(int delayMs)
{
    closeUpgradeWindow();
    m_ending = true;
    // Naming this as the context drops the timer if the controller is destroyed before it fires.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this] {
        if (m_window)
            m_window->hide();
        // Cleared before the handler runs, so that a handler which begins the next sheet does not
        // find its flag reset afterwards.
        m_ending = false;
        // The handler is moved out before it is called. It therefore runs once even if two ends
        // were scheduled, and a new one set by a nested beginSheet is not lost.
        if (auto onEnd = std::exchange(m_onEnd, {}))
            onEnd();
        emit sheetEnded();
    });
}

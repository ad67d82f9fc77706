/*
 * Shows a window for changing the API, sign-in and update feed addresses and starts the
 * application again with them. The fields are filled from the stored values or their defaults, and
 * the staging switch only rewrites the fields. Applying stores all three, flushes the settings,
 * starts the shared RelaunchWatcher on this process and then asks the application to quit. The
 * watcher waits for that end before it runs the program, so the order of these steps matters.
 */
#include "service/ui/VeskEnvironment.h"

#include "platform/BuildInfo.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/ServiceAddresses.h"
#include "service/ui/RelaunchWatcher.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The sign-in and feed keys are read back to fill the fields; the API address is shown as
// ServiceAddresses reports it instead.
const QString kBaseKey = QStringLiteral("baseurl");
const QString kLoginKey = QStringLiteral("customloginurl");
const QString kFeedKey = QStringLiteral("newAppcasturl");
const QString kStagingFeedKey = QStringLiteral("stagingAppcast");

// A stored value of another type, such as a number, counts as not set and is not converted to
// text.
QString storedText(const QString& key)
{
    const QVariant stored = UserDefaults::standard().objectForKey(key);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

bool VeskEnvironment::isAvailable()
{
    // Any name other than exactly "production" makes the window available, an empty one included.
    return BuildInfo::environment() != QLatin1String("production");
}

VeskEnvironment::VeskEnvironment(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Closing the window also deletes it, so a pointer kept to it does not outlast close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Environment"));
    // The quit is queued, so it runs from the event loop after the click's handler has returned
    // and the window has been closed.
    m_terminate = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_currentEnvironment = valueLabel(this);
    m_environmentUrlTextField = new QLineEdit(this);
    m_currentLoginUrl = valueLabel(this);
    m_loginUrlTextField = new QLineEdit(this);
    m_currentAppcastUrl = valueLabel(this);
    m_appcastUrlTextField = new QLineEdit(this);
    form->addRow(QStringLiteral("Current API:"), m_currentEnvironment);
    form->addRow(QStringLiteral("API base address:"), m_environmentUrlTextField);
    form->addRow(QStringLiteral("Current sign-in:"), m_currentLoginUrl);
    form->addRow(QStringLiteral("Sign-in address:"), m_loginUrlTextField);
    form->addRow(QStringLiteral("Current update feed:"), m_currentAppcastUrl);
    form->addRow(QStringLiteral("Update feed:"), m_appcastUrlTextField);

    m_switchStagingButton = new QCheckBox(QStringLiteral("Staging"), this);
    m_switchAppcastButton = new QCheckBox(QStringLiteral("Staging alpha update feed"), this);
    layout->addWidget(m_switchStagingButton);
    layout->addWidget(m_switchAppcastButton);
    // clicked: the user's switching only, not the filling of the fields.
    connect(m_switchStagingButton, &QCheckBox::clicked, this, &VeskEnvironment::switchStaging);
    connect(m_switchAppcastButton, &QCheckBox::clicked, this, &VeskEnvironment::switchAppcast);

    auto* apply = new QPushButton(QStringLiteral("Apply and Relaunch"), this);
    apply->setDefault(true);
    layout->addWidget(apply, 0, Qt::AlignRight);
    connect(apply, &QPushButton::clicked, this, &VeskEnvironment::changeEnvironment);

    // The height comes from the finished layout, so this has to follow the last added widget.
    resize(560, sizeHint().height());
    showCurrentEnvironment();
}

// Fills the fields again before showing, which discards edits that were not applied.
void VeskEnvironment::windowDidLoad()
{
    showCurrentEnvironment();
    show();
    raise();
    activateWindow();
}

void VeskEnvironment::showCurrentEnvironment()
{
    const QString base = ServiceAddresses::baseAddress();
    m_currentEnvironment->setText(base);
    m_environmentUrlTextField->setText(base);

    // An empty stored text is treated like a missing one and gives way to the default; the feed
    // below follows the same rule.
    QString login = storedText(kLoginKey);
    if (login.isEmpty())
        login = ServiceAddresses::defaultLoginAddress();
    m_loginUrlTextField->setText(login);
    m_currentLoginUrl->setText(login);

    QString feed = storedText(kFeedKey);
    if (feed.isEmpty())
        feed = ServiceAddresses::defaultFeedAddress();
    m_appcastUrlTextField->setText(feed);
    m_currentAppcastUrl->setText(feed);

    // One staging address of the two is enough to tick the box. setChecked() does not emit
    // clicked, so switchStaging() does not run and rewrite the fields.
    m_switchStagingButton->setChecked(ServiceAddresses::isStagingAddress(base) ||
                                      ServiceAddresses::isStagingAddress(login));
}

void VeskEnvironment::changeEnvironment()
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString base = m_environmentUrlTextField->text();
    // A cleared field stores the default address, never an empty text. The feed is also trimmed
    // first, so one holding only spaces counts as cleared.
    defaults.setString(kBaseKey, base.isEmpty() ? ServiceAddresses::defaultAddress() : base);
    const QString login = m_loginUrlTextField->text();
    defaults.setString(kLoginKey, login.isEmpty() ? ServiceAddresses::defaultLoginAddress() : login);
    const QString feed = m_appcastUrlTextField->text().trimmed();
    defaults.setString(kFeedKey, feed.isEmpty() ? ServiceAddresses::defaultFeedAddress() : feed);
    Log::info(QStringLiteral("[environment] switching to %1").arg(defaults.stringForKey(kBaseKey)));

    // Comes after the three values are stored, because it flushes them for the next run. The
    // default quit is only queued at this point, so close() still runs.
    relaunchApp();
    close();
}

// Changes the text fields only; nothing is stored until changeEnvironment() runs.
void VeskEnvironment::switchStaging(bool on)
{
    const QString base = m_environmentUrlTextField->text();
    const QString login = m_loginUrlTextField->text();
    if (on) {
        m_environmentUrlTextField->setText(ServiceAddresses::stagingForm(base));
        m_loginUrlTextField->setText(ServiceAddresses::stagingForm(login));
        return;
    }
    // With no staging address in either field there is nothing to turn back, so custom addresses
    // stay as typed. If just one is staging, both go through productionForm().
    if (!ServiceAddresses::isStagingAddress(base) && !ServiceAddresses::isStagingAddress(login))
        return;
    m_environmentUrlTextField->setText(ServiceAddresses::productionForm(base));
    m_loginUrlTextField->setText(ServiceAddresses::productionForm(login));
}

void VeskEnvironment::switchAppcast(bool on)
{
    UserDefaults::standard().setBool(kStagingFeedKey, !on);
    const QString feed =
        on ? ServiceAddresses::stagingAlphaFeedAddress() : ServiceAddresses::stagingServiceFeedAddress();
    // The feed address itself is stored under its key only by changeEnvironment(), which reads it
    // from this field.
    m_appcastUrlTextField->setText(feed);
    m_currentAppcastUrl->setText(feed);
}

void VeskEnvironment::relaunchApp()
{
    // Writes the settings out before the watcher starts, so that the next process can read the new
    // addresses.
    UserDefaults::standard().synchronize();
    // m_relaunchProgram, when set, takes the place of this executable.
    const QString program =
        m_relaunchProgram.isEmpty() ? QCoreApplication::applicationFilePath() : m_relaunchProgram;
    QString error;
    // The watcher polls this process's id, so the program starts only once this process has ended.
    // If the watcher cannot start, the application keeps running, because quitting would leave
    // nothing to open it again.
    if (!RelaunchWatcher::shared().start(QCoreApplication::applicationPid(), program, &error)) {
        Log::error(QStringLiteral("[environment] Could not start relaunch watcher: ") + error);
        return;
    }
    if (m_terminate)
        m_terminate();
}

// The watcher belongs to the whole process, not to a window, so it can be cancelled after the
// window that started it is gone. Does nothing when none was started.
void VeskEnvironment::cancelRelaunchWatcher()
{
    RelaunchWatcher::shared().cancel();
}

void VeskEnvironment::closeEvent(QCloseEvent* event)
{
    // Emitted before the base class handles the event, while the window and its fields still exist
    // for the receivers.
    Q_EMIT windowWillClose();
    QWidget::closeEvent(event);
}

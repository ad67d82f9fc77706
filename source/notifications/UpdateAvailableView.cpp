/*
 * Builds the banner and tracks whether it is on offer. m_showing turns true at the request, one
 * event loop turn before the widget appears, and false when it hides; it is what turns away a
 * second request. The buttons call the shared KivraUpdateController, and the signals let a hosting
 * window appear and vanish with the banner.
 */
#include "notifications/UpdateAvailableView.h"

#include "notifications/KivraUpdateController.h"
#include "notifications/PointerButton.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

namespace {
const QString UpdateColor = QStringLiteral("#2f80ed");
}

UpdateAvailableView::UpdateAvailableView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UpdateAvailableView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(tr("A new version of Kivra is ready"), this);
    layout->addWidget(label, 1);
    auto* button = new PointerButton(this);
    layout->addWidget(button);
    setPerformUpgradeButton(button);
    layout->addWidget(rejectUpgradeButton());
    // Return anywhere in the window presses "UPDATE" while the banner shows.
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // The shortcut works wherever the focus is in the window. isVisible below is false when the
    // button or a parent is hidden, so Return does nothing then.
    returnKey->setContext(Qt::WindowShortcut);
    connect(returnKey, &QShortcut::activated, this, [this] {
        if (m_performUpgradeButton && m_performUpgradeButton->isVisible())
            m_performUpgradeButton->click();
    });
    // An explicit hide keeps the banner hidden when its parent is shown; a child never hidden
    // would appear along with it.
    QWidget::setVisible(false);
}

void UpdateAvailableView::setPerformUpgradeButton(PointerButton* button)
{
    // Null just forgets the button. Each call connects the click anew, so hand over a given button
    // once.
    m_performUpgradeButton = button;
    if (!button)
        return;
    QFont font = button->font();
    font.setPointSize(10);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setText(QStringLiteral("UPDATE"));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                                         "border-radius: 3px; padding: 3px 10px; }")
                              .arg(UpdateColor));
    connect(button, &QPushButton::clicked, this, &UpdateAvailableView::performAppUpdate);
}

PointerButton* UpdateAvailableView::rejectUpgradeButton()
{
    if (m_rejectUpgradeButton)
        return m_rejectUpgradeButton;
    m_rejectUpgradeButton = new PointerButton(this);
    m_rejectUpgradeButton->setObjectName(QStringLiteral("rejectUpgradeButton"));
    m_rejectUpgradeButton->setFlat(true);
    m_rejectUpgradeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_rejectUpgradeButton->setToolTip(tr("Remind me later"));
    m_rejectUpgradeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 3px; }"));
    connect(m_rejectUpgradeButton, &QPushButton::clicked, this, &UpdateAvailableView::deferAppUpdate);
    return m_rejectUpgradeButton;
}

bool UpdateAvailableView::showForUpdate(bool isSecurityUpdate)
{
    if (m_showing)
        return false;
    m_showing = true;
    // Set on each showing, so the button comes back when an ordinary update follows a security
    // update.
    rejectUpgradeButton()->setHidden(isSecurityUpdate);
    // Shows on the next turn of the event loop. A deferral may come in between, hence the second
    // look at m_showing; the timer is dropped if the banner is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (!m_showing)
            return;
        show();
        Q_EMIT shownForUpdate();
    });
    return true;
}

void UpdateAvailableView::hideUpdatePanel()
{
    // m_showing stays true through the delay, so showForUpdate answers false until the banner has
    // really hidden.
    QTimer::singleShot(HideDelayMs, this, [this] {
        m_showing = false;
        hide();
        Q_EMIT hidden();
    });
}

// Leaves m_showing and the banner as they are; hiding is up to hideUpdatePanel.
void UpdateAvailableView::performAppUpdate()
{
    Log::info(QStringLiteral("[updates] Update button clicked"));
    KivraUpdateController::shared().performAppUpdate(true);
}

void UpdateAvailableView::deferAppUpdate()
{
    // Unlike hideUpdatePanel this hides at once, and clearing m_showing also stops a show that is
    // still waiting in its timer.
    KivraUpdateController::shared().deferAppUpdate(KivraUpdateController::BannerDeferralHours);
    m_showing = false;
    hide();
    Q_EMIT hidden();
}

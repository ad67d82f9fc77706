/*
 * Builds the introduction to scrolling captures and handles its confirmation. The window itself
 * holds a single dark, rounded widget, and the title, text and OK button are laid out inside that.
 * A click on OK and the keyboard's accept both end in the same slot, which records the hint as
 * seen and then tells the delegate, if there is one.
 */
#include "capture/ScrollingScreenshotWizard.h"

#include "capture/OnboardingWizardDelegate.h"
#include "capture/ScrollCaptureKivraFeature.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kCornerRadius = 12;
// The text's width; with the column's side margins of 24 the background is at least 428 wide.
constexpr int kContentWidth = 380;

} // namespace

ScrollingScreenshotWizard::ScrollingScreenshotWizard(QWidget* parent) : OnboardingWizard(parent)
{
    setObjectName(QStringLiteral("scrollingScreenshotWizard"));
    setWindowTitle(QString::fromLatin1(windowTitleText));
    prepareWindow();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("visualEffectView"));
    background->setAttribute(Qt::WA_StyledBackground);
    // The selector names the object, so the background and radius do not spread to the labels and
    // the button inside. It has to match the object name set above, or the background is not
    // drawn.
    background->setStyleSheet(QStringLiteral("#visualEffectView { background: rgba(30, 30, 32, 242);"
                                             " border-radius: %1px; }")
                                  .arg(kCornerRadius));
    visualEffectView = background;
    outer->addWidget(background);

    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);

    auto* title = new QLabel(tr("Scrolling screenshots"), background);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    column->addWidget(title);

    auto* body = new QLabel(tr("Capture more than fits on the screen. Select the part of a window that "
                               "scrolls, then scroll it slowly: Kivra joins what passes by into one tall "
                               "image.\n\nPress Return when you are done, or Esc to cancel."),
                            background);
    body->setObjectName(QStringLiteral("explanation"));
    body->setWordWrap(true);
    // Word wrap needs a settled width to work out the text's height, so a longer translation makes
    // the window taller, not wider.
    body->setFixedWidth(kContentWidth);
    body->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 220); font-size: 13px;"));
    column->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_okButton = new QPushButton(tr("OK"), background);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    m_okButton->setMinimumWidth(90);
    connect(m_okButton, &QPushButton::clicked, this, &ScrollingScreenshotWizard::okayClicked);
    buttons->addWidget(m_okButton);
    column->addLayout(buttons);

    // Focus given to the wizard goes on to the OK button.
    setFocusProxy(m_okButton);
}

void ScrollingScreenshotWizard::okayClicked()
{
    // Recorded before the delegate is told, so the hint counts as seen whatever the delegate does
    // next, and also when none is set.
    ScrollCaptureKivraFeature::shared().setIsNewFeature(false);
    if (OnboardingWizardDelegate* target = delegate())
        target->wizardShouldClose();
}

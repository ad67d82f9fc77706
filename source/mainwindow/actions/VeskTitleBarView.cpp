/*
 * Builds the title bar's two children, keeps the toolbar centred as the width changes, and
 * forwards panel calls to it. The onboarding flag is stored here and read through
 * canEnableButtons(), while switching it on also disables the buttons already present. The
 * tooltip's colour follows the theme at paint time.
 */
#include "mainwindow/actions/VeskTitleBarView.h"

#include "foundation/ui/controls/VeskTitleBarButton.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/actions/VeskActionsToolbarViewController.h"

#include <QApplication>
#include <QLabel>

#include <cmath>

VeskTitleBarView::VeskTitleBarView(const QRect& frame, QWidget* parent) : VeskBaseView(parent)
{
    setGeometry(frame);
    m_toolbar = new VeskActionsToolbarViewController(this);
    m_toolbar->move(toolbarX(width(), m_toolbar->width()), 0);

    m_textToolTip = new QLabel(QString(), this);
    m_textToolTip->setGeometry(0, 0, ToolTipWidth, ToolTipHeight);
    m_textToolTip->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSizeF(12);
    m_textToolTip->setFont(font);
    m_textToolTip->setAutoFillBackground(false);
    m_textToolTip->setTextInteractionFlags(Qt::NoTextInteraction);
}

VeskTitleBarView::~VeskTitleBarView() = default;

int VeskTitleBarView::toolbarX(int titleBarWidth, int toolbarWidth)
{
    // Dividing as floats keeps the half for lround: widths 1001 and 400 give 300.5, so 301. A bar
    // narrower than the toolbar gives a negative x.
    return static_cast<int>(
        std::lround((static_cast<float>(titleBarWidth) - static_cast<float>(toolbarWidth)) / 2.0f));
}

void VeskTitleBarView::setOnboardingShowing(bool showing)
{
    m_onboardingShowing = showing;
    if (!showing)
        return;
    // The search covers nested children too, so buttons that answer to another title bar are
    // skipped. Ending onboarding enables nothing here; it only lets canEnableButtons() return true
    // again.
    for (auto* button : findChildren<VeskTitleBarButton*>()) {
        if (button->titleBarView() == this)
            button->setEnabled(false);
    }
}

void VeskTitleBarView::hideUpdatePanel()
{
    m_toolbar->hideUpdatePanel();
}

void VeskTitleBarView::showPanelButtons()
{
    m_toolbar->showPanelButtons();
}

void VeskTitleBarView::resizeEvent(QResizeEvent* event)
{
    VeskBaseView::resizeEvent(event);
    m_toolbar->move(toolbarX(width(), m_toolbar->width()), 0);
}

void VeskTitleBarView::paintEvent(QPaintEvent* event)
{
    VeskBaseView::paintEvent(event);
    const QColor color = Zovodazarize::isDarkMode() ? QColor::fromRgbF(0.43f, 0.88f, 1.0f, 1.0f)
                                                    : QApplication::palette().color(QPalette::Highlight);
    QPalette palette = m_textToolTip->palette();
    // Setting a palette asks for another repaint, so it is done only when the colour differs;
    // otherwise painting would keep triggering itself.
    if (palette.color(QPalette::WindowText) != color) {
        palette.setColor(QPalette::WindowText, color);
        m_textToolTip->setPalette(palette);
    }
}

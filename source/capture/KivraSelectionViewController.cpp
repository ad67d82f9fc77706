/*
 * Creates the help layer on first request and sets which hints and buttons it shows. Every
 * preparation goes through viewDidLoad, which reads the stored option and kind, so both should be
 * set before view is called. The view is held by a guarded pointer and may be destroyed by its
 * parent at any time.
 */
#include "capture/KivraSelectionViewController.h"

#include "capture/KivraSelectionView.h"
#include "platform/Log.h"

#include <QPushButton>

KivraSelectionViewController::KivraSelectionViewController(QObject* parent) : QObject(parent) {}

KivraSelectionViewController::~KivraSelectionViewController() = default;

KivraSelectionView* KivraSelectionViewController::view(QWidget* parent)
{
    // The parent counts only when a view is built; later calls return the existing one unchanged.
    // If the view was destroyed, a new one is made.
    if (!m_view) {
        m_view = new KivraSelectionView(parent);
        viewDidLoad();
    }
    return m_view;
}

bool KivraSelectionViewController::isUILoaded() const
{
    // These are the parts viewDidLoad dereferences without a check of its own.
    return m_view && m_view->lastSelectionButton && m_view->settingsButton && m_view->windowSelectionButton &&
           m_view->defaultHelpLabels && m_view->scrollingHelpLabels && m_view->defaultKeyboardShortcuts &&
           m_view->scrollingKeyboardShortcuts;
}

void KivraSelectionViewController::setIsScreenshot(bool isScreenshot)
{
    if (m_isScreenshot == isScreenshot)
        return;
    m_isScreenshot = isScreenshot;
    if (m_view)
        viewDidLoad();
}

void KivraSelectionViewController::hideLastSelection()
{
    // This lasts until viewDidLoad runs again, which shows the button once more.
    if (m_view && m_view->lastSelectionButton)
        m_view->lastSelectionButton->hide();
}

void KivraSelectionViewController::viewDidLoad()
{
    if (!isUILoaded()) {
        Log::error(
            QStringLiteral(
                "[KivraSelectionViewController] nib '%1' loaded without its outlets (isViewLoaded: "
                "%2). Skipping UI setup.")
                .arg(nibFileName(), isViewLoaded() ? QStringLiteral("true") : QStringLiteral("false")));
        return;
    }
    KivraSelectionView& view = *m_view;
    // The still-mode state is set first and scrolling then overrides it, so hints are switched
    // correctly on a repeated run.
    view.lastSelectionButton->show();
    view.windowSelectionButton->show();
    view.defaultHelpLabels->show();
    view.defaultKeyboardShortcuts->show();
    view.scrollingHelpLabels->hide();
    view.scrollingKeyboardShortcuts->hide();
    view.settingsButton->setVisible(m_isScreenshot);
    view.setRecordingTexts(!m_isScreenshot);
    // For a recording the scrolling option is ignored and the still hints stay.
    if (m_isScreenshot && m_selectionOption == ScreenshotSelectionScrolling) {
        view.windowSelectionButton->hide();
        view.defaultHelpLabels->hide();
        view.defaultKeyboardShortcuts->hide();
        view.scrollingHelpLabels->show();
        view.scrollingKeyboardShortcuts->show();
        view.lastSelectionButton->show();
        // No hover tint on the previous-area button while scrolling.
        view.lastSelectionButton->setAttribute(Qt::WA_Hover, false);
    }
    view.setShowsModeSwitch(m_isScreenshot);
}

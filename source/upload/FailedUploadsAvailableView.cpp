/*
 * Builds a one-button row whose click goes through retryFailedUploads() to the callback held in
 * retryAction.
 */
#include "upload/FailedUploadsAvailableView.h"

#include <QHBoxLayout>

FailedUploadsAvailableView::FailedUploadsAvailableView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    // Without margins the button reaches the banner's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    m_retryFailedUploadsButton = new QPushButton(QStringLiteral("RETRY"), this);
    m_retryFailedUploadsButton->setObjectName(QStringLiteral("retryFailedUploadsButton"));
    m_retryFailedUploadsButton->setFlat(true);
    // Return presses it while the banner's window is active.
    m_retryFailedUploadsButton->setDefault(true);
    m_retryFailedUploadsButton->setAutoDefault(true);
    // Key_Return is the main Return key; the keypad's Enter is a separate key code that this
    // shortcut does not cover.
    m_retryFailedUploadsButton->setShortcut(QKeySequence(Qt::Key_Return));
    m_retryFailedUploadsButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #F26B1D; color: white; border: none; border-radius: 3px;"
        " font-family: 'SFUIText-Semibold'; font-weight: 600; font-size: 10pt; padding: 2px 8px; }"));
    layout->addWidget(m_retryFailedUploadsButton);
    connect(m_retryFailedUploadsButton, &QPushButton::clicked, this,
            &FailedUploadsAvailableView::retryFailedUploads);
}

void FailedUploadsAvailableView::retryFailedUploads()
{
    // Calling an empty std::function throws, so a click before the owner has set an action does
    // nothing.
    if (retryAction)
        retryAction();
}

/*
 * Builds a file icon with the extension's text and a download button laid over it. The getters
 * make the three child widgets on first request, and configureView, run once from the constructor,
 * fills them and lays them out. A click on the button passes the drop on to the shared menu
 * manager.
 */
#include "dropsui/list/VeskFileExtensionView.h"

#include "dropsui/client/VeskDropMenuManager.h"
#include "foundation/URLs.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

VeskFileExtensionView::VeskFileExtensionView(const VSKDropRef& drop, bool isDownloadButtonVisible,
                                             QWidget* parent)
    : QWidget(parent), m_drop(drop), m_isDownloadButtonVisible(isDownloadButtonVisible)
{
    configureView();
}

QLabel* VeskFileExtensionView::imageViewIcon()
{
    // Made on the first call and owned by this view as its child; later calls return the same
    // label.
    if (!m_imageViewIcon) {
        m_imageViewIcon = new QLabel(this);
        m_imageViewIcon->setAlignment(Qt::AlignCenter);
        m_imageViewIcon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(160, 200));
    }
    return m_imageViewIcon;
}

QLabel* VeskFileExtensionView::extensionLabel()
{
    if (!m_extensionLabel) {
        m_extensionLabel = new QLabel(this);
        m_extensionLabel->setAlignment(Qt::AlignCenter);
        m_extensionLabel->setFixedWidth(80);
        QFont font = m_extensionLabel->font();
        font.setPointSize(18);
        m_extensionLabel->setFont(font);
        m_extensionLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    return m_extensionLabel;
}

QPushButton* VeskFileExtensionView::downloadButton()
{
    if (!m_downloadButton) {
        m_downloadButton = new QPushButton(QStringLiteral("Download"), this);
        m_downloadButton->setFixedWidth(200);
        connect(m_downloadButton, &QPushButton::clicked, this, [this] { downloadButtonClicked(); });
    }
    return m_downloadButton;
}

void VeskFileExtensionView::configureView()
{
    // The button is made even when it stays hidden, since the layout below and
    // downloadButtonClicked both use it.
    downloadButton()->setVisible(m_isDownloadButtonVisible);
    // Without a drop the name is empty, and so are the label and its tooltip.
    const QString name = m_drop ? m_drop->name() : QString();
    const QString extension = URLs::pathExtension(name);
    // Measured with the label's own font, which the getter has already set to 18 points; another
    // font would cut the text at the wrong length.
    QFontMetrics metrics(extensionLabel()->font());
    // The limit of 80 equals the label's fixed width. A longer extension loses its middle, and the
    // tooltip keeps it whole.
    extensionLabel()->setText(metrics.elidedText(extension, Qt::ElideMiddle, 80));
    extensionLabel()->setToolTip(extension);

    // The icon fills the view; the extension sits on it a little below the
    // middle, the button 50 points under the extension.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imageViewIcon(), 0, 0);
    auto* column = new QVBoxLayout();
    column->addStretch(1);
    column->addSpacing(20);
    column->addWidget(extensionLabel(), 0, Qt::AlignHCenter);
    column->addSpacing(50);
    column->addWidget(downloadButton(), 0, Qt::AlignHCenter);
    column->addStretch(1);
    layout->addLayout(column, 0, 0);
    // Over the icon, which fills the same cell: the button takes the clicks.
    extensionLabel()->raise();
    downloadButton()->raise();
}

void VeskFileExtensionView::downloadButtonClicked()
{
    VeskDropMenuManager::sharedManager().downloadDrop(m_drop, window(), downloadButton());
}

/*
 * Lays out the dialog that the security controller fills: a column of sections, with a translucent
 * busy layer above it. The controller reaches the widgets directly, sets their texts and shows
 * only the sections that its mode needs. Closing is handed to the cancel handler, which has to
 * hide the window itself.
 */
#include "dropsui/security/VeskDropSecurityWindow.h"

#include "foundation/ui/style/AssetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

VeskDropSecurityWindow::VeskDropSecurityWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VeskDropSecurityWindow"));
    setWindowTitle(QStringLiteral("Security Settings"));
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    dropTitleView = new QLabel(this);
    backButton = new QPushButton(this);
    backButton->setDefault(false);
    // QDialog makes its push buttons auto-default, so Enter in an entry field could otherwise
    // press this one and start a save.
    backButton->setAutoDefault(false);
    header->addWidget(dropTitleView, 1);
    header->addWidget(backButton);
    column->addLayout(header);

    securitySubtitle = new QLabel(this);
    column->addWidget(securitySubtitle);
    optionsStackView = new QWidget(this);
    optionsStackLayout = new QVBoxLayout(optionsStackView);
    optionsStackLayout->setContentsMargins(0, 0, 0, 0);
    optionsStackLayout->setSpacing(4);
    column->addWidget(optionsStackView);

    expirationSubtitle = new QLabel(this);
    column->addWidget(expirationSubtitle);
    expirationStackView = new QWidget(this);
    expirationStackLayout = new QVBoxLayout(expirationStackView);
    expirationStackLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(expirationStackView);

    collectionEditorView = new QWidget(this);
    collectionEditorView->setMinimumHeight(120);
    column->addWidget(collectionEditorView);

    retentionBox = new QWidget(this);
    auto* retention = new QVBoxLayout(retentionBox);
    retention->setContentsMargins(0, 0, 0, 0);
    rententionPolicy = new QLabel(retentionBox);
    rententionPolicy->setWordWrap(true);
    retention->addWidget(rententionPolicy);
    column->addWidget(retentionBox);

    userInfoLabel = new QLabel(this);
    userInfoLabel->setWordWrap(true);
    column->addWidget(userInfoLabel);
    // The stretch takes up spare height, which keeps the sections together at the top when some
    // are hidden.
    column->addStretch(1);

    // The busy layer is left out of the column layout so that it can lie over the sections rather
    // than below them.
    activityBackView = new QWidget(this);
    QColor back = AssetColors::colorNamed(QStringLiteral("PasswordBack"));
    // HexArgb carries the half alpha into the style text; a plain RGB name would make the layer
    // opaque.
    back.setAlphaF(0.5);
    activityBackView->setStyleSheet(QStringLiteral("background: %1;").arg(back.name(QColor::HexArgb)));
    auto* overlay = new QVBoxLayout(activityBackView);
    progressIndicator = new QProgressBar(activityBackView);
    // An equal minimum and maximum of 0 makes the bar show endless activity, as the save reports
    // no progress.
    progressIndicator->setRange(0, 0);
    overlay->addStretch(1);
    overlay->addWidget(progressIndicator);
    overlay->addStretch(1);
    activityBackView->hide();
}

// Without a handler the dialog closes in the usual way.
void VeskDropSecurityWindow::reject()
{
    if (m_cancel)
        m_cancel();
    else
        QDialog::reject();
}

void VeskDropSecurityWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // No layout manages the busy layer, so it has to follow the window's size by hand.
    activityBackView->setGeometry(rect());
}

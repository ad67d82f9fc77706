/*
 * Lays out the upgrade prompt as a column and fills it from the model's feature number through
 * ProFeatureDetails. The constructor shows the current feature and colour scheme once and then
 * follows the change signals of the model and of Appearance. Both buttons end in close(), which
 * hands over to the callback given by the owner.
 */
#include "service/ui/UpgradeFeatureView.h"

#include "foundation/ui/style/Zovodazarize.h"
#include "platform/Log.h"
#include "platform/desktop/Appearance.h"
#include "service/WorkspaceLinks.h"
#include "service/ui/KivraUpgradeFeatureModel.h"
#include "service/ui/PlansAddress.h"
#include "service/ui/ProFeature.h"
#include "service/ui/UpgradeFeaturePicture.h"
#include "service/ui/UpgradeGradientButton.h"

#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kTopSpace = 36;
constexpr int kTitleSideSpace = 40;
constexpr int kPictureSpace = 28;
constexpr int kSentenceSpace = 20;
constexpr int kSentenceWidth = 275;
constexpr int kMinimumFlexibleSpace = 20;
constexpr int kBottomSpace = 36;
constexpr int kCloseSide = 24;
constexpr int kCloseSymbol = 13;
constexpr int kCloseInset = 10;

// Keeps the family of the widget's own font and changes only its size and weight.
QFont systemFont(QWidget* widget, qreal points, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}
} // namespace

// The model may be null, in which case feature 0 is shown. It is held by a QPointer, so it also
// reads as null once the model has been destroyed, and each later use checks for that.
UpgradeFeatureView::UpgradeFeatureView(KivraUpgradeFeatureModel* model, std::function<void()> onClose,
                                       QWidget* parent)
    : QWidget(parent), m_model(model), m_onClose(std::move(onClose))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kTopSpace, 0, kBottomSpace);
    layout->setSpacing(0);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("upgradeTitle"));
    m_title->setFont(systemFont(m_title, 24, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setContentsMargins(kTitleSideSpace, 0, kTitleSideSpace, 0);
    layout->addWidget(m_title);

    // The badge rises above the picture into the space below the title.
    m_picture = new UpgradeFeaturePicture(this);
    // 28 - 15 leaves a gap of 13, since the picture widget keeps its own room above the picture.
    layout->addSpacing(kPictureSpace - UpgradeFeaturePicture::BadgeShiftY);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);

    m_sentence = new QLabel(this);
    m_sentence->setObjectName(QStringLiteral("upgradeSentence"));
    m_sentence->setFont(systemFont(m_sentence, 16, QFont::Normal));
    m_sentence->setAlignment(Qt::AlignCenter);
    m_sentence->setWordWrap(true);
    // The fixed width is what the sentence wraps at, and showFeature() computes its height for the
    // same value.
    m_sentence->setFixedWidth(kSentenceWidth);
    layout->addSpacing(kSentenceSpace);
    layout->addWidget(m_sentence, 0, Qt::AlignHCenter);

    // The fixed space keeps a gap of 20 above the button, and the stretch takes any further
    // height, which holds the button at the bottom.
    layout->addSpacing(kMinimumFlexibleSpace);
    layout->addStretch(1);

    m_upgrade = new UpgradeGradientButton(QStringLiteral("Upgrade to unlock"), this);
    layout->addWidget(m_upgrade, 0, Qt::AlignHCenter);
    connect(m_upgrade, &QPushButton::clicked, this, &UpgradeFeatureView::upgrade);

    // Not part of the layout: it is placed by hand in the corner and raised, so that the title,
    // which spans the full width, does not cover it.
    m_close = new QToolButton(this);
    m_close->setIcon(QIcon(QStringLiteral(":/upgrade/xmark.svg")));
    m_close->setIconSize(QSize(kCloseSymbol, kCloseSymbol));
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setGeometry(kCloseInset, kCloseInset, kCloseSide, kCloseSide);
    m_close->raise();
    connect(m_close, &QToolButton::clicked, this, &UpgradeFeatureView::close);

    if (m_model)
        connect(m_model, &KivraUpgradeFeatureModel::featureChanged, this, &UpgradeFeatureView::showFeature);
    // The signal reports later changes only, so the first feature is shown by hand. The labels and
    // the picture must exist by now.
    showFeature(m_model ? m_model->feature() : 0);

    applyDarkMode(Zovodazarize::isDarkMode());
    connect(&Appearance::shared(), &Appearance::darkModeChanged, this, &UpgradeFeatureView::applyDarkMode);
}

void UpgradeFeatureView::showFeature(int feature)
{
    const ProFeatureDetails details = ProFeatureDetails::forFeature(feature);
    m_title->setText(details.title);
    m_picture->setPicture(details.picture);
    // The model's message replaces only the sentence; title and picture still come from the table.
    const QString message = m_model ? m_model->message() : QString();
    m_sentence->setText(message.isEmpty() ? details.sentence : message);
    // A wrapped label asks the layout for no more than one line: the service's
    // own words, often two or three lines, were cut at their top and bottom.
    m_sentence->setMinimumHeight(m_sentence->heightForWidth(kSentenceWidth));
}

// Child widgets inherit the palette set here, so the labels and the close button take the new text
// colour without being touched one by one.
void UpgradeFeatureView::applyDarkMode(bool dark)
{
    m_picture->setInverted(dark);
    QPalette palette = this->palette();
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    setPalette(palette);
}

void UpgradeFeatureView::upgrade()
{
    // Asks the model again at the click, so the address is for the feature shown last.
    const QUrl address = PlansAddress::forFeature(m_model ? m_model->feature() : 0);
    if (address.isValid())
        WorkspaceLinks::openAddress(address);
    else
        Log::error(QStringLiteral("[upgrade] no plans address to open"));
    // Closes even when there was no address to open.
    close();
}

// Hides QWidget::close(): the view does not close itself but leaves that to the callback, and
// without one nothing happens.
void UpgradeFeatureView::close()
{
    if (m_onClose)
        m_onClose();
}

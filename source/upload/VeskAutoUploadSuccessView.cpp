/*
 * Builds the card, paints its background and answers its buttons. The constructor creates the
 * widgets through buildContent, which ends in applyColors; the owner then calls
 * configureWithShareURL to fill in the link and fittingHeight to size the card. The address is
 * kept both as m_shareURL, for opening, and as m_shareLink, the encoded text for copying, while
 * the label shows only a shortened form. The view never hides itself: it emits closeRequested and
 * leaves the closing to its owner.
 */
#include "upload/VeskAutoUploadSuccessView.h"

#include "foundation/ui/style/SystemColors.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/Log.h"
#include "platform/desktop/Pasteboard.h"
#include "upload/VeskAutoUploadCardBox.h"
#include "upload/VeskAutoUploadCardButton.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int CopiedMs = 1200;
// Room for the link text inside its box: the card's inner width less the
// icon, the copy button and the gaps around them.
constexpr int LinkTextWidth = VeskAutoUploadSuccessView::PreferredWidth - 48 - 14 - 16 - 10 - 10 - 56 - 8;

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are in pixels rather than points, so the text keeps its proportion to the fixed pixel
    // heights of the boxes and buttons around it.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor secondaryLabelColor()
{
    return withAlpha(SystemColors::textColor(), 0.5);
}

// One of the card's symbols as a template image of that size, in that colour.
QPixmap symbolImage(const QString& asset, int size, const QColor& tint, qreal devicePixelRatio)
{
    // The size is in logical pixels; at a ratio of 2 a symbol of 16 is rendered up to 32 pixels
    // wide and still takes up 16 in the layout.
    QPixmap image = QIcon(QStringLiteral(":/autoupload/images/%1.svg").arg(asset))
                        .pixmap(QSize(size, size), devicePixelRatio);
    // A missing symbol gives a null pixmap, which cannot be painted on; it is returned as it is,
    // and its place stays empty.
    if (image.isNull())
        return image;
    QPainter painter(&image);
    // SourceIn keeps the symbol's own transparency and replaces its colour, so the fill below
    // tints the drawn shape and not the square around it. A tint with alpha 0.5 also halves the
    // symbol's opacity.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), tint);
    return image;
}

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

VeskAutoUploadSuccessView::VeskAutoUploadSuccessView(QWidget* parent) : QWidget(parent)
{
    // The corners outside the rounded shape drawn by paintEvent must stay see-through instead of
    // being filled with the widget's background.
    setAttribute(Qt::WA_TranslucentBackground);
    m_copiedTimer.setSingleShot(true);
    m_copiedTimer.setTimerType(Qt::PreciseTimer);
    m_copiedTimer.setInterval(CopiedMs);
    // Puts the button's title back after copyLinkButtonPressed has changed it to "Copied".
    connect(&m_copiedTimer, &QTimer::timeout, this,
            [this] { m_linkCopyButton->setStyledTitle(tr("Copy"), systemFont(13, QFont::DemiBold)); });
    buildContent();
}

void VeskAutoUploadSuccessView::buildContent()
{
    // The width is fixed because both the wrapping of the subtitle and LinkTextWidth are worked
    // out from it.
    setFixedWidth(PreferredWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);

    m_iconBox = new VeskAutoUploadCardBox(this);
    m_iconBox->setFixedSize(44, 44);
    m_iconBox->setCornerRadius(22);
    m_checkmark = new QLabel(m_iconBox);
    m_checkmark->setFixedSize(17, 17);
    auto* iconLayout = new QHBoxLayout(m_iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(m_checkmark, 0, Qt::AlignCenter);

    m_closeButton = new VeskAutoUploadCardButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(32, 32);
    m_closeButton->setCornerRadius(16);
    m_closeButton->setIconSize(QSize(12, 12));
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close"));
    // The close button shares the handler of "Got it", so both dismiss the card in exactly the
    // same way.
    connect(m_closeButton, &QPushButton::clicked, this, &VeskAutoUploadSuccessView::gotItButtonPressed);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_iconBox, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addSpacing(20);

    m_title = new QLabel(tr("Your link is ready"), this);
    m_title->setFont(systemFont(17, QFont::Bold));
    column->addWidget(m_title);
    column->addSpacing(6);

    m_subtitleLabel = new QLabel(tr("It is already on your clipboard. Paste it anywhere with Ctrl+V."), this);
    m_subtitleLabel->setFont(systemFont(13, QFont::Normal));
    m_subtitleLabel->setWordWrap(true);
    // The card's width less the left and right margins of 24 leaves 332 for the wrapped text.
    m_subtitleLabel->setMaximumWidth(PreferredWidth - 48);
    m_subtitleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_subtitleLabel);
    column->addSpacing(18);

    m_linkBox = new VeskAutoUploadCardBox(this);
    m_linkBox->setFixedHeight(48);
    m_linkBox->setCornerRadius(10);
    m_linkIcon = new QLabel(m_linkBox);
    m_linkIcon->setFixedSize(16, 16);
    m_linkLabel = new QLabel(m_linkBox);
    m_linkLabel->setObjectName(QStringLiteral("linkLabel"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    mono.setWeight(QFont::Medium);
    m_linkLabel->setFont(mono);
    m_linkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored keeps the text's own width out of the layout, so a long link cannot push the copy
    // button out of the box; the label gets whatever the stretch in the row gives it.
    m_linkLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_linkCopyButton = new VeskAutoUploadCardButton(m_linkBox);
    m_linkCopyButton->setObjectName(QStringLiteral("copyButton"));
    m_linkCopyButton->setFixedSize(56, 32);
    m_linkCopyButton->setCornerRadius(8);
    m_linkCopyButton->setStyledTitle(tr("Copy"), systemFont(13, QFont::DemiBold));
    connect(m_linkCopyButton, &QPushButton::clicked, this, &VeskAutoUploadSuccessView::copyLinkButtonPressed);
    auto* linkRow = new QHBoxLayout(m_linkBox);
    // These margins, the two gaps of 10, the icon's 16 and the button's 56 are the terms of
    // LinkTextWidth: 380 - 48 - 14 - 16 - 10 - 10 - 56 - 8 = 218. A change here must be made there
    // too, or the link is shortened for the wrong width.
    linkRow->setContentsMargins(14, 0, 8, 0);
    linkRow->setSpacing(0);
    linkRow->addWidget(m_linkIcon, 0, Qt::AlignVCenter);
    linkRow->addSpacing(10);
    linkRow->addWidget(m_linkLabel, 1, Qt::AlignVCenter);
    linkRow->addSpacing(10);
    linkRow->addWidget(m_linkCopyButton, 0, Qt::AlignVCenter);
    column->addWidget(m_linkBox);
    column->addSpacing(18);

    m_gotItButton = new VeskAutoUploadCardButton(this);
    m_gotItButton->setObjectName(QStringLiteral("gotItButton"));
    m_gotItButton->setFixedHeight(44);
    m_gotItButton->setCornerRadius(10);
    m_gotItButton->setStyledTitle(tr("Got it"), systemFont(14, QFont::DemiBold));
    connect(m_gotItButton, &QPushButton::clicked, this, &VeskAutoUploadSuccessView::gotItButtonPressed);
    column->addWidget(m_gotItButton);
    column->addSpacing(10);

    m_openButton = new VeskAutoUploadCardButton(this);
    m_openButton->setObjectName(QStringLiteral("openInKivraButton"));
    m_openButton->setFixedHeight(40);
    m_openButton->setCornerRadius(10);
    m_openButton->setStyledTitle(tr("Open in Kivra"), systemFont(14, QFont::DemiBold));
    connect(m_openButton, &QPushButton::clicked, this, &VeskAutoUploadSuccessView::openInKivraButtonPressed);
    column->addWidget(m_openButton);

    // Must come last, because it reaches into every box, button and label created above.
    applyColors();
}

void VeskAutoUploadSuccessView::applyColors()
{
    const QColor blue = Zovodazarize::blueColor();
    const QColor white(Qt::white);
    const QColor label = SystemColors::textColor();
    m_iconBox->setFillColor(withAlpha(blue, 0.12), withAlpha(blue, 0.22));
    m_linkBox->setFillColor(QColor(0xf2, 0xf3, 0xf5), withAlpha(white, 0.08));
    m_closeButton->setFillColor(QColor(0xf2, 0xf3, 0xf5), withAlpha(white, 0.08));
    m_linkCopyButton->setFillColor(white, withAlpha(white, 0.14));
    m_linkCopyButton->setBorderColor(withAlpha(QColor(Qt::black), 0.08), withAlpha(white, 0.12));
    m_linkCopyButton->setTitleColor(label);
    m_gotItButton->setFillColor(blue);
    m_gotItButton->setTitleColor(white);
    m_openButton->setFillColor(QColor(0xe9, 0xea, 0xee), withAlpha(white, 0.12));
    m_openButton->setTitleColor(label);

    // The symbols are pixmaps with their colour painted in, so a new appearance needs them drawn
    // again; changing a palette would not recolour them.
    const qreal ratio = devicePixelRatioF();
    m_checkmark->setPixmap(symbolImage(QStringLiteral("Permission Granted"), 17, blue, ratio));
    m_closeButton->setIcon(
        QIcon(symbolImage(QStringLiteral("pellmar_close_template"), 12, secondaryLabelColor(), ratio)));
    m_linkIcon->setPixmap(symbolImage(QStringLiteral("copy_link"), 16, blue, ratio));

    // The palettes go to the labels and not to this view, so setting them does not send this view
    // another PaletteChange and start changeEvent over again.
    QPalette labels = palette();
    labels.setColor(QPalette::WindowText, label);
    m_title->setPalette(labels);
    m_linkLabel->setPalette(labels);
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryLabelColor());
    m_subtitleLabel->setPalette(secondary);
}

void VeskAutoUploadSuccessView::configureWithShareURL(const QUrl& url)
{
    m_shareURL = url;
    // The copy button and the tooltip use this full address, so shortening the label never
    // shortens what is copied.
    m_shareLink = url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
    const QString display = displayStringForURL(url);
    // Cutting in the middle keeps the host at the start and the end of the path visible, the parts
    // that tell links apart.
    m_linkLabel->setText(
        QFontMetrics(m_linkLabel->font()).elidedText(display, Qt::ElideMiddle, LinkTextWidth));
    // Keeps the text as it was before shortening, since the label's own text may have lost its
    // middle.
    m_linkLabel->setProperty("displayText", display);
    m_linkLabel->setToolTip(m_shareLink);
}

QString VeskAutoUploadSuccessView::displayStringForURL(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    // An address without a host has nothing to shorten to, so it is shown whole.
    if (host.isEmpty())
        return url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
    QString text = host;
    // port() is -1 when the address names none. Host "h" with port 8080, path "/a" and query "b=1"
    // becomes "h:8080/a?b=1".
    if (url.port() >= 0)
        text += u':' + QString::number(url.port());
    const QString path = url.path(QUrl::FullyEncoded);
    // A bare "/" adds nothing for the reader, so such a link shows as its host alone.
    if (!path.isEmpty() && path != QLatin1String("/"))
        text += path;
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        text += u'?' + query;
    return text;
}

int VeskAutoUploadSuccessView::fittingHeight() const
{
    // The wrapped subtitle makes the height depend on the width, so the layout is asked for its
    // height at the fixed width, margins included. With no wrapping item in it, the layout would
    // answer -1.
    return layout()->totalHeightForWidth(PreferredWidth);
}

void VeskAutoUploadSuccessView::copyLinkButtonPressed()
{
    // With no link the clipboard is left alone and the title does not change to "Copied".
    if (m_shareLink.isEmpty())
        return;
    if (Pasteboard* pasteboard = Pasteboard::general())
        pasteboard->writeText(m_shareLink);
    // The title returns 1200 ms after the first press: with presses at 0 and 800 ms it changes
    // back at 1200, not at 2000.
    m_linkCopyButton->setStyledTitle(tr("Copied"), systemFont(13, QFont::DemiBold));
    // A second press keeps the first press's moment.
    if (!m_copiedTimer.isActive())
        m_copiedTimer.start();
}

void VeskAutoUploadSuccessView::gotItButtonPressed()
{
    emit closeRequested();
}

// An empty address is passed over silently, and one with another scheme is refused with only its
// scheme written to the log. The card asks to be closed in all of these cases.
void VeskAutoUploadSuccessView::openInKivraButtonPressed()
{
    // The address comes from the service: only web links go to the desktop.
    if (isWebLink(m_shareURL))
        QDesktopServices::openUrl(m_shareURL);
    else if (!m_shareURL.isEmpty())
        Log::warning(QStringLiteral("[auto-upload] not opening a link that is not a web address: %1")
                         .arg(m_shareURL.scheme()));
    emit closeRequested();
}

void VeskAutoUploadSuccessView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The radius of 16 matches the window mask that the prompt controller sets when no compositing
    // manager runs; the two must change together, or the mask cuts into the corners or leaves them
    // bare.
    card.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(card, Zovodazarize::isDarkMode() ? QColor(0x1e, 0x1e, 0x20) : QColor(Qt::white));
}

void VeskAutoUploadSuccessView::changeEvent(QEvent* event)
{
    // A palette change can arrive before buildContent has made the widgets, when there is nothing
    // to colour yet. The update() is for the background, whose colour paintEvent picks anew on
    // each paint.
    if (event->type() == QEvent::PaletteChange && m_iconBox) {
        // The symbols and label colours follow the appearance.
        applyColors();
        update();
    }
    QWidget::changeEvent(event);
}

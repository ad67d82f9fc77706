/*
 * Builds the page shown once a link is made and runs its copy confirmation. The constructor lays
 * out the header, the card and the link row, and wires the buttons to the caller's callbacks or to
 * the application's services. copyLink turns the copied state on and starts a single-shot timer
 * whose timeout turns it off. The link label holds only a shortened text, recomputed from m_link
 * on every resize, so m_link remains the one source of the full link.
 */
#include "mainwindow/request/RequestVideoSuccessView.h"

#include "foundation/ui/images/VectorPictures.h"
#include "foundation/ui/style/KivraColors.h"
#include "mainwindow/request/CopyLinkButton.h"
#include "mainwindow/request/RequestVideoWrapper.h"
#include "notifications/VeskNotification.h"
#include "platform/desktop/Pasteboard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QPushButton* plainButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

} // namespace

RequestVideoSuccessView::RequestVideoSuccessView(const QString& link, std::function<void()> onDone,
                                                 std::function<void()> onShowPreviousRequest,
                                                 const QString& requestType, double copiedFeedbackDuration,
                                                 QWidget* parent)
    : QWidget(parent), m_link(link), m_onDone(std::move(onDone)),
      m_onShowPreviousRequest(std::move(onShowPreviousRequest)), m_requestType(requestType)
{
    setObjectName(QStringLiteral("requestVideoSuccessView"));
    m_resetCopiedWorkItem.setSingleShot(true);
    // The duration comes in seconds and the timer wants whole milliseconds: 1.2 gives 1200.
    // Rounding keeps a product that lands just under a whole number from losing a millisecond.
    m_resetCopiedWorkItem.setInterval(int(std::lround(copiedFeedbackDuration * 1000)));
    // The timer is a member and dies with the view, so a pending reset cannot fire into a
    // destroyed page.
    connect(&m_resetCopiedWorkItem, &QTimer::timeout, this, [this] { setLinkCopied(false); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: back arrow and title.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* back = new QPushButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setIcon(QIcon(QStringLiteral(":/request/arrow.left.svg")));
    connect(back, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a view built without this callback ignores the
        // click instead.
        if (m_onDone)
            m_onDone();
    });
    header->addWidget(back);
    auto* heading = new QLabel(QStringLiteral("Request created"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    header->addWidget(heading);
    header->addStretch(1);
    column->addLayout(header);

    // The card.
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("successCard"));
    card->setFixedSize(400, 400);
    // The selector names the card because QLabel is a QFrame too: a plain QFrame rule would also
    // put the border and background on the labels inside.
    card->setStyleSheet(QStringLiteral("QFrame#successCard { background: %1; border-radius: 10px;"
                                       " border: 1px solid rgba(128, 128, 128, 51); }")
                            .arg(KivraColors::stackBackColor().name()));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->setSpacing(20);
    cardLayout->addStretch(1);
    auto* image = new QLabel(card);
    image->setPixmap(VectorPictures::pixmap(QStringLiteral(":/request/request_link.svg"), 20));
    image->setFixedSize(20, 20);
    cardLayout->addWidget(image, 0, Qt::AlignHCenter);
    // Has the same stretch factor as the one before the image, so the two share the card's spare
    // height equally.
    cardLayout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Request Link Created!"), card);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // Scales the default size, so 10 points become 14. This relies on a font sized in points,
    // since pointSizeF gives -1 for one sized in pixels.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    cardLayout->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle =
        new QLabel(QStringLiteral("Share this link with anyone to request content from them."), card);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(subtitle);

    // The link row.
    auto* linkRow = new QFrame(card);
    linkRow->setObjectName(QStringLiteral("linkRow"));
    linkRow->setFixedHeight(40);
    linkRow->setStyleSheet(
        QStringLiteral("QFrame#linkRow { background: palette(base); border-radius: 8px; border: none; }"));
    auto* row = new QHBoxLayout(linkRow);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(10);
    m_linkLabel = new QLabel(linkRow);
    m_linkLabel->setObjectName(QStringLiteral("linkLabel"));
    // Keeps the label from guessing the format and reading characters of the link as markup.
    m_linkLabel->setTextFormat(Qt::PlainText);
    // Ignored lets the layout make the label narrower than its text. Otherwise the label's own
    // text would set the row's minimum width and hold the label open.
    m_linkLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette secondary = m_linkLabel->palette();
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    m_linkLabel->setPalette(secondary);
    // The label gets its real width from the layout, after this constructor, and again whenever
    // the row changes; the filter catches each Resize to shorten the link anew.
    m_linkLabel->installEventFilter(this);
    row->addWidget(m_linkLabel, 1);
    m_copyButton = new CopyLinkButton(linkRow);
    connect(m_copyButton, &CopyLinkButton::clicked, this, [this] { copyLink(); });
    row->addWidget(m_copyButton);
    cardLayout->addWidget(linkRow);

    auto* done = new QPushButton(QStringLiteral("Done"), card);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setMinimumHeight(36);
    done->setStyleSheet(QStringLiteral("QPushButton#doneButton { background: #7c3aed; color: white;"
                                       " font-weight: 600; border: none; border-radius: 10px; }"));
    // Runs the same callback as the back arrow, so both ways out of the page have the same effect.
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    cardLayout->addWidget(done);

    auto* another =
        plainButton(QStringLiteral("Create another"), QStringLiteral("createAnotherButton"), card);
    // A fresh form comes from the application; this one is not closed here.
    connect(another, &QPushButton::clicked, this, [] {
        // Looked up at the moment of the click, so a handler installed after this view was built
        // is still found; an empty one is skipped.
        if (const auto& open = RequestVideoWrapper::services().copyRequestVideoURL)
            open();
    });
    cardLayout->addWidget(another, 0, Qt::AlignHCenter);
    auto* previous = plainButton(QStringLiteral("See previous requests"),
                                 QStringLiteral("seePreviousRequestsButton"), card);
    connect(previous, &QPushButton::clicked, this, [this] {
        if (m_onShowPreviousRequest)
            m_onShowPreviousRequest();
    });
    cardLayout->addWidget(previous, 0, Qt::AlignHCenter);

    auto* cardBox = new QHBoxLayout;
    cardBox->setContentsMargins(10, 0, 10, 2);
    cardBox->addWidget(card, 0, Qt::AlignHCenter);
    column->addLayout(cardBox);
    column->addStretch(1);
    // A first pass with the width the label has before layout; the Resize event of the real layout
    // corrects the text later.
    elideLink();
}

// Each call starts the confirmation over. With a duration of 1.2 seconds, a second copy 1.0 second
// after the first moves the reset from 1.2 to 2.2 seconds.
void RequestVideoSuccessView::copyLink()
{
    VeskNotification::notifyWithTitle(QStringLiteral("Request ") + m_requestType,
                                      QStringLiteral("Link has been copied"), m_link);
    // Writes m_link and not the label's text, which may have its middle cut out.
    Pasteboard::general()->writeText(m_link);
    setLinkCopied(true);
    // The latest copy counts: a pending reset is replaced.
    m_resetCopiedWorkItem.start();
}

// Changes the view's flag and the button's together: isLinkCopied answers from the first, while
// the user sees the second.
void RequestVideoSuccessView::setLinkCopied(bool copied)
{
    m_isLinkCopied = copied;
    m_copyButton->setCopied(copied);
}

bool RequestVideoSuccessView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_linkLabel && event->type() == QEvent::Resize)
        elideLink();
    // The resize is only observed. The base returns false, so the label still handles the event
    // itself.
    return QWidget::eventFilter(watched, event);
}

void RequestVideoSuccessView::elideLink()
{
    // One line, the middle given up first.
    const int width = qMax(0, m_linkLabel->width());
    // Shortening starts from m_link each time, not from the text on display, so a label that grows
    // wider gets back the characters it lost. The tooltip carries the full link.
    m_linkLabel->setText(m_linkLabel->fontMetrics().elidedText(m_link, Qt::ElideMiddle, width));
    m_linkLabel->setToolTip(m_link);
}

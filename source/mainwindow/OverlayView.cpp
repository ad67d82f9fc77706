/*
 * Builds, lays out and paints the notice panel. A fill stores its values on the main thread and
 * then does everything in one pass: texts, icon or spinner, the panel's size, its place in the
 * parent, the children's frames and the drag handle. The size comes from the labels' size hints,
 * so the texts must be set before anything is measured. Between fills an event filter on the
 * parent keeps the panel in place when the parent is resized, and follows the panel to a new
 * parent.
 */
#include "mainwindow/OverlayView.h"

#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "mainwindow/OverlaySpinner.h"
#include "platform/Dispatch.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include <cmath>

namespace {

QLabel* makeTextLabel(QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(false);
    label->setContentsMargins(0, 0, 0, 0);
    label->setMargin(0);
    label->setFocusPolicy(Qt::NoFocus);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

OverlayView::OverlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel never takes the keyboard focus.
    setFocusPolicy(Qt::NoFocus);

    m_messageTextField = makeTextLabel(this, MessagePixelSize);
    // Markup in a message is shown as typed. The second line is rich text instead, so its content
    // has to be escaped by the fill.
    m_messageTextField->setTextFormat(Qt::PlainText);
    m_messageTextField->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    m_subMessageTextView = makeTextLabel(this, SubMessagePixelSize);
    m_subMessageTextView->setTextFormat(Qt::RichText);
    m_subMessageTextView->setOpenExternalLinks(true);
    m_subMessageTextView->setStyleSheet(QStringLiteral("background: transparent;"));

    m_iconImageView = new QLabel(this);
    m_iconImageView->setGeometry(0, 0, IconSide, IconSide);
    m_iconImageView->setAlignment(Qt::AlignCenter);

    m_throbber = new OverlaySpinner(this);
    m_throbber->setGeometry(0, 0, IconSide, IconSide);
    m_throbber->setColor(Qt::white);
    // The event() override is not reached while the QWidget constructor runs, so a parent given
    // here has to be watched explicitly.
    if (parent)
        parent->installEventFilter(this);
}

OverlayView::~OverlayView()
{
    // The handle is a child and is destroyed later, by the QWidget destructor; cutting the
    // delegate first keeps it from calling an object that may be gone.
    if (m_draggingView)
        m_draggingView->setDelegate(nullptr);
}

QString OverlayView::imageNameForIconType(int iconType)
{
    switch (iconType) {
    case IconDone:
        return QStringLiteral("overlay-done");
    case IconDrag:
        return QStringLiteral("overlay-drag");
    case IconFailed:
        return QStringLiteral("overlay-failed");
    case IconNetwork:
        return QStringLiteral("overlay-network");
    default:
        return {};
    }
}

AnnotateContentDraggingView* OverlayView::draggingView() const
{
    return m_draggingView.data();
}

void OverlayView::setLayerCornerRadius(qreal radius)
{
    // Repaints with the new clip at once, but the black background comes only with the next fill.
    m_layerCornerRadius = radius;
    update();
}

void OverlayView::setDraggingDelegate(AnnotateContentDraggingViewDelegate* delegate)
{
    // Kept for handles made by later fills and passed on to the present one. The pointer is not
    // owned, so the delegate must outlive its use here or be replaced with null.
    m_draggingDelegate = delegate;
    if (m_draggingView)
        m_draggingView->setDelegate(delegate);
}

void OverlayView::setMessage(const QString& message, int iconType, const QString& subMessage,
                             const QUrl& subMessageLink, bool isDraggable)
{
    // The work may run later than this call, when the panel may already be destroyed.
    QPointer<OverlayView> self(this);
    Dispatch::onMainThread([self, message, iconType, subMessage, subMessageLink, isDraggable] {
        if (!self)
            return;
        self->m_message = message;
        self->m_iconType = iconType;
        self->m_subMessage = subMessage;
        self->m_subMessageLink = subMessageLink;
        self->m_isDraggable = isDraggable;
        self->applyMessage();
    });
}

void OverlayView::applyMessage()
{
    if (m_layerCornerRadius > 0)
        m_blackBackground = true;

    m_messageTextField->setText(m_message);
    const QSize messageSize = m_messageTextField->sizeHint();

    QSize subSize(0, 0);
    // Null, not empty, means no second line: an empty but non-null string still shows the label
    // and adds its height and gap.
    const bool hasSubMessage = !m_subMessage.isNull();
    if (hasSubMessage) {
        const QString padded = QStringLiteral(" %1 ").arg(m_subMessage).toHtmlEscaped();
        const bool hasLink = !m_subMessageLink.isEmpty();
        if (hasLink) {
            // The three values go in through a single arg call, so a percent sequence in the
            // encoded link, such as %20, is not taken for a place marker.
            m_subMessageTextView->setText(
                QStringLiteral("<a style=\"color: %1; text-decoration: none;\" href=\"%2\">%3</a>")
                    .arg(LinkColor.name(), m_subMessageLink.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                         padded));
            m_subMessageTextView->setCursor(Qt::PointingHandCursor);
        } else {
            m_subMessageTextView->setText(
                QStringLiteral("<span style=\"color: white;\">%1</span>").arg(padded));
            m_subMessageTextView->unsetCursor();
        }
        // Selectable, so that a link can be clicked.
        m_subMessageTextView->setTextInteractionFlags(hasLink ? Qt::TextBrowserInteraction
                                                              : Qt::TextSelectableByMouse);
        subSize = m_subMessageTextView->sizeHint();
    } else {
        m_subMessageTextView->clear();
        m_subMessageTextView->setTextInteractionFlags(Qt::NoTextInteraction);
        m_subMessageTextView->unsetCursor();
    }
    m_subMessageTextView->setVisible(hasSubMessage);

    if (m_iconType == IconSpinner) {
        m_iconImageView->hide();
        m_throbber->startAnimation();
    } else {
        m_throbber->stopAnimation();
        const QString imageName = imageNameForIconType(m_iconType);
        // An unknown type drops the picture of an earlier fill and leaves the icon's square blank;
        // the layout reserves its space either way.
        if (imageName.isEmpty())
            m_iconImageView->clear();
        else
            m_iconImageView->setPixmap(
                QPixmap(QStringLiteral(":/mainwindow/%1.svg").arg(imageName))
                    .scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_iconImageView->show();
    }

    // Stacked from the bottom, as distances from the panel's bottom edge.
    int y = BottomMargin;
    const int subBottom = y;
    if (hasSubMessage)
        y = BottomMargin + subSize.height() + SubMessageGap;
    const int messageBottom = y;
    y += messageSize.height() + MessageGap;
    const int iconBottom = y;
    const int height = y + IconSide + TopMargin;

    int widest = std::max(IconSide, messageSize.width());
    if (hasSubMessage)
        widest = std::max(widest, subSize.width());
    // The two cases meet without a jump: content 65 wide gives the minimum of 110, and 66 gives 66
    // + 44 = 110.
    const int width = widest < NarrowContent ? MinimumWidth : widest + SideMargins;
    const auto centredX = [width](int elementWidth) {
        return int(std::floor(width / 2.0 - elementWidth / 2.0));
    };
    const auto topOf = [height](int bottom, int elementHeight) { return height - bottom - elementHeight; };

    // The size must be set first, because the placing reads the panel's own width and height.
    resize(width, height);
    placeInParent();

    m_messageTextField->setGeometry(centredX(messageSize.width()), topOf(messageBottom, messageSize.height()),
                                    messageSize.width(), messageSize.height());
    m_subMessageTextView->setGeometry(centredX(subSize.width()), topOf(subBottom, subSize.height()),
                                      subSize.width(), subSize.height());
    const QRect iconFrame(centredX(IconSide), topOf(iconBottom, IconSide), IconSide, IconSide);
    m_iconImageView->setGeometry(iconFrame);
    m_throbber->setGeometry(iconFrame);

    if (m_isDraggable) {
        // A new handle over the whole panel; one made by an earlier fill goes.
        if (m_draggingView) {
            // The old handle lives on until the event loop deletes it, so it loses its delegate
            // now. The deferred delete also lets a fill run from inside one of the handle's own
            // calls.
            m_draggingView->setDelegate(nullptr);
            m_draggingView->deleteLater();
        }
        m_draggingView = new AnnotateContentDraggingView(m_draggingDelegate, this);
        m_draggingView->setGeometry(0, 0, width, height);
        m_draggingView->show();
        // Must lie above the labels and the icon, or they would take the presses meant for the
        // drag.
        m_draggingView->raise();
    }
    update();
}

void OverlayView::placeInParent()
{
    const QWidget* container = parentWidget();
    if (!container)
        return;
    // Just above the middle: the panel's bottom edge sits at 0.51 of the
    // parent's height less half the panel, counted from the parent's bottom.
    const int x = int(std::floor(container->width() / 2.0 - width() / 2.0));
    // For a parent 600 high and a panel 100 high the distance is 306 - 50 = 256, so the top is at
    // 600 - 256 - 100 = 244, six above the exact middle.
    const int bottomDistance = int(std::floor(0.51 * container->height() - height() / 2.0));
    move(x, container->height() - bottomDistance - height());
}

bool OverlayView::event(QEvent* event)
{
    // At this event parentWidget() is still the old parent, the last chance to take the filter off
    // it; at ParentChange it is already the new one.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        placeInParent();
    }
    return QWidget::event(event);
}

bool OverlayView::eventFilter(QObject* watched, QEvent* event)
{
    // Flexible margins on all sides: the panel keeps its place relative to its parent.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeInParent();
    return QWidget::eventFilter(watched, event);
}

void OverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_layerCornerRadius > 0) {
        // The rounded clip of the owner; a filled panel has a black background.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_layerCornerRadius, m_layerCornerRadius);
        painter.setClipPath(clip);
        if (m_blackBackground)
            painter.fillPath(clip, Qt::black);
    }
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), DrawnCornerRadius, DrawnCornerRadius);
    // Over the black background the three-quarter black gives a solid panel; without a corner
    // radius the content below shows through.
    painter.fillPath(panel, QColor(0, 0, 0, int(0.75 * 255)));
}

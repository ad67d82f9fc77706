/*
 * Implements one clickable segment whose content is an image, a label or a supplied widget. Each
 * constructor fixes the kind and then runs the shared set-up, which sizes the segment and
 * subscribes it to colour changes. Selecting and deselecting swap the shown image between the
 * tinted and the backing one and request a repaint; a press only calls the handler, which decides
 * what becomes selected. Painting is done here for image segments alone, since the other kinds
 * show child widgets.
 */
#include "foundation/ui/cells/VSKSegmentedControlCell.h"

#include "foundation/ui/images/ImageOperations.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kSegmentSide = 32;
constexpr int kWideCustomSegmentWidth = 80;
constexpr int kMinimumTitleWidth = 30;
constexpr qreal kImageCornerRadius = 5;

// In dark mode the white is only a quarter opaque, so what lies behind the segment shows through.
QColor unselectedBackground()
{
    QColor white(Qt::white);
    if (Zovodazarize::isDarkMode())
        white.setAlphaF(0.25);
    return white;
}

QColor imageBorderColor()
{
    return QColor::fromRgbF(0.76f, 0.76f, 0.76f, 0.35f);
}

} // namespace

VSKSegmentedControlCell::VSKSegmentedControlCell(const QImage& image, bool useOriginal, QWidget* parent)
    : QWidget(parent), m_kind(Kind::Image), m_useOriginalImage(useOriginal), m_backingImage(image),
      m_shownImage(image)
{
    setUp();
}

VSKSegmentedControlCell::VSKSegmentedControlCell(const QString& title, QWidget* parent)
    : QWidget(parent), m_kind(Kind::Title)
{
    // The label must exist before setUp() runs, because the title branch there configures it
    // without a null check.
    m_titleLabel = new QLabel(title, this);
    setUp();
}

VSKSegmentedControlCell::VSKSegmentedControlCell(QWidget* customView, QWidget* parent)
    : QWidget(parent), m_kind(Kind::Custom), m_customView(customView)
{
    setUp();
}

VSKSegmentedControlCell::~VSKSegmentedControlCell()
{
    // The registered callback captures this object, so it has to be removed before the object goes
    // away.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VSKSegmentedControlCell::setUp()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (m_kind) {
    case Kind::Image:
        setFixedSize(kSegmentSide, kSegmentSide);
        break;
    case Kind::Custom:
        if (m_customView) {
            m_customView->setParent(nullptr);
            m_customView->setParent(this);
            layout->addWidget(m_customView);
            // Changing a widget's parent hides it, so it must be shown again explicitly.
            m_customView->show();
        }
        setFixedHeight(kSegmentSide);
        // The custom view's dynamic "tag" property selects the width: 1 gives 80, while another
        // value, an unset property or a null view gives 32.
        setFixedWidth(m_customView && m_customView->property("tag").toInt() == 1 ? kWideCustomSegmentWidth
                                                                                 : kSegmentSide);
        break;
    case Kind::Title:
        m_titleLabel->setAlignment(Qt::AlignCenter);
        m_titleLabel->setFrameShape(QFrame::NoFrame);
        m_titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        m_titleLabel->setAttribute(Qt::WA_TranslucentBackground);
        // Presses pass through the label to the segment, whose mousePressEvent() runs the click
        // handler.
        m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_titleLabel->setMinimumWidth(kMinimumTitleWidth);
        layout->addWidget(m_titleLabel);
        setMinimumWidth(kMinimumTitleWidth);
        break;
    }
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("VeskDefaultColorChanged"), [this](const Notification&) { defaultColorChanged(); },
        this);
}

void VSKSegmentedControlCell::setClickHandler(std::function<void(VSKSegmentedControlCell*)> handler)
{
    m_clickHandler = std::move(handler);
}

void VSKSegmentedControlCell::select()
{
    if (!isEnabled())
        return;
    m_isSelected = true;
    // The tinted copy is made at this moment. A later setBackingImage() does not touch the shown
    // image, so it appears only after the next select(), deSelect() or colour-change refresh.
    m_shownImage = tintedImage();
    update();
}

void VSKSegmentedControlCell::deSelect()
{
    m_isSelected = false;
    m_shownImage = m_backingImage;
    update();
}

QColor VSKSegmentedControlCell::shownBackgroundColor() const
{
    return m_isSelected ? Zovodazarize::controlSelectedBackgroundColor() : unselectedBackground();
}

// Decides by position in the control whether an image segment is tinted white when selected.
// Indices up to 6 and 9 to 11 qualify, so 6 and 10 do while 7, 8 and 12 do not. The index starts
// at 0, so it must be set before select() for the right tint.
bool VSKSegmentedControlCell::shouldColorize() const
{
    if (m_kind != Kind::Image || m_backingImage.isNull())
        return false;
    return m_index < 7 || (m_index >= 9 && m_index <= 11);
}

QImage VSKSegmentedControlCell::tintedImage() const
{
    // Segments built to keep their original image skip tinting, so selecting them changes only the
    // background.
    if (m_useOriginalImage)
        return m_backingImage;
    const QColor colour = shouldColorize() ? QColor(Qt::white) : Zovodazarize::controlHighlightColor();
    return ImageOperations::tintImageWithColor(m_backingImage, colour);
}

void VSKSegmentedControlCell::defaultColorChanged()
{
    if (m_isSelected && shouldColorize()) {
        m_shownImage = tintedImage();
        update();
    }
}

// Without a handler, or for another mouse button, the event goes to QWidget, which ignores it so
// that the parent can receive it.
void VSKSegmentedControlCell::mousePressEvent(QMouseEvent* event)
{
    // The segment acts on the press; the release is not waited for.
    if (m_clickHandler && event->button() == Qt::LeftButton) {
        m_clickHandler(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VSKSegmentedControlCell::paintEvent(QPaintEvent*)
{
    if (m_kind != Kind::Image)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset centres the 1-wide outline on pixel centres: in a 32-wide segment it
    // runs from 0.5 to 31.5 and is not clipped at the edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, kImageCornerRadius, kImageCornerRadius);
    painter.fillPath(path, shownBackgroundColor());
    painter.setPen(QPen(imageBorderColor(), 1));
    painter.drawPath(path);
    if (!m_shownImage.isNull()) {
        // The logical size keeps high-density images at their intended size: 40 pixels at ratio 2
        // occupy 20 points and start at (32 - 20) / 2 = 6.
        const QSizeF size = m_shownImage.deviceIndependentSize();
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, m_shownImage);
    }
}

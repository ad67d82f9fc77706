/*
 * Builds one action button of a drop row, with a title below it that gives way to a fading tooltip
 * label while the pointer is over the view. The factories create and fill the view, and a press
 * goes from the button through buttonClicked to the stored block if the view is enabled. The
 * spinner and the tooltip label are made on first use and inserted into the column beside the
 * widget they belong to, so code that touches them must allow for their absence. Size changes,
 * animated or not, end in setButtonSize.
 */
#include "dropsui/list/VeskDropCellActionView.h"

#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/images/VectorPictures.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int ViewWidth = 40;
constexpr int ViewHeight = 44;
constexpr int RevealMs = 150;

// Drawn once per name: rows make their buttons anew for every drop they show.
QImage imageNamed(const QString& name)
{
    // An action without a picture gets a null image instead of a lookup of a resource with no
    // name.
    if (name.isEmpty())
        return {};
    return VectorPictures::pixmap(QStringLiteral(":/drops/list/images/%1.svg").arg(name),
                                  VeskDropCellActionView::ButtonSize)
        .toImage();
}

void applyTooltipAttributes(QLabel* label)
{
    // Font and colour are each optional; what the style leaves out stays as the label has it.
    const TextAttributes attributes = Zovodazarize::tooltipLabelAttributes();
    if (attributes.font)
        label->setFont(*attributes.font);
    if (attributes.foregroundColor) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *attributes.foregroundColor);
        label->setPalette(palette);
    }
}

} // namespace

VeskDropCellActionView* VeskDropCellActionView::actionViewButtonImage(const QString& imageName,
                                                                      const QString& hoverImage,
                                                                      const QString& tooltip,
                                                                      const QString& title,
                                                                      ActionBlock action, bool readOnly)
{
    // The view is made without a parent, so the caller has to place it in one or delete it.
    auto* view = new VeskDropCellActionView;
    // Kept apart from the button's own tooltip, which enableView blanks while disabled and
    // restores from here.
    view->m_originalTooltip = tooltip;
    view->setupImageButton(imageName, hoverImage);
    view->setupTooltip(tooltip);
    // Comes after setupTooltip, because the accessible name is built from the button's tooltip:
    // "Share" gives "Share button".
    view->setupTitle(title);
    if (readOnly) {
        // A read-only button keeps its tooltip, unlike one switched off later through enableView.
        view->m_actionButton->setEnabled(false);
    } else {
        view->m_actionButton->setEnabled(true);
        if (!hoverImage.isEmpty())
            view->m_actionButton->setAlternateImage(imageNamed(hoverImage));
    }
    view->m_enabled = !readOnly;
    view->m_actionBlock = std::move(action);
    return view;
}

VeskDropCellActionView* VeskDropCellActionView::actionViewButtonImage(const QString& imageName,
                                                                      const QString& tooltip,
                                                                      ActionBlock action)
{
    return actionViewButtonImage(imageName, QString(), tooltip, QString(), std::move(action), false);
}

VeskDropCellActionView* VeskDropCellActionView::actionViewButtonImage(const QString& imageName,
                                                                      const QString& tooltip,
                                                                      ActionBlock action, bool readOnly)
{
    return actionViewButtonImage(imageName, QString(), tooltip, QString(), std::move(action), readOnly);
}

VeskDropCellActionView::VeskDropCellActionView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(ViewWidth, ViewHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);

    m_actionButton = new VeskHoverButton(this);
    m_actionButton->setFlat(true);
    m_actionButton->setFocusPolicy(Qt::NoFocus);
    m_actionButton->setFixedSize(ButtonSize, ButtonSize);
    // The button reports its press through the action block; the view checks
    // that it is enabled before running its own block.
    m_actionButton->setActionBlock([this](VeskHoverButton* sender) { buttonClicked(sender); });
    layout->addWidget(m_actionButton, 0, Qt::AlignHCenter);

    // Rows make their buttons anew for every drop they show: the spinner and
    // the tooltip label come when first needed.
    m_actionTitle = new QLabel(this);
    m_actionTitle->setAlignment(Qt::AlignHCenter);
    applyTooltipAttributes(m_actionTitle);
    layout->addWidget(m_actionTitle, 0, Qt::AlignHCenter);
    // The stretch takes the spare height, so the button and its labels stay at the top.
    layout->addStretch(1);
}

QWidget* VeskDropCellActionView::loadingIndicator()
{
    if (!m_loadingIndicator) {
        auto* spinner = new QProgressBar(this);
        // An empty range makes the bar a busy indicator that shows no amount of progress.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(ButtonSize, 4);
        spinner->hide();
        m_loadingIndicator = spinner;
        // Relies on the constructor having installed a QVBoxLayout. The position is looked up from
        // the button, so the spinner lands right below it whether or not the tooltip label exists
        // yet.
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(m_actionButton) + 1, spinner, 0, Qt::AlignHCenter);
    }
    return m_loadingIndicator;
}

QLabel* VeskDropCellActionView::actionTooltip()
{
    if (!m_actionTooltip) {
        // Starts with the text setupTooltip stored, which was usually set before this label
        // existed.
        m_actionTooltip = new QLabel(m_tooltipText, this);
        m_actionTooltip->setAlignment(Qt::AlignHCenter);
        m_actionTooltip->hide();
        applyTooltipAttributes(m_actionTooltip);
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(m_actionTitle) + 1, m_actionTooltip, 0, Qt::AlignHCenter);
    }
    return m_actionTooltip;
}

VeskDropCellActionView::~VeskDropCellActionView() = default;

void VeskDropCellActionView::setupImageButton(const QString& imageName, const QString& hoverImage)
{
    m_imageName = imageName;
    m_hoverImage = hoverImage;
    if (!hoverImage.isEmpty())
        m_actionButton->setAlternateImage(imageNamed(hoverImage));
    setDefaultButtonImage();
}

void VeskDropCellActionView::setDefaultButtonImage()
{
    m_actionButton->setImage(imageNamed(m_imageName));
    m_actionButton->setupView();
}

void VeskDropCellActionView::setupTooltip(const QString& tooltip)
{
    m_actionButton->setToolTip(tooltip);
    m_tooltipText = tooltip;
    if (m_actionTooltip)
        m_actionTooltip->setText(tooltip);
}

void VeskDropCellActionView::setupTitle(const QString& title)
{
    // Any title that is not empty shows as the word "Custom", and the title itself is read from
    // the label's tooltip.
    if (!title.isEmpty()) {
        m_actionTitle->setToolTip(title);
        m_actionTitle->setText(QStringLiteral("Custom"));
    } else {
        m_actionTitle->setToolTip(QString());
        m_actionTitle->setText(QString());
    }
    m_actionButton->setAccessibleName(QStringLiteral("%1 button").arg(m_actionButton->toolTip()));
}

void VeskDropCellActionView::enableView(bool enabled)
{
    m_actionButton->setToolTip(enabled ? m_originalTooltip : QString());
    // buttonClicked and the hover handlers go by this flag, not by the button's own state, so the
    // two are changed together.
    m_enabled = enabled;
    m_actionTitle->setEnabled(enabled);
    m_actionButton->setEnabled(enabled);
    if (enabled && !m_hoverImage.isEmpty())
        m_actionButton->setAlternateImage(imageNamed(m_hoverImage));
}

void VeskDropCellActionView::magnifyButtonSizeAnimated()
{
    if (m_sizeAnimation)
        m_sizeAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    // Growth starts from the present size, not from 0, so a reveal that interrupts another goes on
    // without a jump. After reduceButtonSize it starts at 0 and is about half grown after 75 ms.
    animation->setStartValue(m_buttonSize);
    animation->setEndValue(int(ButtonSize));
    animation->setDuration(RevealMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setButtonSize(value.toInt()); });
    m_sizeAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VeskDropCellActionView::reduceButtonSize()
{
    // A running animation would overwrite the 0 with its next step, so it is stopped first.
    if (m_sizeAnimation)
        m_sizeAnimation->stop();
    setButtonSize(0);
}

int VeskDropCellActionView::buttonSize() const
{
    return m_buttonSize;
}

void VeskDropCellActionView::setLoadingIndicatorHidden(bool hidden)
{
    // Queued, so the change happens when the event loop next runs, in the view's own thread;
    // isLoadingIndicatorShown still gives the old answer right after this call. With the view as
    // context, the call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, hidden] {
            // Hiding a spinner that was never made does not make one. The button shows exactly
            // when the spinner is hidden, as the two take turns.
            if (!hidden || m_loadingIndicator)
                loadingIndicator()->setVisible(!hidden);
            m_actionButton->setVisible(hidden);
        },
        Qt::QueuedConnection);
}

bool VeskDropCellActionView::isLoadingIndicatorShown() const
{
    // Asks for the spinner's own hidden state, so the answer is right even while the row around it
    // is not on screen.
    return m_loadingIndicator && !m_loadingIndicator->isHidden();
}

void VeskDropCellActionView::buttonClicked(QObject* sender)
{
    // Checked here as well as on the button, so a view without a block or a disabled one ignores
    // the press.
    if (m_actionBlock && m_enabled)
        m_actionBlock(sender);
}

void VeskDropCellActionView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!m_enabled)
        return;
    // The title goes before the tip shows, so the two never take up room in the column together.
    m_actionTitle->hide();
    QLabel* tip = actionTooltip();
    tip->show();
    // Made transparent at once, so the tip is not painted at full strength before the first step
    // of the fade.
    WidgetAlpha::setAlpha(tip, 0);
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(RevealMs);
    // The tip is the connection's context, so the steps stop reaching it once it is destroyed.
    connect(fade, &QVariantAnimation::valueChanged, tip, [tip](const QVariant& value) {
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(tip, value.toReal());
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    setCursor(Qt::PointingHandCursor);
}

void VeskDropCellActionView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_enabled)
        return;
    setCursor(Qt::ArrowCursor);
    m_actionTitle->show();
    if (m_actionTooltip)
        m_actionTooltip->hide();
}

void VeskDropCellActionView::setButtonSize(int size)
{
    // Remembered for magnifyButtonSizeAnimated, which starts from it. At 0 the button takes up no
    // area and cannot be clicked.
    m_buttonSize = size;
    m_actionButton->setFixedSize(size, size);
}

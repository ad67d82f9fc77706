/*
 * Builds, places and animates the red banner. The constructor creates the label and, when a title
 * is given, the button; setError() then stores the message and lays both out, and resizeEvent()
 * repeats that layout for a new size. presentInView() and dismiss() move the banner through
 * slide(), which animates position and opacity together and keeps the running group in
 * m_animation. Dismissal is final: m_dismissing is not reset, and the banner deletes itself, so
 * pointers to it must not outlive that.
 */
#include "foundation/ui/controls/VeskErrorView.h"

#include "foundation/ui/controls/VeskErrorViewButton.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/ResponderChain.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QThread>

#include <cmath>

VeskErrorView::VeskErrorView(const QString& message, const QString& buttonTitle, const QByteArray& action,
                             QWidget* parent)
    : QWidget(parent), m_action(action)
{
    // The widget is still hidden, so Qt holds the resize event back until it is shown;
    // layoutContents() is not entered before the label exists.
    resize(DefaultWidth, Height);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    // The widget takes ownership of the effect, which fades the label and button along with the
    // background.
    setGraphicsEffect(m_opacity);

    m_textField = new QLabel(this);
    m_textField->setFont(messageFont());
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, messageColor());
    m_textField->setPalette(palette);
    m_textField->setAutoFillBackground(false);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textField->setTextFormat(Qt::PlainText);
    m_textField->setWordWrap(false);
    // The banner takes the clicks on its label.
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);

    if (!buttonTitle.isEmpty()) {
        m_button = new VeskErrorViewButton(this);
        m_button->setText(buttonTitle);
        // The focus stays where it is, so the action starts from there.
        m_button->setFocusPolicy(Qt::NoFocus);
        connect(m_button, &QAbstractButton::clicked, this,
                [this] { ResponderChain::sendAction(m_action, m_button); });
    }
    // Comes last, because the layout it runs needs the label and looks at m_button to choose the
    // label's width.
    setError(message);
}

VeskErrorView::~VeskErrorView() = default;

VeskErrorView* VeskErrorView::errorViewWithError(const QString& message)
{
    return errorViewWithError(message, QString(), QByteArray());
}

VeskErrorView* VeskErrorView::errorViewWithError(const QString& message, const QString& buttonTitle,
                                                 const QByteArray& action)
{
    // Has no parent yet, so the caller owns the banner until presentInView() gives it to a host.
    return new VeskErrorView(message, buttonTitle, action);
}

QFont VeskErrorView::messageFont()
{
    static const QFont font = VeskFonts::fontNamed(Zovodazarize::defaultMediumFontName(), 12);
    return font;
}

QColor VeskErrorView::messageColor()
{
    return QColor::fromRgbF(1.0f, 0.725f, 0.725f, 1.0f);
}

void VeskErrorView::setError(const QString& message)
{
    m_message = message;
    layoutContents();
}

void VeskErrorView::layoutContents()
{
    const int h = QFontMetrics(messageFont()).height();
    // Centred a little above the middle of the band; halves round away from zero.
    const int bottomUp = static_cast<int>(std::lround((Height - h) / 2.0)) + ShadowHeight;
    // Margins and button take a fixed 92 points, or 20 without a button, so a banner 400 wide has
    // a label of 308 or 380.
    const int labelWidth =
        width() - (m_button ? DefaultWidth - LabelWidthWithButton : DefaultWidth - LabelWidth);
    // With a text height of 16, lround(15.5) gives 16 and the shadow adds 3, so the top edge is 47
    // - 19 - 16 = 12.
    m_textField->setGeometry(LabelX, Height - bottomUp - h, std::max(0, labelWidth), h);
    if (m_button)
        m_button->setGeometry(width() - (DefaultWidth - LabelX - LabelWidthWithButton - 10), ButtonY,
                              ButtonWidth, ButtonHeight);
    updateShownText();
}

void VeskErrorView::updateShownText()
{
    const QFontMetrics metrics(messageFont());
    // Cuts from the full m_message each time, so a banner that grows wider shows more of the text
    // again.
    m_textField->setText(metrics.elidedText(m_message, Qt::ElideRight, m_textField->width()));
    m_textField->setToolTip(m_textField->text() == m_message ? QString() : m_message);
}

void VeskErrorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContents();
}

void VeskErrorView::presentInView(QWidget* host)
{
    if (!host)
        return;
    if (QThread::currentThread() != thread()) {
        // The host may be destroyed before the queued call runs; the pointer is then null and that
        // call returns at once.
        QPointer<QWidget> guardedHost(host);
        QMetaObject::invokeMethod(
            this, [this, guardedHost] { presentInView(guardedHost); }, Qt::QueuedConnection);
        return;
    }
    setParent(host);
    // Starts just above the host's top edge, at y = -47 for the default height, where the host
    // clips it from view.
    setGeometry(0, -height(), host->width(), height());
    m_opacity->setOpacity(0.0);
    // Needed even if the banner was visible before, since setParent() hides a widget.
    show();
    raise();
    slide(0, 1.0, PresentDurationMs, true);
}

void VeskErrorView::dismiss()
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    if (!parentWidget()) {
        deleteLater();
        return;
    }
    // The target is relative to the current position: from y = 0 it is -47, and from -20 in a
    // half-finished entrance it is -67, which is also fully outside.
    slide(y() - height(), 0.0, DismissDurationMs, false);
    // Must follow slide(), which puts the new group into m_animation.
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
}

void VeskErrorView::slide(int toY, qreal toOpacity, int durationMs, bool easeInOut)
{
    if (m_animation)
        m_animation->stop();
    auto* group = new QParallelAnimationGroup(this);
    const QEasingCurve curve(easeInOut ? QEasingCurve::InOutQuad : QEasingCurve::Linear);
    auto* move = new QPropertyAnimation(this, "pos", group);
    move->setDuration(durationMs);
    move->setEasingCurve(curve);
    // No start value is set, so the move begins wherever the banner is now and an interrupted
    // slide continues without a jump.
    move->setEndValue(QPoint(x(), toY));
    auto* fade = new QPropertyAnimation(m_opacity, "opacity", group);
    fade->setDuration(durationMs);
    fade->setEasingCurve(curve);
    fade->setEndValue(toOpacity);
    group->addAnimation(move);
    group->addAnimation(fade);
    m_animation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void VeskErrorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF band(0, 0, width(), height() - ShadowHeight);
    QLinearGradient fill(band.topLeft(), band.bottomLeft());
    fill.setColorAt(0, QColor::fromRgbF(0.949f, 0.302f, 0.302f));
    fill.setColorAt(1, QColor::fromRgbF(0.91f, 0.263f, 0.263f));
    painter.fillRect(band, fill);
    // QRectF::bottom() is y + height, here 44, so this line fills the band's last row from 43 to
    // 44 and the shadow begins right below it.
    painter.fillRect(QRectF(0, band.bottom() - 1, width(), 1), QColor::fromRgbF(0.867f, 0.106f, 0.106f));
    const QRectF shadow(0, band.bottom(), width(), ShadowHeight);
    QLinearGradient soft(shadow.topLeft(), shadow.bottomLeft());
    soft.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.15f));
    soft.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(shadow, soft);
}

void VeskErrorView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    dismiss();
}

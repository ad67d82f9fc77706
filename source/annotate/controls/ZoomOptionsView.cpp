/*
 * Maps four buttons to magnifications by tag and hands the chosen one to the delegate. While the
 * pointer is over the popover, the canvas window is made transparent to the mouse, and leaving
 * restores it.
 */
#include "annotate/controls/ZoomOptionsView.h"

#include "annotate/controls/ZoomOptionsDelegate.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const tagProperty = "zoomTag";
}

ZoomOptionsView::ZoomOptionsView(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    setFixedSize(92, 138);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    // addButton appends to the layout, so the layout must exist by now, and the order of these
    // calls is the order on screen.
    m_zoom1 = addButton(QStringLiteral("50%"), 1);
    m_zoom2 = addButton(QStringLiteral("100%"), 2);
    m_zoom3 = addButton(QStringLiteral("200%"), 3);
    m_fit = addButton(tr("Fit"), 0);
}

QPushButton* ZoomOptionsView::addButton(const QString& title, int tag)
{
    auto* button = new QPushButton(title, this);
    button->setFlat(true);
    button->setProperty(tagProperty, tag);
    layout()->addWidget(button);
    // The lambda captures the tag by value; the property only exposes the same number on the
    // button.
    connect(button, &QPushButton::clicked, this, [this, tag] { maginificationChanged(tag); });
    return button;
}

void ZoomOptionsView::setCurrentMagnification(double magnification)
{
    m_currentMagnification = magnification;
    // All marks are cleared first, so at most one button is marked after a second call.
    for (QPushButton* button : {m_zoom1, m_zoom2, m_zoom3})
        button->setStyleSheet(QString());
    // These three values are exact in binary, so plain equality finds them; 1.1 or 0 marks
    // nothing.
    QPushButton* marked = magnification == 0.5   ? m_zoom1
                          : magnification == 1.0 ? m_zoom2
                          : magnification == 2.0 ? m_zoom3
                                                 : nullptr;
    if (marked)
        marked->setStyleSheet(QStringLiteral("color: %1;").arg(markColor.name()));
}

bool ZoomOptionsView::isMarked(const QPushButton* button) const
{
    // The mark is nothing but a non-empty style sheet, so styling these buttons for another
    // purpose would make them count as marked.
    return button && !button->styleSheet().isEmpty();
}

void ZoomOptionsView::maginificationChanged(int tag)
{
    // Tag 1 gives 0.5 and tag 3 gives 2.0; an unknown tag falls through to 0, the fit request.
    const double magnification = tag == 1 ? 0.5 : tag == 2 ? 1.0 : tag == 3 ? 2.0 : 0.0;
    if (m_delegate)
        m_delegate->didSelectPercentageWithMagnification(magnification);
}

// Over the popover the canvas below shows no editing cursor.
void ZoomOptionsView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_canvasWindow)
        m_canvasWindow->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setCursor(Qt::ArrowCursor);
}

void ZoomOptionsView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_canvasWindow)
        m_canvasWindow->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

/*
 * Catches one emoji through a short-lived hidden text view. A click replaces any earlier view,
 * focuses the new one and queues the palette; the text then comes back through the view's
 * shouldChangeText signal to textViewShouldChangeText, which retires the view and posts the
 * notification. m_hiddenTextView holds the current view and is null between rounds.
 */
#include "annotate/controls/EmojiButton.h"

#include "annotate/controls/AnnotateImages.h"
#include "annotate/controls/EmojiHiddenTextView.h"
#include "annotate/controls/EmojiPalette.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

EmojiButton::EmojiButton(const QRect& frame, QWidget* parent)
    : VeskAnnotateToolButtonBase(frame, AnnotateImages::icon(QStringLiteral("Toolbar Emoji")), parent)
{
    setObjectName(QStringLiteral("emoji button"));
    setAccessibleName(QStringLiteral("emoji button"));
    connect(this, &QAbstractButton::clicked, this, &EmojiButton::clicked);
}

// For a button of 44 by 32 this gives x 16.5, rounded to 17, and y 25: a 7 by 7 square touching
// the bottom edge, as y grows downwards.
QRect EmojiButton::textViewFrame() const
{
    return QRectF(width() / 2.0 - 5.5, height() - 7, 7, 7).toRect();
}

EmojiHiddenTextView* EmojiButton::createTextView()
{
    auto* view = new EmojiHiddenTextView;
    view->setGeometry(textViewFrame());
    QPointer<EmojiHiddenTextView> guarded(view);
    connect(view, &EmojiHiddenTextView::shouldChangeText, this, [this, guarded](const QString& text) {
        if (guarded)
            textViewShouldChangeText(guarded, text);
    });
    return view;
}

void EmojiButton::dismissHiddenTextView()
{
    // The member is cleared before the view is touched, so code reached from the calls below finds
    // no current view.
    QPointer<EmojiHiddenTextView> view = m_hiddenTextView;
    m_hiddenTextView = nullptr;
    if (!view)
        return;
    if (view->hasMarkedText())
        view->discardMarkedText();
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

void EmojiButton::clicked()
{
    dismissHiddenTextView();
    EmojiHiddenTextView* view = createTextView();
    m_hiddenTextView = view;
    view->setParent(this);
    view->setGeometry(textViewFrame());
    view->show();
    view->setFocus(Qt::OtherFocusReason);
    // The window takes the view as its focus: open the palette after this event.
    if (window()->focusWidget() == view) {
        QTimer::singleShot(0, qApp, [] { EmojiPalette::shared()->orderFront(); });
    }
    AnalyticsReporter::shared().trackEvent(ClickedEvent, {}, objectName());
}

bool EmojiButton::textViewShouldChangeText(EmojiHiddenTextView* view, const QString& replacement)
{
    if (replacement.isNull())
        return true;
    // Text from an older view must not drop the newer one.
    if (view == m_hiddenTextView)
        m_hiddenTextView = nullptr;
    // The focus moves first, since hiding a focused widget makes Qt pick another one itself.
    if (view->hasFocus() || window()->focusWidget() == view) {
        view->clearFocus();
        window()->setFocus(Qt::OtherFocusReason);
    }
    view->hide();
    view->setParent(nullptr);
    // The view is still inside the event handler that emitted the signal, so deleting it at once
    // would break that handler.
    view->deleteLater();
    NotificationCenter::defaultCenter().post(CreateEmojiTextNotification,
                                             QVariant::fromValue(static_cast<QObject*>(this)),
                                             {{CreateEmojiTextKey, replacement}});
    return true;
}

void EmojiButton::paintEvent(QPaintEvent* event)
{
    setBackgroundColor(Zovodazarize::isDarkMode() ? QColor::fromRgbF(1, 1, 1, 0.35f) : QColor(Qt::white));
    VeskAnnotateToolButtonBase::paintEvent(event);
}

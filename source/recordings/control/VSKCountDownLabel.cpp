/*
 * Shows countdown numbers in a small frameless window of its own that stays on top. A timer, when
 * given, drives it: each tick writes the remaining count and shows the window, and finished hides
 * it. Without a timer the caller uses setText(), show() and hide() directly.
 */
#include "recordings/control/VSKCountDownLabel.h"

#include "recordings/control/VSKCountDownTimer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

VSKCountDownLabel::VSKCountDownLabel(VSKCountDownTimer* timer, QWidget* view, const QRect& frame,
                                     QScreen* screen, QObject* parent)
    : QObject(parent), m_view(view)
{
    // Has no parent widget, so the unique_ptr is its sole owner; the layout and label go with it.
    // The flags let clicks pass through and keep the keyboard focus where it is.
    m_window =
        std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    m_window->setObjectName(QStringLiteral("VSKCountDownWindow"));
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setStyleSheet(QStringLiteral("background: rgba(20, 20, 20, 200); border-radius: 16px;"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(m_window.get());
    m_label->setObjectName(QStringLiteral("VSKCountDownLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont font = m_label->font();
    font.setPointSize(72);
    font.setBold(true);
    m_label->setFont(font);
    // The window's style sheet has no selector and so reaches its children too; without this the
    // label would paint the half-transparent background a second time.
    m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(m_label);

    QScreen* target = screen ? screen : QGuiApplication::primaryScreen();
    QRect place = frame;
    if (place.isEmpty() && target) {
        const QSize size(180, 180);
        // On a 1920x1080 screen at the origin, QRect::center() is (959, 539), so the window lands
        // at (869, 449). With no screen at all the empty frame stays.
        place = QRect(target->geometry().center() - QPoint(size.width() / 2, size.height() / 2), size);
    }
    m_window->setGeometry(place);
    if (timer) {
        // The window is not shown before the first tick, and a hide() during the count lasts only
        // until the next one.
        connect(timer, &VSKCountDownTimer::tick, this, [this](int remaining) {
            setText(QStringLiteral("%1").arg(remaining));
            show();
        });
        connect(timer, &VSKCountDownTimer::finished, this, &VSKCountDownLabel::hide);
    }
}

VSKCountDownLabel::~VSKCountDownLabel() = default;

void VSKCountDownLabel::setText(const QString& text)
{
    m_label->setText(text);
}

QString VSKCountDownLabel::text() const
{
    return m_label->text();
}

void VSKCountDownLabel::show()
{
    m_window->show();
    m_window->raise();
}

void VSKCountDownLabel::hide()
{
    m_window->hide();
}

bool VSKCountDownLabel::isVisible() const
{
    return m_window->isVisible();
}

void VSKCountDownLabel::setFrameOrigin(const QPoint& origin)
{
    // Screen coordinates grow downwards here: 10 points higher is 10 less.
    m_window->move(origin.x(), origin.y() - 10);
}

#include "VeskStatusItemController.h"

#include "Log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>

VeskStatusItemController::VeskStatusItemController(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    m_menu->addAction(tr("Quit Kivra"), this, &VeskStatusItemController::quitRequested);
}

VeskStatusItemController::~VeskStatusItemController()
{
    if (m_tray)
        m_tray->hide();
}

QIcon VeskStatusItemController::placeholderIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        painter.fillPath(path, QColor(0x3d, 0x5a, 0xfe));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(int(size * 0.62));
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("K"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void VeskStatusItemController::show()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(placeholderIcon(), this);
            m_tray->setToolTip(QStringLiteral("Kivra"));
            m_tray->setContextMenu(m_menu.get());
        }
        m_tray->show();
        Log::info(QStringLiteral("[statusitem] status item shown in the system tray"));
        return;
    }
    if (!m_window) {
        m_window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_window->setWindowTitle(QStringLiteral("Kivra"));
        m_window->setObjectName(QStringLiteral("KivraStatusItemWindow"));
        auto* layout = new QHBoxLayout(m_window.get());
        layout->setContentsMargins(2, 2, 2, 2);
        auto* button = new QToolButton(m_window.get());
        button->setIcon(placeholderIcon());
        button->setIconSize(QSize(22, 22));
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(m_menu.get());
        button->setToolTip(QStringLiteral("Kivra"));
        layout->addWidget(button);
        m_window->adjustSize();
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_window->move(area.right() - m_window->width() - 8, area.top() + 8);
    }
    m_window->show();
    Log::info(QStringLiteral("[statusitem] no system tray; status item shown as a window at the top right"));
}

bool VeskStatusItemController::isShown() const
{
    return (m_tray && m_tray->isVisible()) || (m_window && m_window->isVisible());
}

void VeskStatusItemController::showMessage(const QString& title, const QString& text)
{
    if (m_tray && m_tray->isVisible())
        m_tray->showMessage(title, text);
}

/*
 * Shows one notice as a row of labels over a hand-painted background. setNotification stores the
 * notice and calls updateAppearance, which first resets the look and then applies picture, pin
 * colours, age, kind icon and dimming in that order. paintEvent later reads the m_backColor and
 * m_backAlpha left by that pass. Pictures come from the shared cache or the network, and
 * m_imageURL tells whether a finished download still belongs to the row.
 */
#include "notifications/UserNotificationsCellView.h"

#include "foundation/DateFormatting.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/ReplyLength.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int PictureSize = 64;

// One manager serves all rows and belongs to the application object, so a download can finish
// after its row is gone. The application must exist before the first call.
QNetworkAccessManager& imageLoader()
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QPixmap glyph(const QString& text, const QColor& color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    QFont font = painter.font();
    // Three quarters of the box leaves a margin round the character: 64 gives a 48 pixel font, 18
    // gives 13 after integer division.
    font.setPixelSize(size * 3 / 4);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return pixmap;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

UserNotificationsCellView::UserNotificationsCellView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UserNotificationsCellView"));
    setCursor(Qt::PointingHandCursor);
    m_iconNotification = new QLabel(this);
    m_iconNotification->setFixedSize(18, 18);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_notificationImage = new QLabel(this);
    m_notificationImage->setFixedSize(PictureSize, PictureSize);
    m_notificationImage->setScaledContents(true);
    m_notificationBody = new QLabel(this);
    m_notificationBody->setWordWrap(true);
    m_notificationBody->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_time = new QLabel(this);
    m_pinned = new QLabel(this);
    m_pinned->setPixmap(glyph(QStringLiteral("📌"), Qt::white, 16));
    m_pinned->setToolTip(tr("Pinned"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setHorizontalSpacing(10);
    // The picture spans both rows and the body runs under icon, title, age and pin. Column 2 takes
    // the spare width, which pushes age and pin to the right edge.
    layout->addWidget(m_notificationImage, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_iconNotification, 0, 1);
    layout->addWidget(m_title, 0, 2);
    layout->addWidget(m_time, 0, 3);
    layout->addWidget(m_pinned, 0, 4);
    layout->addWidget(m_notificationBody, 1, 1, 1, 4);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    updateAppearance();
}

QString UserNotificationsCellView::titleText() const
{
    return m_title->text();
}

QString UserNotificationsCellView::bodyText() const
{
    return m_notificationBody->text();
}

QString UserNotificationsCellView::ageText() const
{
    return m_time->text();
}

bool UserNotificationsCellView::isPinMarkVisible() const
{
    // isHidden reflects the explicit show or hide of the mark, so the answer is right even while
    // the row itself is not on screen.
    return !m_pinned->isHidden();
}

void UserNotificationsCellView::setNotification(const UserNotification& notification)
{
    m_notification = notification;
    m_title->setText(notification.title.value_or(QString()));
    m_notificationBody->setText(notification.body);
    updateAppearance();
}

QUrl UserNotificationsCellView::thumbnailURLFor(const std::optional<QUrl>& imageURL)
{
    if (!imageURL)
        return {};
    QString text = imageURL->toString(QUrl::FullyEncoded);
    // For example, a path ending in "w0-h400" ends in "w128-h128" afterwards. An address with
    // neither marker passes through unchanged.
    text.replace(QStringLiteral("w0-h400"), QStringLiteral("w128-h128"));
    text.replace(QStringLiteral("0x400"), QStringLiteral("128x128"));
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isEmpty() ? url : QUrl();
}

void UserNotificationsCellView::updateAppearance()
{
    // A call that arrives during a pass is dropped. Both ways out below must lower the flag again,
    // or the row would stop updating.
    if (m_updating)
        return;
    m_updating = true;
    const bool dark = Zovodazarize::isDarkMode();
    const QColor text = palette().color(QPalette::Text);
    m_backColor = dark ? QColor(Qt::transparent) : QColor(Qt::white);
    for (QLabel* label : {m_title, m_notificationBody})
        setTextColor(label, text);
    setTextColor(m_time, QColor(Qt::lightGray));
    // What an earlier notice may have set is undone first, because the branches below only switch
    // things on.
    m_notificationImage->setStyleSheet(QString());
    m_pinned->hide();
    m_iconNotification->hide();
    m_kindIcon.clear();
    m_backAlpha = 1.0;
    if (!m_notification) {
        m_time->clear();
        m_updating = false;
        update();
        return;
    }
    const UserNotification& notice = *m_notification;

    const QUrl picture = thumbnailURLFor(notice.image_url);
    // An address equal to m_imageURL is left alone, so refreshing a row keeps its picture and
    // starts no second download.
    if (picture.isEmpty())
        showPlaceholder();
    else if (picture != m_imageURL)
        loadImage(picture);

    const bool stick = notice.messageTypeIndex() == 8;
    if (stick && !notice.isUnread() && !dark)
        m_notificationImage->setStyleSheet(QStringLiteral("background: lightgray;"));
    // Comes after the general colours, which it overrides, and before the dimming loop, which
    // works on whatever colours it finds.
    if (notice.isPinned()) {
        m_pinned->show();
        m_backColor = QColor::fromRgbF(0.35, 0.56, 0.86);
        for (QLabel* label : {m_title, m_notificationBody, m_time})
            setTextColor(label, Qt::white);
    }
    m_backAlpha = notice.isUnread() ? 1.0 : ViewedAlpha;
    m_time->setText(notice.created_at ? DateFormatting::shortRelativeAgeText(*notice.created_at) : QString());
    if (notice.messageTypeIndex() == 7)
        m_kindIcon = QStringLiteral("noti_invite");
    else if (notice.messageTypeIndex() == 6)
        m_kindIcon = QStringLiteral("noti_collection");
    if (!m_kindIcon.isEmpty()) {
        m_iconNotification->setPixmap(
            glyph(m_kindIcon == QLatin1String("noti_invite") ? QStringLiteral("✉") : QStringLiteral("▦"),
                  text, 18));
        m_iconNotification->show();
    }
    // Dimming reaches every part of the row.
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette palette = label->palette();
        QColor color = palette.color(QPalette::WindowText);
        // The alpha is set and not multiplied, so repeated passes do not fade the text further: a
        // viewed row stays at 0.5.
        color.setAlphaF(m_backAlpha);
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    m_updating = false;
    update();
}

void UserNotificationsCellView::showPlaceholder()
{
    // With the address cleared, a download still running no longer matches and cannot replace the
    // warning sign, and the same address counts as new next time.
    m_imageURL.clear();
    m_notificationImage->setPixmap(glyph(QStringLiteral("⚠"), QColor(0xEC, 0x96, 0x00), PictureSize));
}

void UserNotificationsCellView::loadImage(const QUrl& url)
{
    // Recorded before the load starts, since the completion compares against it. The old picture
    // is cleared so that it does not stand beside a new notice.
    m_imageURL = url;
    m_notificationImage->clear();
    const QString key = url.toString(QUrl::FullyEncoded);
    const QImage cached = ImageCache::shared().getImageForKey(key);
    if (!cached.isNull()) {
        m_notificationImage->setPixmap(QPixmap::fromImage(cached));
        return;
    }
    // Other schemes are not requested; the picture then stays blank.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = imageLoader().get(request);
    QPointer<UserNotificationsCellView> self(this);
    // The reply, not the row, is the context object, so the handler also runs once the row is
    // deleted and still fills the cache. The row is therefore reached through a QPointer.
    connect(reply, &QNetworkReply::finished, reply, [self, reply, url, key] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError) {
            const QByteArray body = reply->readAll();
            // A body reported as cut short is not decoded, so the image stays null and a partial
            // picture does not enter the cache.
            if (!ReplyLength::isCutShort(*reply, body.size()))
                image.loadFromData(body);
        }
        if (image.isNull())
            return;
        ImageCache::shared().setImage(image, key);
        // The row may have been given another notice meanwhile; a late picture for the old address
        // is then cached but not shown.
        if (self && self->m_imageURL == url)
            self->m_notificationImage->setPixmap(QPixmap::fromImage(image));
    });
}

void UserNotificationsCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor back = m_backColor;
    // Both alphas combine: opaque white on a viewed row is painted at 0.5. The transparent
    // dark-mode colour is skipped and stays transparent.
    if (back.alpha() > 0)
        back.setAlphaF(back.alphaF() * m_backAlpha);
    painter.fillRect(rect(), back);
    painter.setPen(QColor(0, 0, 0, 30));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

void UserNotificationsCellView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

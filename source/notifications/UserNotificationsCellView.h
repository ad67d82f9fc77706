#pragma once

#include "foundation/UserNotification.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

// One row of the in-app notification list: picture, title, body, age, kind
// icon and pin mark. A pinned notice (unread, stick kind) is a blue row with
// white text; a viewed one is dimmed. The pointer turns into a pointing hand
// over the row; a click on it emits clicked.
class UserNotificationsCellView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double ViewedAlpha = 0.5;

    explicit UserNotificationsCellView(QWidget* parent = nullptr);

    const std::optional<UserNotification>& notification() const { return m_notification; }
    void setNotification(const UserNotification& notification);
    // Applies the notice to the row's look (also after every paint).
    void updateAppearance();

    // What the row shows, for its owner and tests.
    QString titleText() const;
    QString bodyText() const;
    QString ageText() const;
    bool isPinMarkVisible() const;
    // "noti_invite", "noti_collection", or empty when no kind icon shows.
    QString kindIconName() const { return m_kindIcon; }
    // The picture's address (the 128 x 128 rendition); empty while the
    // placeholder "orvaneWarning" shows.
    QUrl imageURL() const { return m_imageURL; }
    double backViewAlpha() const { return m_backAlpha; }
    QColor backViewColor() const { return m_backColor; }

    // The image address asked for: "w0-h400" and "0x400" become the 128 x 128
    // rendition; empty when there is none or it is no address.
    static QUrl thumbnailURLFor(const std::optional<QUrl>& imageURL);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadImage(const QUrl& url);
    void showPlaceholder();

    QLabel* m_iconNotification = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_notificationImage = nullptr;
    QLabel* m_notificationBody = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_pinned = nullptr;
    std::optional<UserNotification> m_notification;
    QString m_kindIcon;
    QUrl m_imageURL;
    double m_backAlpha = 1.0;
    QColor m_backColor;
    bool m_updating = false;
};

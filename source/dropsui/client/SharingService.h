#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// One way of sharing links that the desktop offers (the "Share" menu's
// entries). perform() answers whether the links were handed over.
class SharingService
{
public:
    SharingService() = default;
    SharingService(QString title, QIcon icon, std::function<bool(const QList<QUrl>&)> perform);

    const QString& title() const { return m_title; }
    const QIcon& icon() const { return m_icon; }
    bool perform(const QList<QUrl>& items) const { return m_perform && m_perform(items); }

    // The services available here: e-mail through the desktop's mail program,
    // when one handles "mailto:" addresses.
    static QList<SharingService> available();
    // A new mail whose body lists the links, one a line.
    static SharingService email();
    static QUrl mailtoAddress(const QList<QUrl>& items);

private:
    QString m_title;
    QIcon m_icon;
    std::function<bool(const QList<QUrl>&)> m_perform;
};

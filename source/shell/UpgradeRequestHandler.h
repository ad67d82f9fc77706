#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

class QWidget;

// Answers the service's demand for a plan upgrade (the API client posts
// "showUpgradeWindowNotification" with the service's answer): the upgrade
// prompt opens for the drops' security settings, titled with the service's
// message, its first letter made upper case, above the main window when that
// is shown, else in the middle of the screen.
class UpgradeRequestHandler : public QObject
{
    Q_OBJECT
public:
    static inline const QString NotificationName = QStringLiteral("showUpgradeWindowNotification");

    // mainWindow answers the main window, or null when there is none.
    explicit UpgradeRequestHandler(std::function<QWidget*()> mainWindow, QObject* parent = nullptr);
    ~UpgradeRequestHandler() override;

    // The prompt's title for the notification's object: its "message" with
    // the first letter upper case; empty when it has none.
    static QString titleFor(const QVariant& object);

    void handle(const QVariant& object);

private:
    std::function<QWidget*()> m_mainWindow;
    quint64 m_observer = 0;
};

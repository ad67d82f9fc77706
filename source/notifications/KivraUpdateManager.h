#pragma once

#include "notifications/KivraUpdate.h"
#include "notifications/UpdateFeedParser.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class KivraUpdaterDelegate;
class QNetworkAccessManager;

// The update checker: fetches the feed, reads every offered update, lets the
// delegate pick (else takes the newest build above the running one) and hands
// the winner to the delegate. Only a check the user started says that nothing
// was found. Main thread.
class KivraUpdateManager : public QObject
{
    Q_OBJECT

public:
    // How long a feed download may take.
    static constexpr int FeedTimeoutMs = 30000;

    static KivraUpdateManager& sharedUpdater();

    explicit KivraUpdateManager(QObject* parent = nullptr);
    ~KivraUpdateManager() override;

    KivraUpdaterDelegate* delegate() const { return m_delegate; }
    void setDelegate(KivraUpdaterDelegate* delegate) { m_delegate = delegate; }
    QUrl feedURL() const { return m_feedURL; }
    void setFeedURL(const QUrl& url) { m_feedURL = url; }

    // Starts one check and returns at once.
    void checkForUpdates(bool userInitiated);
    // Goes through the last feed read (main thread, after a successful read).
    void processFeed(bool userInitiated);

    // The updates a feed offers, in feed order (items without an enclosure url
    // are skipped).
    static QList<KivraUpdate> updatesInFeed(const UpdateFeedParser::Feed& feed);
    // The newest build above the running one ("CFBundleVersion"); none when no
    // build is newer.
    static std::optional<KivraUpdate> ownChoice(const QList<KivraUpdate>& updates);
    // A whole decimal number with an optional sign; none for anything else.
    static std::optional<qint64> readBuild(const QString& text);

Q_SIGNALS:
    // A check ended (whatever its outcome); for tests and the benchmark.
    void checkFinished();

private:
    void feedArrived(const QByteArray& document, const QString& error, bool userInitiated);

    KivraUpdaterDelegate* m_delegate = nullptr;
    QUrl m_feedURL;
    std::optional<UpdateFeedParser::Feed> m_feed;
    QNetworkAccessManager* m_network = nullptr;
};

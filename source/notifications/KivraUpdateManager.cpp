/*
 * Runs an update check as a chain: checkForUpdates starts the download and returns, feedArrived
 * sorts the outcome, and processFeed turns the feed's items into updates and settles on one. The
 * userInitiated flag travels along the whole chain and decides whether a failure or the lack of an
 * update is shown to the user. m_feed keeps the last RSS feed read, so processFeed has nothing to
 * offer before a read has succeeded. The feed address must be set before a check, the delegate by
 * the time the answer is processed.
 */
#include "notifications/KivraUpdateManager.h"

#include "notifications/KivraUpdaterDelegate.h"
#include "notifications/VeskNotification.h"
#include "platform/BuildInfo.h"
#include "platform/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

KivraUpdateManager& KivraUpdateManager::sharedUpdater()
{
    // Held through a pointer, so static destruction at exit does not run its destructor.
    static auto* updater = new KivraUpdateManager();
    return *updater;
}

KivraUpdateManager::KivraUpdateManager(QObject* parent) : QObject(parent) {}

KivraUpdateManager::~KivraUpdateManager() = default;

namespace {
const QString UpToDateTitle = QStringLiteral("You're up to date!");
const QString CheckFailedTitle = QStringLiteral("Kivra could not check for updates");

// A check the user started always ends in an answer.
void tellUpToDate()
{
    VeskNotification::notifyInformationWithTitle(UpToDateTitle, QStringLiteral("No updates found."));
}
void tellCheckFailed(const QString& reason)
{
    VeskNotification::notifyErrorWithTitle(
        CheckFailedTitle, QStringLiteral("The update feed could not be read: %1").arg(reason));
}
} // namespace

void KivraUpdateManager::checkForUpdates(bool userInitiated)
{
    // No request starts here, so checkFinished is not emitted for this call.
    if (!m_feedURL.isValid() || m_feedURL.isEmpty()) {
        if (userInitiated) {
            Log::error(QStringLiteral("[updater] error no update feed address"));
            tellCheckFailed(QStringLiteral("no update feed address is set"));
        }
        return;
    }
    // User info and query are left out of the logged address; the request below uses the full one.
    Log::info(QStringLiteral("[updater] checking %1 (user-initiated: %2)")
                  .arg(m_feedURL.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString(),
                       userInitiated ? QStringLiteral("true") : QStringLiteral("false")));
    QNetworkRequest request(m_feedURL);
    request.setTransferTimeout(FeedTimeoutMs);
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A network manager keeps a thread of its own for as long as it lives, so
    // each check has one that goes with its answer: an idle Kivra keeps none.
    auto* network = new QNetworkAccessManager(this);
    QNetworkReply* reply = network->get(request);
    QPointer<KivraUpdateManager> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, network, reply, userInitiated] {
        // Both objects are released through the event loop because this code runs inside a signal
        // of the reply.
        reply->deleteLater();
        network->deleteLater();
        if (!self)
            return;
        // An answer without an HTTP status reads as 0 and so counts as a failure, as does every
        // status but 200.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString error;
        if (reply->error() != QNetworkReply::NoError)
            error = reply->errorString();
        else if (status != 200)
            error = QStringLiteral("the feed answered HTTP %1").arg(status);
        self->feedArrived(error.isEmpty() ? reply->readAll() : QByteArray(), error, userInitiated);
    });
}

// A non-empty error means the download failed, and the document is then not parsed.
void KivraUpdateManager::feedArrived(const QByteArray& document, const QString& error, bool userInitiated)
{
    if (!error.isEmpty()) {
        Log::error(QStringLiteral("[updater] error ") + error);
        if (userInitiated)
            tellCheckFailed(error);
        Q_EMIT checkFinished();
        return;
    }
    const UpdateFeedParser::Feed feed = UpdateFeedParser::parse(document);
    switch (feed.kind) {
    case UpdateFeedParser::Kind::Error:
        Log::error(QStringLiteral("[updater] error ") + feed.error);
        if (userInitiated)
            tellCheckFailed(feed.error);
        break;
    case UpdateFeedParser::Kind::Atom:
    case UpdateFeedParser::Kind::Json:
        Log::info(QStringLiteral("[updater] unknown appcast feed type"));
        if (userInitiated)
            tellCheckFailed(QStringLiteral("the feed is not an RSS feed"));
        break;
    case UpdateFeedParser::Kind::Rss:
        // Stored only for RSS, so a failed or unsupported answer leaves the previous feed in
        // place.
        m_feed = feed;
        processFeed(userInitiated);
        break;
    }
    // Comes after processFeed, so the delegate has already been called when listeners hear of the
    // end.
    Q_EMIT checkFinished();
}

QList<KivraUpdate> KivraUpdateManager::updatesInFeed(const UpdateFeedParser::Feed& feed)
{
    QList<KivraUpdate> updates;
    for (const UpdateFeedParser::Item& item : feed.items) {
        if (!item.hasEnclosure || !item.url)
            continue;
        // The build number is the piece before the last dot: "app.123.zip" splits into "app",
        // "123" and "zip", and "123" becomes the version string. It is not checked for being a
        // number here; ownChoice does that through readBuild.
        const QStringList pieces = item.url->split(QLatin1Char('.'));
        if (pieces.size() < 2) {
            // Without a dot there is no build number to read.
            Log::info(QStringLiteral("[updater] skipping an enclosure url without a build number: %1")
                          .arg(*item.url));
            continue;
        }
        Log::info(QStringLiteral("[update] cert %1").arg(item.certOrg.value_or(QString())));
        KivraUpdate update;
        // An address that fails strict parsing or has no scheme leaves the file URL unset, but the
        // update still stays in the list.
        const QUrl url(*item.url, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            update.setFileURL(url);
        update.setVersionString(pieces.at(pieces.size() - 2));
        update.setTitle(item.title);
        if (item.certOrg)
            update.setCert(*item.certOrg);
        updates.append(update);
    }
    return updates;
}

std::optional<qint64> KivraUpdateManager::readBuild(const QString& text)
{
    // toLongLong alone would also accept surrounding spaces, so the pattern comes first: "+12"
    // gives 12, while " 12" and "1.2" give none.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits beyond the 64-bit range, such as 9223372036854775808, pass the pattern and are turned
    // down here.
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<KivraUpdate> KivraUpdateManager::ownChoice(const QList<KivraUpdate>& updates)
{
    std::optional<KivraUpdate> best;
    // Starting at 0 with a strict comparison means builds of 0 or below are never taken, and of
    // equal builds the first in feed order wins. With 41, 43 and 43 on offer and 42 running, the
    // first 43 is returned.
    qint64 bestBuild = 0;
    for (const KivraUpdate& update : updates) {
        const std::optional<qint64> build = readBuild(update.versionString());
        if (build && *build > bestBuild) {
            best = update;
            bestBuild = *build;
        }
    }
    if (!best)
        return std::nullopt;
    // When the running build is missing, not a string or not a whole number, there is nothing to
    // compare with and the best offer is taken.
    const QVariant running = BuildInfo::infoValue(QStringLiteral("CFBundleVersion"));
    if (!running.isValid() || running.typeId() != QMetaType::QString)
        return best;
    const std::optional<qint64> runningBuild = readBuild(running.toString());
    if (runningBuild && *runningBuild < bestBuild)
        return best;
    if (!runningBuild)
        return best;
    return std::nullopt;
}

void KivraUpdateManager::processFeed(bool userInitiated)
{
    if (!m_feed || !m_feed->hasItemList) {
        // Nothing offered: a check the user started says so.
        if (userInitiated) {
            Log::info(QStringLiteral("[updater] the feed offers no update"));
            tellUpToDate();
        }
        return;
    }
    Log::info(QStringLiteral("[updater] process: %1")
                  .arg(userInitiated ? QStringLiteral("true") : QStringLiteral("false")));
    const QList<KivraUpdate> updates = updatesInFeed(*m_feed);
    std::optional<KivraUpdate> chosen;
    if (m_delegate)
        chosen = m_delegate->bestValidUpdateInAppcast(updates, *this);
    // None from the delegate is no refusal: ownChoice may still find an update, which then reaches
    // updaterDidFindValidUpdate.
    if (!chosen)
        chosen = ownChoice(updates);
    if (chosen && m_delegate) {
        m_delegate->updaterDidFindValidUpdate(*this, *chosen);
    } else if (!chosen && userInitiated) {
        tellUpToDate();
    }
}

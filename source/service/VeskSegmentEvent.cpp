/*
 * Builds analytics events and turns them into two forms: a parameter map for sending and a JSON
 * object for storing. The eventWithId overloads all end in the one that takes both properties and
 * a Source, which settles the medium and the time stamp at creation. User id, app details and
 * account entries are not kept in the event; allEventParameters looks them up on each call, so a
 * restored event reports the account present at that moment. The plan name provider is shared by
 * the whole process and guarded by planLock.
 */
#include "service/VeskSegmentEvent.h"

#include "foundation/AccountStatus.h"
#include "foundation/KivraConstants.h"
#include "foundation/URLs.h"
#include "foundation/VeskConstants.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"

#include <QJsonValue>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSysInfo>

#include <chrono>

namespace {
QMutex planLock;
// Hands out a reference to the one shared slot, so callers must hold planLock while they copy or
// assign it.
std::function<QString()>& planNameProvider()
{
    static std::function<QString()> provider;
    return provider;
}

QString currentTimeStamp()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Whole microseconds are divided into seconds as a double, which is still precise enough for
    // six decimals at present-day values: 1700000000123456 becomes "1700000000.123456".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return QString::number(static_cast<double>(micros) / 1e6, 'f', 6);
}

bool isClass(const QMetaObject* metaObject, const char* name)
{
    // Compares the full class name as text; a null meta object matches nothing, which lets callers
    // pass the result of superClass() unchecked.
    return metaObject && qstrcmp(metaObject->className(), name) == 0;
}

// The class itself or its direct superclass.
bool isClassOrDirectSubclass(const QMetaObject* metaObject, const char* name)
{
    // Looks exactly one level up: QTableWidget matches "QTableView" through its superclass, but a
    // class derived from QTableWidget does not.
    return isClass(metaObject, name) || (metaObject && isClass(metaObject->superClass(), name));
}
} // namespace

VeskSegmentEvent::Source VeskSegmentEvent::Source::medium(const QString& text)
{
    Source source;
    // Setting the optional, even to an empty string, makes eventWithId use this text and skip the
    // lookup by class.
    source.text = text;
    return source;
}

VeskSegmentEvent::Source VeskSegmentEvent::Source::object(const QObject* object)
{
    // Takes the run-time class and keeps no pointer to the object, so the object may be destroyed
    // once this returns.
    return object ? ofClass(object->metaObject()) : none();
}

VeskSegmentEvent::Source VeskSegmentEvent::Source::ofClass(const QMetaObject* metaObject)
{
    Source source;
    source.metaObject = metaObject;
    return source;
}

VeskSegmentEvent::Source VeskSegmentEvent::Source::notification()
{
    Source source;
    source.isNotification = true;
    return source;
}

VeskSegmentEvent VeskSegmentEvent::eventWithId(const QString& name, const QVariantMap& properties,
                                               const Source& source)
{
    VeskSegmentEvent event;
    event.m_eventId = name;
    event.m_properties = properties;
    event.m_eventSource = source.metaObject;
    event.m_sourceIsNotification = source.isNotification;
    // A given text wins, even an empty one. Otherwise getCampaignMedium works from the two source
    // fields assigned just above, so they must be set before this line.
    event.m_campaignMedium = source.text ? *source.text : event.getCampaignMedium();
    event.m_timeStamp = currentTimeStamp();
    return event;
}

VeskSegmentEvent VeskSegmentEvent::eventWithId(const QString& name, const Source& source)
{
    return eventWithId(name, QVariantMap(), source);
}

VeskSegmentEvent VeskSegmentEvent::eventWithId(const QString& name)
{
    return eventWithId(name, Source::none());
}

VeskSegmentEvent VeskSegmentEvent::eventWithId(const QString& name, const QVariantMap& properties)
{
    return eventWithId(name, properties, Source::none());
}

VeskSegmentEvent VeskSegmentEvent::eventDropCreatedWithUploadSource(const QString& uploadSource)
{
    return eventWithId(KivraConstants::TrackIdUploadStarted,
                       {{QStringLiteral("upload_source"), uploadSource}});
}

QVariantMap VeskSegmentEvent::allEventParameters() const
{
    // The order of the inserts decides which value wins, as a later insert replaces an earlier
    // one. The event's own properties override the app details and the connection, while "source"
    // and the account entries override the event's properties.
    QVariantMap properties = appProperties();
    properties.insert(QStringLiteral("connection"), m_connection);
    for (auto it = m_properties.cbegin(); it != m_properties.cend(); ++it)
        properties.insert(it.key(), it.value());
    addCampaignEntries(properties);
    addAccountEntries(properties);
    return {
        {QStringLiteral("userId"), userId()},
        {QStringLiteral("event"), m_eventId},
        {QStringLiteral("properties"), properties},
    };
}

QVariantMap VeskSegmentEvent::appProperties() const
{
    return {
        {QStringLiteral("appName"), VeskConstants::applicationBundleString()},
        {QStringLiteral("appVersion"), VeskConstants::applicationVersionString()},
        {QStringLiteral("campaign_source"), QStringLiteral("mac_app")},
        {QStringLiteral("user_agent"), URLs::userAgent()},
        {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
    };
}

QString VeskSegmentEvent::userId() const
{
    const auto account = VeskAccountController::sharedController().account();
    const QString uid = account ? account->uid() : QString();
    // An account with an empty uid is treated like no account, so the userId entry falls back to
    // the anonymous id in both cases.
    return uid.isEmpty() ? VeskSegmentClient::anonymousUserId() : uid;
}

QString VeskSegmentEvent::getCampaignMedium() const
{
    // The checks run in order and the first match wins. They read only the class and the
    // notification flag, so an event restored from storage, which has neither, gets a null string
    // here and relies on its stored medium.
    if (isClassOrDirectSubclass(m_eventSource, "QPushButton"))
        return KivraConstants::TrackCampaignMediumButton;
    if (m_sourceIsNotification)
        return KivraConstants::TrackCampaignMediumButton;
    // Unlike buttons and table views, only QAction itself counts; a subclass such as QWidgetAction
    // falls through to no medium.
    if (isClass(m_eventSource, "QAction"))
        return KivraConstants::TrackCampaignMediumMenu;
    if (isClassOrDirectSubclass(m_eventSource, "QTableView"))
        return KivraConstants::TrackCampaignMediumCell;
    if (isClass(m_eventSource, "VeskStatusItemController"))
        return KivraConstants::TrackCampaignMediumIcon;
    return QString();
}

void VeskSegmentEvent::addCampaignEntries(QVariantMap& parameters) const
{
    // Swaps a null string for an empty, non-null one, so that both entries below are present as
    // text even when the medium is unknown.
    const QString medium = m_campaignMedium.isNull() ? QString(QLatin1String("")) : m_campaignMedium;
    // A "campaign_medium" among the event's properties is kept, but "source" takes the event's
    // medium regardless. With the property "menu" and the medium "button", the result is
    // campaign_medium "menu" and source "button".
    if (!parameters.contains(QStringLiteral("campaign_medium")))
        parameters.insert(QStringLiteral("campaign_medium"), medium);
    parameters.insert(QStringLiteral("source"), medium);
}

void VeskSegmentEvent::addAccountEntries(QVariantMap& parameters) const
{
    if (!VeskAccountController::sharedController().hasValidAccount())
        return;
    parameters.insert(QStringLiteral("user_subscription_type"), AccountStatus::shared().isProAccount()
                                                                    ? QStringLiteral("Pro")
                                                                    : QStringLiteral("Free"));
    std::function<QString()> provider;
    {
        // Only the copy is made under the lock. The provider runs after its release, so it may
        // itself call setPlanNameProvider without deadlocking on this non-recursive mutex, and the
        // copy stays usable if another thread replaces the original.
        QMutexLocker locker(&planLock);
        provider = planNameProvider();
    }
    const QString plan = provider ? provider() : QString();
    if (!plan.isEmpty())
        parameters.insert(QStringLiteral("plan"), plan);
}

QJsonObject VeskSegmentEvent::encodeWithCoder() const
{
    return {
        {QStringLiteral("name"), m_eventId},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(m_properties)},
        {QStringLiteral("timeStamp"), m_timeStamp},
        {QStringLiteral("connection"), m_connection},
        {QStringLiteral("campaignMedium"), m_campaignMedium},
    };
}

std::optional<VeskSegmentEvent> VeskSegmentEvent::initWithCoder(const QJsonObject& coded)
{
    const QJsonValue name = coded.value(QStringLiteral("name"));
    // The name is the only required field. Other fields that are missing or of the wrong type read
    // as empty strings or an empty map, so the event is still restored.
    if (!name.isString() || name.toString().isEmpty())
        return std::nullopt;
    VeskSegmentEvent event;
    event.m_eventId = name.toString();
    event.m_properties = coded.value(QStringLiteral("properties")).toObject().toVariantMap();
    event.m_timeStamp = coded.value(QStringLiteral("timeStamp")).toString();
    event.m_connection = coded.value(QStringLiteral("connection")).toString();
    event.m_campaignMedium = coded.value(QStringLiteral("campaignMedium")).toString();
    return event;
}

bool VeskSegmentEvent::isEqual(const VeskSegmentEvent& other) const
{
    // The connection and the medium are left out, so setting the connection on a copy before
    // sending does not stop it from matching the stored event.
    return m_eventId == other.m_eventId && m_properties == other.m_properties &&
           m_timeStamp == other.m_timeStamp;
}

void VeskSegmentEvent::setPlanNameProvider(std::function<QString()> provider)
{
    // An empty function is accepted and removes the provider, because addAccountEntries tests it
    // before calling.
    QMutexLocker locker(&planLock);
    planNameProvider() = std::move(provider);
}

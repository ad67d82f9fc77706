#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;
struct QMetaObject;

// One analytics event: its name, its properties, where in the interface it came
// from and when it was made. Events are values; the analytics client fills in
// the connection when it sends one.
class VeskSegmentEvent
{
public:
    // What triggered an event: nothing, a text naming the medium directly
    // ("preferences", "shortcut", ...), the class of an object (a button, a menu
    // action, a table view, the status item), or a notification.
    struct Source
    {
        static Source none() { return {}; }
        static Source medium(const QString& text);
        // The object's class; a null object is no source.
        static Source object(const QObject* object);
        static Source ofClass(const QMetaObject* metaObject);
        static Source notification();

        std::optional<QString> text;
        const QMetaObject* metaObject = nullptr;
        bool isNotification = false;
    };

    VeskSegmentEvent() = default;

    static VeskSegmentEvent eventWithId(const QString& name);
    static VeskSegmentEvent eventWithId(const QString& name, const QVariantMap& properties);
    static VeskSegmentEvent eventWithId(const QString& name, const Source& source);
    static VeskSegmentEvent eventWithId(const QString& name, const QVariantMap& properties,
                                        const Source& source);
    // The upload-started event with its single property "upload_source".
    static VeskSegmentEvent eventDropCreatedWithUploadSource(const QString& uploadSource);

    QString eventId() const { return m_eventId; }
    void setEventId(const QString& eventId) { m_eventId = eventId; }
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap& properties) { m_properties = properties; }
    // The class of the object that triggered the event; null for none. Only
    // used to work out the medium, never stored.
    const QMetaObject* eventSource() const { return m_eventSource; }
    bool eventSourceIsNotification() const { return m_sourceIsNotification; }
    // "WiFi", "Ethernet" or "None"; set each time the event is sent.
    QString connection() const { return m_connection; }
    void setConnection(const QString& connection) { m_connection = connection; }
    // Where in the interface the event came from; empty when unknown.
    QString campaignMedium() const { return m_campaignMedium; }
    void setCampaignMedium(const QString& medium) { m_campaignMedium = medium; }
    // Seconds since 1970 at creation with six decimals. Part of equality and of
    // the stored form; never sent.
    QString timeStamp() const { return m_timeStamp; }
    void setTimeStamp(const QString& timeStamp) { m_timeStamp = timeStamp; }

    // The "track" body without its "traits": userId, event and properties.
    QVariantMap allEventParameters() const;
    // appName, appVersion, campaign_source, user_agent and arch.
    QVariantMap appProperties() const;
    // The signed-in account's user id, else the anonymous user id.
    QString userId() const;
    // The medium the event source stands for: "button", "menu", "cell", "icon",
    // or empty. Classes are compared for identity (a class or, for buttons and
    // table views, its direct superclass), not kinship.
    QString getCampaignMedium() const;
    // "campaign_medium" (unless present) and "source".
    void addCampaignEntries(QVariantMap& parameters) const;
    // "user_subscription_type" and "plan", while a valid account is signed in.
    void addAccountEntries(QVariantMap& parameters) const;

    // The stored form: "name", "properties", "timeStamp", "connection",
    // "campaignMedium". The event source is not kept.
    QJsonObject encodeWithCoder() const;
    // Nothing when the object holds no event name.
    static std::optional<VeskSegmentEvent> initWithCoder(const QJsonObject& coded);

    // Same name, equal properties and the same time stamp.
    bool isEqual(const VeskSegmentEvent& other) const;
    bool operator==(const VeskSegmentEvent& other) const { return isEqual(other); }

    // The plan name of the signed-in account for "plan"; the account model
    // installs it. Without one (or with an empty answer) "plan" is left out.
    static void setPlanNameProvider(std::function<QString()> provider);

private:
    QString m_eventId;
    QVariantMap m_properties;
    const QMetaObject* m_eventSource = nullptr;
    bool m_sourceIsNotification = false;
    QString m_connection;
    QString m_campaignMedium;
    QString m_timeStamp;
};

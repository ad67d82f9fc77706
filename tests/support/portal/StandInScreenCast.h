#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QHash>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

class StandInCastProducer;
class StandInSession;

// The backend side of the portal's screen casts
// (org.freedesktop.impl.portal.ScreenCast) as a desktop with one monitor
// whose picture is a kivra-test-pipewire-source it starts for each cast.
// It asks nothing: a cast is "asked" unless it came with restore data this
// stand-in gave out before, and then it is "restored". A test steers it
// through StandInControl: refuse, end the stream, close the session from the
// desktop's side, or answer with a node the test made. Every selection and
// answer is printed on standard output.
class StandInScreenCast : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
public:
    explicit StandInScreenCast(QObject* parent);
    ~StandInScreenCast() override;

    uint version() const { return 4; }
    // Monitors only.
    uint availableSourceTypes() const { return 1; }
    // Hidden, embedded and metadata.
    uint availableCursorModes() const { return 7; }

    // Start answers 1 (the user cancelled) while set.
    void setRefusing(bool refusing) { m_refusing = refusing; }
    // Start answers with this node of the test's at that size, not a source of
    // its own; node 0 goes back to its own.
    void useNode(uint node, const QSize& size);
    // Every running cast's source ends its stream; false when none runs.
    bool stopStreams();
    // Every started cast's session is closed from the desktop's side (the
    // portal hears Closed); false when there is none.
    bool closeSessions();
    // One line per SelectSources: "types=1 multiple=0 cursor_mode=2
    // persist_mode=2 restore=<token or none>".
    QString selections() const { return m_selections.join(QLatin1Char('\n')); }

public slots:
    uint CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
                       const QVariantMap& options, QVariantMap& results);
    uint SelectSources(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
                       const QVariantMap& options, QVariantMap& results);
    uint Start(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
               const QString& parentWindow, const QVariantMap& options, QVariantMap& results);

private:
    struct Cast
    {
        StandInSession* session = nullptr;
        uint persistMode = 0;
        // The token of the restore data it came with, when this stand-in
        // gave it out.
        QString restoredFrom;
        StandInCastProducer* producer = nullptr;
        bool started = false;
    };
    void end(const QString& path);

    QHash<QString, Cast> m_casts;
    QSet<QString> m_tokens;
    QStringList m_selections;
    bool m_refusing = false;
    uint m_testNode = 0;
    QSize m_testSize;
    int m_nextToken = 1;
};

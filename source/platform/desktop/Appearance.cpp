/*
 * Answers whether the desktop prefers a dark colour scheme, from the settings portal on D-Bus. The
 * first isDarkMode call reads the value with a blocking call and keeps it in m_dark; later calls
 * return that. SettingChanged signals replace the kept value and are passed on as darkModeChanged.
 * Both paths judge the value through isDarkValue.
 */
#include "platform/desktop/Appearance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Older portals answer Read with the value wrapped in one more variant.
QVariant unwrap(QVariant value)
{
    // Each pass peels one layer: a value wrapped twice takes two passes and the third leaves the
    // loop. The limit bounds the work on deeper nesting.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

bool isDarkValue(const QVariant& value)
{
    // The type is checked before converting because toLongLong would also accept a string such as
    // "1". Anything but a listed integer type counts as not dark.
    const QVariant plain = unwrap(value);
    switch (plain.userType()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return plain.toLongLong() == Appearance::DarkColorScheme;
    default:
        return false;
    }
}

} // namespace

Appearance::Appearance(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    // The slot's argument types are looked up by name, so they must be known first.
    qRegisterMetaType<QDBusVariant>();
    if (m_bus.isConnected())
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

Appearance::~Appearance() = default;

Appearance& Appearance::shared()
{
    // Lives as long as the application; a new one when a test makes a new application.
    static QPointer<Appearance> appearance;
    // The application owns the object as its parent, and QPointer turns null when that parent
    // deletes it.
    if (!appearance)
        appearance = new Appearance(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *appearance;
}

bool Appearance::isDarkMode()
{
    // A failed read is kept as false too, so the portal is not asked again; after that only a
    // signal changes the answer.
    if (!m_dark)
        m_dark = readFromPortal();
    return *m_dark;
}

bool Appearance::readFromPortal()
{
    if (!m_bus.isConnected())
        return false;
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call << kNamespace << kKey;
        // Blocks the caller for up to ReadTimeoutMs. A timeout ends the loop with false, so Read
        // is tried only after a prompt UnknownMethod error.
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, ReadTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return isDarkValue(reply.arguments().constFirst());
        // Only a portal without ReadOne is worth asking again.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return false;
    }
    return false;
}

void Appearance::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    // The signal reports changes of other settings as well.
    if (nameSpace != kNamespace || key != kKey)
        return;
    const bool dark = isDarkValue(value.variant());
    // Stored before the signal goes out, so a slot that calls isDarkMode gets the new value
    // without a read.
    m_dark = dark;
    emit darkModeChanged(dark);
}

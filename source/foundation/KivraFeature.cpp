/*
 * Stores the opposite of what it is asked: the saved flag means "seen", so both accessors negate
 * it and must keep doing so together.
 */
#include "foundation/KivraFeature.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {
QString keyFor(const QString& name)
{
    return QStringLiteral("hasSeenOnboarding.") + name;
}
} // namespace

bool KivraFeature::isNewFeature() const
{
    return !UserDefaults::standard().boolForKey(keyFor(m_name));
}

void KivraFeature::setIsNewFeature(bool isNew) const
{
    UserDefaults::standard().setBool(keyFor(m_name), !isNew);
}

void KivraFeature::log(const QString& message, int level) const
{
    const QString entry = QLatin1Char('[') + m_name + QStringLiteral("] ") + message;
    // Levels above Error count as errors too. The flush writes an error out at once.
    if (level >= Error) {
        Log::error(entry);
        Log::flush();
    } else {
        Log::info(entry);
    }
}

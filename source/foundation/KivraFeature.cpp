#include "KivraFeature.h"

#include "UserDefaults.h"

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

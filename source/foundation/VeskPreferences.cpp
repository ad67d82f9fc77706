// VeskPreferences: service, analytics and application settings, and updates.

#include "foundation/VeskPreferences.h"

#include "foundation/RequestVideoFeature.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"

#include <QUuid>

#include <algorithm>

namespace Keys = VeskPreferencesKeys;

namespace {
UserDefaults& defaults()
{
    return UserDefaults::standard();
}

constexpr int kRequestContentAction = 13;
constexpr int kRequestContentActionIndex = 3;

// Converts all or nothing: a single element that is neither LongLong nor Double clears ok and
// drops the numbers already read. An empty list leaves ok true, so actions() takes a stored empty
// list as it is and does not go back to the registered one.
QList<int> numberList(const QVariantList& values, bool* ok)
{
    QList<int> numbers;
    *ok = true;
    for (const QVariant& value : values) {
        if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Double) {
            *ok = false;
            return {};
        }
        numbers << value.toInt();
    }
    return numbers;
}

// Bool is accepted too, so currentOrganizationId() turns a stored true into "1". Text is not a
// number here, even when it holds digits.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}
} // namespace

void VeskPreferences::flush()
{
    defaults().synchronize();
}

// --- Service, analytics, application

std::optional<QVariantMap> VeskPreferences::featureFlags()
{
    // The type check keeps "no flags stored" apart from "an empty map stored". parseFeatureFlags()
    // needs that difference: an empty map already counts as a first delivery that has happened.
    const QVariant stored = defaults().objectForKey(Keys::FeatureFlags);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return stored.toMap();
}

void VeskPreferences::setFeatureFlags(const QVariantMap& flags)
{
    defaults().setDictionary(Keys::FeatureFlags, flags);
    flush();
}

bool VeskPreferences::hasSentAppInstalledEvent()
{
    if (defaults().boolForKey(Keys::HasSentAppInstalledEvent))
        return true;
    // The mark is written before the answer goes back, so the caller that gets false has the one
    // chance to send the event; a failed send is not offered again.
    defaults().setBool(Keys::HasSentAppInstalledEvent, true);
    flush();
    return false;
}

QString VeskPreferences::alternateAnalyticsApi()
{
    return defaults().stringForKey(Keys::AlternateAnalyticsApi);
}

void VeskPreferences::setAlternateAnalyticsApi(const QString& address)
{
    defaults().setString(Keys::AlternateAnalyticsApi, address);
    flush();
}

bool VeskPreferences::shouldShowReview()
{
    // Asking changes nothing, so the answer stays true until the next counted upload: at 5 uploads
    // 5 % 5 is 0, at 7 the remainder is 2 and the answer is false.
    return defaults().integerForKey(Keys::NumberOfSuccesfulUploads) % 5 == 0;
}

void VeskPreferences::incrementNumberOfSuccesfulUploads()
{
    defaults().setInteger(Keys::NumberOfSuccesfulUploads,
                          defaults().integerForKey(Keys::NumberOfSuccesfulUploads) + 1);
    flush();
}

bool VeskPreferences::shouldShowPrizeSteps()
{
    return defaults().boolForKey(Keys::ShowPrizeSteps);
}

void VeskPreferences::setShowPrizeSteps(bool show)
{
    defaults().setBool(Keys::ShowPrizeSteps, show);
    flush();
}

bool VeskPreferences::shouldShowFailedUploadsFolderAlert()
{
    return defaults().boolForKey(Keys::ShouldShowFailedUploadsMessage);
}

void VeskPreferences::failedUploadsFolderAlertShown()
{
    // The registered default is true, so the alert is wanted until this stores false over it.
    defaults().setBool(Keys::ShouldShowFailedUploadsMessage, false);
}

QString VeskPreferences::lastVersion()
{
    return defaults().stringForKey(Keys::LastVersion);
}

void VeskPreferences::save()
{
    // From here on lastVersion() answers the running version. Code that compares it with the
    // version of the previous run has to read it before this call.
    defaults().setString(Keys::LastVersion, BuildInfo::shortVersion());
    flush();
}

QString VeskPreferences::applicationUniqueIdentifer()
{
    return defaults().stringForKey(Keys::ApplicationUniqueIdentifier);
}

void VeskPreferences::registerApplicationUniqueIdentifer()
{
    // An empty identifier identifies nothing, so it is replaced like a missing one.
    if (!applicationUniqueIdentifer().isEmpty())
        return;
    defaults().setString(Keys::ApplicationUniqueIdentifier,
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    flush();
}

QString VeskPreferences::currentOrganizationId()
{
    // Reading can write. A stored text, even an empty one, is answered unchanged; a stored 42
    // becomes "42" and a missing value "0". The text is stored back, so the next call returns at
    // the type check.
    const QVariant stored = defaults().objectForKey(Keys::CurrentOrganizationId);
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    // Older versions kept a number. Values that are no number at all count as 0.
    const qint64 number = isNumber(stored) ? stored.toLongLong() : 0;
    const QString text = QString::number(number);
    setCurrentOrganizationId(text);
    return text;
}

void VeskPreferences::setCurrentOrganizationId(const QString& identifier)
{
    defaults().setString(Keys::CurrentOrganizationId, identifier);
    flush();
}

qint64 VeskPreferences::lastUserId()
{
    return defaults().integerForKey(Keys::LastUserId);
}

void VeskPreferences::setCurrentUserId(qint64 userId)
{
    defaults().setInteger(Keys::LastUserId, userId);
}

QList<int> VeskPreferences::actions()
{
    bool ok = false;
    QList<int> list = numberList(defaults().arrayForKey(Keys::SaveActions), &ok);
    // A stored list with an unreadable element is not repaired but replaced as a whole by the
    // registered list, for this answer only.
    if (!ok)
        list = numberList(defaults().registeredValue(Keys::SaveActions).toList(), &ok);
    // Lists of three entries or fewer are left alone, and so is one with 13 already at index 3.
    // Otherwise {1, 2, 3, 4, 5} is answered as {1, 2, 3, 13, 4, 5}.
    if (RequestVideoFeature().isNewFeature() && !defaults().boolForKey(Keys::SaveActionsUserSet) &&
        list.size() > kRequestContentActionIndex &&
        list.at(kRequestContentActionIndex) != kRequestContentAction) {
        // Existing entries go first so that 13 appears once: {1, 2, 13, 4} shrinks to {1, 2, 4}
        // and comes out as {1, 2, 4, 13}.
        list.removeAll(kRequestContentAction);
        // Removing the entries may have shortened the list below the wanted place.
        list.insert(std::min<qsizetype>(kRequestContentActionIndex, list.size()), kRequestContentAction);
    }
    return list;
}

void VeskPreferences::setActions(const QList<int>& actions, bool byUser)
{
    QVariantList values;
    values.reserve(actions.size());
    for (int action : actions)
        values << qint64(action);
    // The values were widened to qint64 because numberList() accepts LongLong and not plain int.
    // The user mark below is set but never cleared here; once set, actions() no longer moves or
    // adds 13, so the user's own arrangement stands.
    defaults().setArray(Keys::SaveActions, values);
    if (byUser)
        defaults().setBool(Keys::SaveActionsUserSet, true);
    flush();
}

bool VeskPreferences::shouldShowOnboardingToMail(const QString& email)
{
    // Despite its name, the key lists the addresses that have already seen the onboarding, so
    // being on the list means not showing it. The comparison is exact, including upper and lower
    // case.
    return !defaults().stringArrayForKey(Keys::ShouldShowOnboarding).contains(email);
}

void VeskPreferences::setShouldShowOnboardingToMail(const QString& email)
{
    QStringList seen = defaults().stringArrayForKey(Keys::ShouldShowOnboarding);
    // Taking the address off the list makes shouldShowOnboardingToMail() answer true for it again.
    seen.removeAll(email);
    defaults().setObject(Keys::ShouldShowOnboarding, seen);
    flush();
}

void VeskPreferences::setOnboardingViewedFor(const QString& email)
{
    QStringList seen = defaults().stringArrayForKey(Keys::ShouldShowOnboarding);
    // Keeps each address on the list once and saves a write when nothing would change.
    if (seen.contains(email))
        return;
    seen << email;
    defaults().setObject(Keys::ShouldShowOnboarding, seen);
}

bool VeskPreferences::screenRecordingPermissionRequested()
{
    return defaults().boolForKey(Keys::ScreenRecordingPermission);
}

void VeskPreferences::setScreenRecordingPermissionRequested(bool requested)
{
    defaults().setBool(Keys::ScreenRecordingPermission, requested);
}

bool VeskPreferences::shouldPromptOnLimitReached()
{
    // Tests for a value rather than for true, so a stored false is kept and only a key without a
    // value is set to true.
    if (!defaults().objectForKey(Keys::ShouldPromptOnLimitReached).isValid())
        defaults().setBool(Keys::ShouldPromptOnLimitReached, true);
    return defaults().boolForKey(Keys::ShouldPromptOnLimitReached);
}

bool VeskPreferences::shouldShowIconInDock()
{
    return defaults().boolForKey(Keys::ShowIconInDock);
}

void VeskPreferences::setShowIconInDock(bool show)
{
    defaults().setBool(Keys::ShowIconInDock, show);
}

bool VeskPreferences::launchAtLogin()
{
    return defaults().boolForKey(Keys::LaunchAtLogin);
}

bool VeskPreferences::launchAtLoginKeyExist()
{
    // Tells a stored false from no choice at all, which launchAtLogin() cannot. This relies on
    // generateAppDefaults() having no entry for the key.
    return defaults().objectForKey(Keys::LaunchAtLogin).isValid();
}

void VeskPreferences::setLaunchAtLogin(bool launch)
{
    defaults().setBool(Keys::LaunchAtLogin, launch);
}

bool VeskPreferences::shouldShowLaunchAtLogin()
{
    return defaults().boolForKey(Keys::ShouldShowLaunchAtLogin);
}

void VeskPreferences::setShouldShowLaunchAtLogin(bool show)
{
    defaults().setBool(Keys::ShouldShowLaunchAtLogin, show);
}

// --- Updates

bool VeskPreferences::appUpdateDownloaded()
{
    return defaults().boolForKey(Keys::AppUpdateDownloaded);
}

void VeskPreferences::setAppUpdateDownloaded(bool downloaded)
{
    defaults().setBool(Keys::AppUpdateDownloaded, downloaded);
}

bool VeskPreferences::appUpdatesAreDeferred()
{
    const QDateTime until = defaults().dateForKey(Keys::AppUpdatesDeferred);
    // A missing date is invalid and means not deferred. The comparison is strict, so the deferral
    // ends at the very moment stored, and a date in the past needs no clearing.
    return until.isValid() && until > QDateTime::currentDateTimeUtc();
}

void VeskPreferences::preventAppUpdateUntil(const QDateTime& date)
{
    defaults().setDate(Keys::AppUpdatesDeferred, date);
}

qint64 VeskPreferences::lastUpdatedBuild()
{
    return defaults().integerForKey(Keys::LastUpdatedBuild);
}

void VeskPreferences::setLastUpdatedBuild(qint64 build)
{
    defaults().setInteger(Keys::LastUpdatedBuild, build);
    flush();
}

QDateTime VeskPreferences::lastUpdatedDate()
{
    return defaults().dateForKey(Keys::LastUpdatedDate);
}

void VeskPreferences::setLastUpdatedDate()
{
    defaults().setDate(Keys::LastUpdatedDate, QDateTime::currentDateTimeUtc());
    flush();
}

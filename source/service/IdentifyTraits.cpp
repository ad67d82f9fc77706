/*
 * Builds the map of traits for an account from its e-mail, four permission states and the current
 * values of selected settings. The candidates come from the generated application defaults, and
 * each must pass the type test, be known to the settings store and satisfy isTraitKey. The
 * finished map goes through SecretRedactor before it is returned.
 */
#include "service/IdentifyTraits.h"

#include "foundation/PermissionsCheck.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "service/AnalyticsSettings.h"
#include "service/SecretRedactor.h"
#include "service/VSKAccount.h"

#include <QSet>
#include <QStringList>

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A key "contains neither a space nor 'shortcut'", ignoring case and accents.
bool mentionsSpaceOrShortcut(const QString& key)
{
    QString folded;
    // Form KD splits an accented letter into its base letter and a mark, which the loop drops, so
    // "Shórtcut" folds to "shortcut". It also turns a no-break space into a plain one, which the
    // test below then finds.
    for (const QChar c : key.normalized(QString::NormalizationForm_KD)) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    folded = folded.toCaseFolded();
    return folded.contains(QLatin1Char(' ')) || folded.contains(QLatin1String("shortcut"));
}

bool isTextOrNumber(const QVariant& value)
{
    // Booleans count as well; types not listed here, such as dates, byte arrays, lists and maps,
    // do not.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}
} // namespace

bool IdentifyTraits::isTraitKey(const QString& key)
{
    static const QStringList prefixes{QStringLiteral("NS"), QStringLiteral("AK"),   QStringLiteral("METAL_"),
                                      QStringLiteral("MS"), QStringLiteral("com."), QStringLiteral("Apple")};
    if (mentionsSpaceOrShortcut(key) || key == QLatin1String("accountv5") || AnalyticsSettings::isOwnKey(key))
        return false;
    // Compares with case, so "MSLevel" is refused while "msLevel" passes.
    for (const auto& prefix : prefixes) {
        if (key.startsWith(prefix, Qt::CaseSensitive))
            return false;
    }
    return true;
}

QVariantMap IdentifyTraits::forAccount(const VSKAccount& account)
{
    const PermissionsCheck& permissions = PermissionsCheck::shared();
    QVariantMap traits{
        {QStringLiteral("email"), account.email()},
        {QStringLiteral("permissions"),
         QVariantMap{
             {QStringLiteral("screen_record"),
              boolText(permissions.hasPermission(PermissionsCheck::ScreenRecording))},
             {QStringLiteral("camera"), boolText(permissions.hasPermission(PermissionsCheck::Camera))},
             {QStringLiteral("mic"), boolText(permissions.hasPermission(PermissionsCheck::Microphone))},
             {QStringLiteral("automation"),
              boolText(permissions.hasPermission(PermissionsCheck::Automation))},
         }},
    };

    UserDefaults& defaults = UserDefaults::standard();
    // Gathers stored and registered keys into one set, so a generated default qualifies when its
    // key is known from either source.
    QSet<QString> allKeys;
    for (const auto& key : defaults.storedKeys())
        allKeys.insert(key);
    const QVariantMap registered = defaults.registeredDefaults();
    for (auto it = registered.cbegin(); it != registered.cend(); ++it)
        allKeys.insert(it.key());

    const QVariantMap appDefaults = VeskPreferences::generateAppDefaults();
    for (auto it = appDefaults.cbegin(); it != appDefaults.cend(); ++it) {
        // Tests the type of the default, not of the current value; a setting whose default is a
        // list is skipped even if a text is stored now.
        if (!isTextOrNumber(it.value()) || !allKeys.contains(it.key()) || !isTraitKey(it.key()))
            continue;
        // A stored value of another kind (a date, data, a list) stays home.
        const QVariant current = defaults.objectForKey(it.key());
        if (isTextOrNumber(current))
            traits.insert(it.key(), current);
    }
    // Runs last so that it covers the settings values along with the e-mail and permissions.
    return SecretRedactor::redacted(traits).toMap();
}

#pragma once

#include <QString>
#include <QVariantMap>

class VSKAccount;

// The traits the analytics client sends with "identify": the account's e-mail,
// the granted permissions, and the registered settings whose default is a text
// or a number, with their current values.
class IdentifyTraits
{
public:
    IdentifyTraits() = delete;

    // {"email", "permissions": {"screen_record", "camera", "mic", "automation"}
    // as "true"/"false", <setting key>: <current value>, ...}. Secret values
    // are replaced by "[redacted]".
    static QVariantMap forAccount(const VSKAccount& account);

    // Whether a settings key may go out as a trait: no space and no "shortcut"
    // (any case or accents), none of the prefixes "NS", "AK", "METAL_", "MS",
    // "com.", "Apple" (case counts), not "accountv5" and not one of the
    // analytics settings themselves.
    static bool isTraitKey(const QString& key);
};

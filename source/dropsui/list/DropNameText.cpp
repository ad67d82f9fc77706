/*
 * Filters the characters of a typed drop name and cuts the extension off a name for display, both
 * on copies.
 */
#include "dropsui/list/DropNameText.h"

#include <cstring>

namespace DropNameText {

QString cleaned(const QString& typed)
{
    QString result;
    result.reserve(typed.size());
    for (const QChar character : typed) {
        // strchr also matches the string's terminator, so NUL is ruled out separately and stays in
        // the name. The 128 limit keeps the cast to char from folding other characters onto
        // removed ones.
        if (character.unicode() < 128 &&
            std::strchr(RemovedCharacters, char(character.unicode())) != nullptr && character.unicode() != 0)
            continue;
        result.append(character);
    }
    return result;
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0)
        return name;
    // Only the last extension goes: "a.tar.gz" becomes "a.tar".
    return name.left(dot);
}

} // namespace DropNameText

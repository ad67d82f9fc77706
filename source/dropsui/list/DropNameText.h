#pragma once

#include <QString>

// The texts of renaming a drop in its row.
namespace DropNameText {

// The characters a drop name may not hold: / \ ? % * ! | " < >
inline constexpr char RemovedCharacters[] = "/\\?%*!|\"<>";

// The typed name with every removed character taken out.
QString cleaned(const QString& typed);
// What the name field shows: the name without its extension.
QString withoutExtension(const QString& name);

} // namespace DropNameText

/*
 * Answers "Super" for one pair of context and text; otherwise a null string tells Qt that no
 * translation was found here.
 */
#include "foundation/ui/controls/SuperKeyTranslator.h"

#include <cstring>

QString SuperKeyTranslator::translate(const char* context, const char* sourceText, const char* disambiguation,
                                      int n) const
{
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (context && sourceText && std::strcmp(context, "QShortcut") == 0 &&
        std::strcmp(sourceText, "Meta") == 0)
        return QStringLiteral("Super");
    return {};
}

/*
 * Looks up the code by position in a fixed table: 3 and 9 both give "vi", and -1 or 10 falls back
 * to "fu".
 */
#include "service/ActionTypeCode.h"

#include <array>

QString ActionTypeCode::forActionType(qint64 actionType)
{
    static const std::array<const char*, 10> codes = {"fu", "sc", "as", "vi", "av",
                                                      "gi", "ag", "au", "bo", "vi"};
    if (actionType < 0 || actionType >= qint64(codes.size()))
        return QStringLiteral("fu");
    return QString::fromLatin1(codes[size_t(actionType)]);
}

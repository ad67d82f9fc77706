#pragma once

#include <QString>

// The two-letter code that tells the service what kind of content a new drop
// holds, from the upload's action type.
class ActionTypeCode
{
public:
    static QString forActionType(qint64 actionType);
};

#pragma once

#include <QString>

// Whether a whole text is an e-mail address of the usual shape.
class VeskEmailValidation
{
public:
    static bool validate(const QString& text);
};

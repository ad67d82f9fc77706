#pragma once

#include "foundation/KivraFeature.h"

// The request-content feature (action 13 of the actions toolbar).
class RequestVideoFeature : public KivraFeature
{
public:
    RequestVideoFeature() : KivraFeature(QStringLiteral("RequestVideo")) {}
};

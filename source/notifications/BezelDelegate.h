#pragma once

// The handle of a shown bezel notice.
class BezelDelegate
{
public:
    virtual ~BezelDelegate() = default;
    // Fades the notice out now and closes it. A second call, or one after its
    // time to live has already hidden it, does nothing.
    virtual void hide() = 0;
};

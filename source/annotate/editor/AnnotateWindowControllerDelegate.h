#pragma once

// What an editor window's controller knows of the manager that opened it.
class AnnotateWindowControllerDelegate
{
public:
    virtual ~AnnotateWindowControllerDelegate() = default;
    virtual void hidePickers() = 0;
};

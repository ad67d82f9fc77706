#pragma once

#include <QtPlugin>

// What the media module offers: the addresses of the media libraries'
// functions the application calls, in the order of MediaFunctionList.h, with
// their names so the executable can check that the module was built from the
// same list. The module links the media libraries; the executable does not, so
// loading the module is what maps them (see MediaModule).
class MediaLibrary
{
public:
    virtual ~MediaLibrary() = default;
    virtual int functionCount() const = 0;
    virtual const char* const* functionNames() const = 0;
    virtual void* const* functions() const = 0;
};

#define MediaLibrary_iid "com.halvex.Kivra.MediaLibrary/1"
Q_DECLARE_INTERFACE(MediaLibrary, MediaLibrary_iid)

#pragma once

#include <QString>

class KeyedArchiver;

// An object that can be written into a keyed archive. The class name is the tag
// the archive stores and the reader checks against the classes it accepts.
class Archivable
{
public:
    virtual ~Archivable() = default;

    virtual QString archiveClassName() const = 0;
    // Writes the object's keys; subclasses call their base first.
    virtual void encodeWithArchiver(KeyedArchiver& archiver) const = 0;
};

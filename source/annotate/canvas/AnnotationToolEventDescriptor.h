#pragma once

#include <QString>

// Names the analytics event sent when the current tool changes.
class AnnotationToolEventDescriptor
{
public:
    // The tool's image name with spaces turned into "_", "_selected" appended,
    // lower-cased; empty for a number that is not a tool.
    static QString getEventNameFor(int tool);
};

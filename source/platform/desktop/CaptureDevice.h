#pragma once

#include <QMetaType>
#include <QString>

// A device a recording can capture from. Microphones are the sound server's
// sources that are not monitors of an output: the unique id is the source's
// name, the localized name its description. A device of another medium (a
// camera) offers no audio.
struct CaptureDevice
{
    enum class Medium
    {
        Audio,
        Video
    };

    QString uniqueId;
    QString localizedName;
    Medium medium = Medium::Audio;

    bool hasAudio() const { return medium == Medium::Audio; }
    bool operator==(const CaptureDevice& other) const = default;
};

Q_DECLARE_METATYPE(CaptureDevice)

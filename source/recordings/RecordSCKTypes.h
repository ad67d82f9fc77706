/*
 * Holds the small vocabularies of the recording code and the functions that turn their text forms
 * into values and back. The text lookups match exactly, including case, and return an empty
 * optional for anything else, so callers have to handle unknown text.
 */
#pragma once

#include <QString>

#include <optional>

// The settings keys the capture preparation writes for the rest of the
// recording code.
enum class RecordSCKParams
{
    saveDirectory,
    recordMic,
    recordSA,
    micDevice
};

namespace RecordSCKParamsText {
// The empty string after the switch is reached only by a number cast to the enum that names none
// of its keys.
inline QString rawValue(RecordSCKParams key)
{
    switch (key) {
    case RecordSCKParams::saveDirectory:
        return QStringLiteral("saveDirectory");
    case RecordSCKParams::recordMic:
        return QStringLiteral("recordMic");
    case RecordSCKParams::recordSA:
        return QStringLiteral("recordSA");
    case RecordSCKParams::micDevice:
        return QStringLiteral("micDevice");
    }
    return {};
}
// Compares with the output of rawValue, so each spelling stands in one place. A new key has to be
// added to this list as well as to the switch, or its text is not recognised.
inline std::optional<RecordSCKParams> fromRawValue(const QString& text)
{
    for (RecordSCKParams key : {RecordSCKParams::saveDirectory, RecordSCKParams::recordMic,
                                RecordSCKParams::recordSA, RecordSCKParams::micDevice})
        if (rawValue(key) == text)
            return key;
    return std::nullopt;
}
} // namespace RecordSCKParamsText

// Container and extension of the movie.
enum class VideoFormat
{
    mov = 0,
    mp4 = 1
};

// Every value other than mp4 gives "mov".
inline QString videoFormatExtension(VideoFormat format)
{
    return format == VideoFormat::mp4 ? QStringLiteral("mp4") : QStringLiteral("mov");
}
inline std::optional<VideoFormat> videoFormatFromRawValue(const QString& text)
{
    if (text == QLatin1String("mov"))
        return VideoFormat::mov;
    if (text == QLatin1String("mp4"))
        return VideoFormat::mp4;
    return std::nullopt;
}

// The desktop behind the windows.
enum class BackgroundType
{
    wallpaper,
    clear,
    black,
    white,
    red,
    green,
    yellow,
    orange,
    gray,
    blue,
    custom
};

// The kinds of capture.
enum class StreamType
{
    display,
    window,
    windows,
    application,
    area,
    audio
};

// prepRecord depends on the empty result to refuse a kind: "area" is found, while "Area" or an
// empty text is not. The table is static, so it is set up once and not at each call.
inline std::optional<StreamType> streamTypeFromKind(const QString& kind)
{
    static const struct
    {
        const char* text;
        StreamType type;
    } table[] = {{"display", StreamType::display}, {"window", StreamType::window},
                 {"windows", StreamType::windows}, {"application", StreamType::application},
                 {"area", StreamType::area},       {"audio", StreamType::audio}};
    for (const auto& entry : table)
        if (kind == QLatin1String(entry.text))
            return entry.type;
    return std::nullopt;
}

// Window levels of the floating windows of a recording.
struct RecordScreenLevel
{
    static constexpr int screenSaverLevel0 = 1000;
    static constexpr int screenSaverLevel1 = 1001;
    static constexpr int screenSaverLevel2 = 1002;
    static constexpr int screenSaverLevel3 = 1003;
};

#pragma once

#include "foundation/PlatformError.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Turning a recorded movie into an MP4 file, for code that sits below the
// video subsystem. The video subsystem installs the real conversion. Without
// one, every conversion fails at once with an error, so that a caller keeps
// the movie where it is and finds it again later.
class MovieExport
{
public:
    MovieExport() = delete;

    static inline const QString ErrorDomain = QStringLiteral("Kivra.MovieExport");

    // The completion gets the MP4 file written, or no file and an error; it
    // may run on any thread, exactly once.
    using Completion = std::function<void(std::optional<QUrl> file, std::optional<PlatformError> error)>;
    using Exporter = std::function<void(const QString& moviePath, Completion completion)>;

    static void exportToMP4WithVideoPath(const QString& moviePath, Completion completion);
    // Replaces the conversion; an empty function removes it.
    static void install(Exporter exporter);
};

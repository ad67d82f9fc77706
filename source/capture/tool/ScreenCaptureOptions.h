#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of kivra-screencapture (see ScreenshotTool.h for the flags).
// Single-letter flags may be grouped ("-xc"); a value follows its letter
// directly ("-R10,20,300,200") or as the next argument.
struct ScreenCaptureOptions
{
    std::optional<QRect> rect;              // -R
    std::optional<quint32> windowId;        // -l
    bool pickWindow = false;                // -W
    bool interactive = false;               // -i
    bool silent = false;                    // -x
    bool clipboard = false;                 // -c
    int delaySeconds = 0;                   // -T
    QString format = QStringLiteral("png"); // -t: png, jpg (jpeg), bmp
    // -t was given: with -c the hand-over is then written as that upload's file.
    bool formatGiven = false;
    QString outputPath;

    // Nothing, with the reason in error, when the arguments make no sense.
    static std::optional<ScreenCaptureOptions> parse(const QStringList& arguments, QString* error);
};

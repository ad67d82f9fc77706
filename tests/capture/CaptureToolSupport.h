#pragma once

#include "platform/desktop/ScreenshotTool.h"

#include "support/TestEnvironment.h"

#include <QProcessEnvironment>
#include <QString>

// The capture tool as the build makes it, beside the application.
inline const QString kCaptureTool = QStringLiteral(KIVRA_BINARY_DIR "/source/kivra-screencapture");

// Points a runner at the built tool, on the given display (empty: ours), with
// its child-process record in the test's folder.
inline void useBuiltCaptureTool(ScreenshotTool& tool, const QProcessEnvironment& display = {})
{
    tool.setExecutablePath(kCaptureTool);
    if (!display.isEmpty())
        tool.setProcessEnvironment(display);
    tool.setRegistryPath(TestEnvironment::root() + QStringLiteral("/children.json"));
}

// Runs before main(): the web engine reads its schemes and switches once, when
// it starts, so they must be in place before the QApplication exists. Tests run
// as root in CI, where Chromium's sandbox cannot start, and have no GPU.
#include "service/ui/signin/OrvaneSchemeHandler.h"
#include "service/ui/signin/WebPanelSchemeHandler.h"

#include <QCoreApplication>

namespace {
const bool kWebEngineReady = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const bool orvane = OrvaneSchemeHandler::registerScheme();
    return WebPanelSchemeHandler::registerScheme() && orvane;
}();
} // namespace

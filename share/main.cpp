// kivrashare: hands a file, several files, an image, a text or a link to
// Kivra (see ShareViewController.h). It needs no display.
#include "ShareViewController.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PasteboardNamedStore.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivrashare"));
    PasteboardNamedStore pasteboard(Pasteboard::kivraPasteboardName);
    ShareViewController controller(app.arguments().mid(1), &pasteboard, STDIN_FILENO);
    QObject::connect(&controller, &ShareViewController::finished, &app, [] { QCoreApplication::exit(0); });
    const int status = controller.loadView();
    if (status != 0)
        return status;
    return app.exec();
}

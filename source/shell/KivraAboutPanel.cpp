/*
 * Builds the about box's text from the build's data and keeps at most one box alive, held in a
 * static guarded pointer. show() creates the box only when there is none, then shows and raises it
 * in either case.
 */
#include "shell/KivraAboutPanel.h"

#include "foundation/VeskConstants.h"
#include "platform/BuildInfo.h"
#include "platform/Log.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>

QString KivraAboutPanel::versionLine()
{
    // With version 2.1 and build 45 this gives "Version 2.1 (45)". Both values go into one arg()
    // call, so a percent sign with a digit inside the first is not taken for a place to fill.
    return QStringLiteral("Version %1 (%2)")
        .arg(VeskConstants::textOrNull(BuildInfo::shortVersion()),
             VeskConstants::textOrNull(BuildInfo::buildNumber()));
}

QString KivraAboutPanel::text()
{
    const QString environment = BuildInfo::environment();
    // The box reads this as HTML, so the inserted values are escaped; otherwise an angle bracket
    // or ampersand in them would be read as markup.
    QString text = QStringLiteral("<h3>Kivra</h3><p>%1</p><p>%2</p>")
                       .arg(versionLine().toHtmlEscaped(), Copyright.toHtmlEscaped());
    if (!environment.isEmpty())
        text += QStringLiteral("<p>Environment: %1</p>").arg(environment.toHtmlEscaped());
    return text;
}

QMessageBox* KivraAboutPanel::show()
{
    // Turns null by itself when the closed box is deleted, so the next call builds a new box
    // instead of touching a dead one.
    static QPointer<QMessageBox> shown;
    if (!shown) {
        // QMessageBox::about's box, kept modeless so the tray stays usable.
        auto* box = new QMessageBox(QMessageBox::NoIcon, Title, text(), QMessageBox::Ok);
        box->setObjectName(QStringLiteral("aboutKivra"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::RichText);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The application's icon, else the mark the alerts show.
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull())
            icon = QIcon(QStringLiteral(":/images/vesk_ico_header.svg"));
        box->setIconPixmap(icon.pixmap(64, 64));
        box->setModal(false);
        shown = box;
    }
    Log::info(QStringLiteral("[about] shown: Kivra %1").arg(versionLine()));
    shown->show();
    shown->raise();
    shown->activateWindow();
    // Valid only while the box is open, since closing deletes it; a caller that keeps it needs a
    // guarded pointer as well.
    return shown;
}

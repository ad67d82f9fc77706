/*
 * Keeps one colour dialog and one font dialog in function-local guarded pointers, which the panel
 * getters fill on demand and the IfExists forms only read. A QPointer turns null when its dialog
 * is destroyed, so a later request builds a new dialog instead of returning a dangling pointer.
 */
#include "annotate/controls/SharedPanels.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontDialog>
#include <QPointer>

namespace {

QPointer<QColorDialog>& colorDialog()
{
    static QPointer<QColorDialog> dialog;
    return dialog;
}

QPointer<QFontDialog>& fontDialog()
{
    static QPointer<QFontDialog> dialog;
    return dialog;
}

// The panels have no parent window: delete them with the application.
template <typename Dialog> void deleteAtExit(Dialog* dialog)
{
    // The dialog is the receiver, so destroying it earlier also drops the connection. qApp must
    // exist before the first panel is requested.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
}

} // namespace

QColorDialog* SharedPanels::colorPanel()
{
    if (!colorDialog()) {
        auto* dialog = new QColorDialog;
        dialog->setObjectName(QStringLiteral("sharedColorPanel"));
        dialog->setModal(false);
        dialog->setOption(QColorDialog::NoButtons, false);
        deleteAtExit(dialog);
        colorDialog() = dialog;
    }
    return colorDialog();
}

QColorDialog* SharedPanels::colorPanelIfExists()
{
    return colorDialog();
}

QFontDialog* SharedPanels::fontPanel()
{
    if (!fontDialog()) {
        auto* dialog = new QFontDialog;
        dialog->setObjectName(QStringLiteral("sharedFontPanel"));
        dialog->setModal(false);
        deleteAtExit(dialog);
        fontDialog() = dialog;
    }
    return fontDialog();
}

QFontDialog* SharedPanels::fontPanelIfExists()
{
    return fontDialog();
}

void SharedPanels::closePanels()
{
    // Closing only hides a dialog, since delete-on-close is not set here; the next request returns
    // the same one.
    if (colorDialog())
        colorDialog()->close();
    if (fontDialog())
        fontDialog()->close();
}

/*
 * Turns a failed desktop open into an alert whose second button copies what could not be opened.
 * install() registers a handler that passes failures to show(), which has alertFor() build the
 * alert and copiedText() choose the text. The click arrives later, so the callback keeps its own
 * copy of that text.
 */
#include "shell/KivraOpenFailedAlert.h"

#include "foundation/ui/windows/KivraAlert.h"
#include "platform/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

QString KivraOpenFailedAlert::copiedText(const DesktopOpener::Failure& failure)
{
    // For a mail with an attachment this is the file's path, not the recipient; the recipient can
    // still be selected in the alert's text.
    return failure.attachment.isEmpty() ? failure.target : failure.attachment;
}

std::unique_ptr<KivraAlert> KivraOpenFailedAlert::alertFor(const DesktopOpener::Failure& failure)
{
    QString message;
    QString informative;
    switch (failure.kind) {
    case DesktopOpener::Failure::Address:
        message = AddressMessage;
        informative = QStringLiteral("Your desktop has no program that opens it. Copy the address and open "
                                     "it yourself:\n\n%1")
                          .arg(failure.target);
        break;
    case DesktopOpener::Failure::Folder:
        message = FolderMessage;
        informative =
            failure.attachment.isEmpty()
                ? QStringLiteral("Your desktop has no file manager that shows it. It is here:\n\n%1")
                      .arg(failure.target)
                : QStringLiteral("Your desktop has no file manager that shows it. The file is here:"
                                 "\n\n%1")
                      .arg(failure.attachment);
        break;
    case DesktopOpener::Failure::Mail:
        message = MailMessage;
        // The two-argument arg() fills both places in one pass, so a "%2" inside the target is not
        // mistaken for the attachment's place.
        informative = failure.attachment.isEmpty()
                          ? QStringLiteral("Your desktop has no mail program that writes it. Write to %1 "
                                           "yourself.")
                                .arg(failure.target)
                          : QStringLiteral("Your desktop has no mail program that writes it. Write to %1 "
                                           "yourself and attach this file:\n\n%2")
                                .arg(failure.target, failure.attachment);
        break;
    }
    auto alert = KivraAlert::alertWithMessage(message, QStringLiteral("OK"), CopyTitle, informative);
    alert->setAlertStyle(KivraAlert::Warning);
    // Index 1 is "Copy", following the order of the titles passed above; the size check keeps
    // at(1) within range.
    if (alert->alertButtons().size() == 2)
        alert->alertButtons().at(1)->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The address, path or file is in the informative text: the user selects it there.
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return alert;
}

void KivraOpenFailedAlert::show(const DesktopOpener::Failure& failure)
{
    std::unique_ptr<KivraAlert> alert = alertFor(failure);
    const QString copied = copiedText(failure);
    // release() gives up ownership because the sheet outlives this function. The text is captured
    // by value since the failure is only a reference and may be gone when the user clicks.
    alert.release()->beginSheetModalForWindow(nullptr, [copied](int response) {
        if (response != KivraAlert::SecondButtonReturn)
            return;
        QGuiApplication::clipboard()->setText(copied);
        Log::info(QStringLiteral("[desktop] copied %1 from the alert").arg(copied));
    });
}

void KivraOpenFailedAlert::install()
{
    DesktopOpener::setFailureHandler([](const DesktopOpener::Failure& failure) { show(failure); });
}

void KivraOpenFailedAlert::uninstall()
{
    DesktopOpener::setFailureHandler({});
}

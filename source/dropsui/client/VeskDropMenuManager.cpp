/*
 * Carries out the menu actions on drops: copying links and embed code, saving to a chosen file,
 * and opening in the browser. The copy methods build their text and pass it to DropClipboard;
 * where reportFailure() checks the result, a refusal is shown to the user. Saving has two stages:
 * downloadDrop() asks for a path on this object's thread, then saveChosenFile() writes on a pool
 * thread and reports back on the application's thread.
 */
#include "dropsui/client/VeskDropMenuManager.h"

#include "drops/URLEscaping.h"
#include "dropsui/client/DropClipboard.h"
#include "dropsui/client/DropLinkNotices.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"
#include "service/WorkspaceLinks.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

namespace {
void trackCopy(int type, QObject* sender)
{
    AnalyticsReporter::shared().trackEvent(
        KivraConstants::TrackIdItemCopied,
        {{QStringLiteral("type"), VeskDropMenuManager::copyContentTypeString(type)},
         {QStringLiteral("method"), QStringLiteral("click")}},
        VeskDropMenuManager::eventSource(sender));
}

// Hands the result back unchanged, so a caller can show the failure and test for it in one
// condition.
bool reportFailure(bool written)
{
    if (!written)
        DropLinkNotices::shared().copyFailed(QStringLiteral("The clipboard did not take the link."));
    return written;
}
} // namespace

VeskDropMenuManager::VeskDropMenuManager(QObject* parent) : QObject(parent) {}

VeskDropMenuManager& VeskDropMenuManager::sharedManager()
{
    // Made once, also when first asked from two threads at the same time.
    static VeskDropMenuManager* const instance = new VeskDropMenuManager(QCoreApplication::instance());
    return *instance;
}

QString VeskDropMenuManager::copyContentTypeString(int type)
{
    switch (type) {
    case ShareLink:
        return QStringLiteral("link_normal");
    case DirectLink:
        return QStringLiteral("link_direct");
    case DownloadLink:
        return QStringLiteral("link_download");
    case EmbedCode:
        return QStringLiteral("embed_code");
    // Any type without a case of its own is recorded as plain content.
    default:
        return QStringLiteral("content");
    }
}

QString VeskDropMenuManager::eventSource(const QObject* sender)
{
    // Gives the sender's class name, such as QPushButton for a plain button.
    return sender ? QString::fromLatin1(sender->metaObject()->className()) : QString();
}

bool VeskDropMenuManager::copyLinkForDrops(const QList<VSKDropRef>& drops, QObject* sender)
{
    if (drops.isEmpty())
        return false;
    // The result is not passed through reportFailure(), so this method itself shows no notice,
    // neither on failure nor on success.
    const bool written = DropClipboard::copyDropsToClipboard(drops, sender);
    if (written)
        trackCopy(ShareLink, sender);
    return written;
}

bool VeskDropMenuManager::copyDirectLinkForDrops(const QList<VSKDropRef>& drops, QObject* sender)
{
    QStringList links;
    for (const VSKDropRef& drop : drops) {
        // Null drops and drops without a direct link are left out, so three drops may give two
        // lines. If none remain, the clipboard is not touched.
        if (drop && !drop->directURL().isEmpty())
            links << drop->directURL().toString(QUrl::FullyEncoded);
    }
    if (links.isEmpty())
        return false;
    if (!reportFailure(DropClipboard::copyTextToClipboard(links.join(QLatin1Char('\n')))))
        return false;
    notifyLinkCopiedForDrops(drops, DirectLink);
    trackCopy(DirectLink, sender);
    return true;
}

bool VeskDropMenuManager::copyDownloadLinkForDrops(const QList<VSKDropRef>& drops, QObject* sender)
{
    QStringList links;
    for (const VSKDropRef& drop : drops) {
        if (!drop || drop->downloadURL().isEmpty())
            continue;
        // Decoded before encoding, so an escape already in the link is kept as it is.
        const QString text = drop->downloadURL().toString(QUrl::FullyEncoded);
        links << URLEscaping::addingPercentEncodingForURLQuery(
            URLEscaping::removingPercentEncoding(text).value_or(text));
    }
    // Without any download link the clipboard is emptied (an empty text).
    if (!reportFailure(DropClipboard::copyTextToClipboard(links.join(QLatin1Char('\n')))))
        return false;
    notifyLinkCopiedForDrops(drops, DownloadLink);
    trackCopy(DownloadLink, sender);
    return true;
}

bool VeskDropMenuManager::copyGifToMail(const VSKDropRef& drop, QObject* sender)
{
    Q_UNUSED(sender);
    // The snippet needs both links.
    if (!drop || drop->shareURL().isEmpty() || drop->directURL().isEmpty())
        return false;
    if (!reportFailure(DropClipboard::copyGifToClipboard(drop)))
        return false;
    notifyLinkCopiedForDrops({drop}, GifEmbedForMail);
    return true;
}

bool VeskDropMenuManager::copyEmbedCodeForDrop(const VSKDropRef& drop, QObject* sender)
{
    // Without a share link there is nothing to embed.
    if (!drop || drop->shareURL().isEmpty())
        return false;
    const QString code = DropClipboard::embedCode(drop->shareURL());
    // Recorded before the clipboard is tried, so the event stands for the request; the link copies
    // above record theirs after success.
    trackCopy(EmbedCode, sender);
    if (!reportFailure(DropClipboard::copyTextToClipboard(code)))
        return false;
    DropLinkNotices::shared().embedCodeReadyToShare();
    return true;
}

void VeskDropMenuManager::notifyLinkCopiedForDrops(const QList<VSKDropRef>& drops, int copyContentType)
{
    // An empty list shows nothing. For two or more drops the type is not passed on, so the notice
    // is the same for each kind of link.
    if (drops.size() >= 2)
        DropLinkNotices::shared().linkCopiedForMultipleDrops();
    else if (drops.size() == 1)
        DropLinkNotices::shared().linkIsReadyToShare(drops.first(), copyContentType);
}

void VeskDropMenuManager::downloadDrop(const VSKDropRef& drop, QWidget* window, QObject* sender)
{
    Q_UNUSED(window);
    // Widgets may be used only on the GUI thread, so a call from another thread is posted to this
    // object's thread and returns at once. The sender may be destroyed before the posted call
    // runs; the QPointer then yields null.
    if (QThread::currentThread() != thread()) {
        QPointer<QObject> guardedSender(sender);
        QMetaObject::invokeMethod(
            this, [this, drop, guardedSender] { downloadDrop(drop, nullptr, guardedSender.data()); },
            Qt::QueuedConnection);
        return;
    }
    // m_savePanel is set while a panel is open. Another request can arrive while that panel waits
    // for the user, and it is dropped here instead of opening a second one.
    if (!drop || m_savePanel)
        return;
    QFileDialog panel;
    m_savePanel = &panel;
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setWindowFlag(Qt::WindowStaysOnTopHint);
    panel.selectFile(drop->name());
    panel.raise();
    panel.activateWindow();
    const bool confirmed =
        DialogPresenter::run(&panel) == QDialog::Accepted && !panel.selectedFiles().isEmpty();
    const QString path = confirmed ? panel.selectedFiles().constFirst() : QString();
    // Cleared before saving starts, so the next request can open a panel while this file is still
    // being written.
    m_savePanel.clear();
    if (confirmed)
        saveChosenFile(drop, path, sender);
}

void VeskDropMenuManager::saveChosenFile(const VSKDropRef& drop, const QString& path, QObject* sender)
{
    // saveDrop() takes folder and name apart: "/data/out/a.png" is split into "/data/out" and
    // "a.png", and the two are joined again for dropSaved().
    const QFileInfo chosen(path);
    const QUrl folder = QUrl::fromLocalFile(chosen.absolutePath());
    const QString name = chosen.fileName();
    // Taken as text now, because the sender may be gone when the save ends.
    const QString source = eventSource(sender);
    QPointer<VeskDropMenuManager> self(this);
    // saveDrop() returns only with its result, so it runs on a pool thread and the interface stays
    // responsive.
    QThreadPool::globalInstance()->start([self, drop, folder, name, source] {
        QString error;
        const bool saved =
            VeskSaveToDiskController::sharedController().saveDrop(drop, folder, name, true, &error);
        if (!saved)
            Log::error(QStringLiteral("[download] %1 was not saved: %2").arg(name, error));
        // Posted to the application object and not to the manager, so the event is recorded even
        // if the manager is gone; `self` guards only the signal. Both also follow a failed save,
        // which the signal tells by `saved`.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, drop, folder, name, source, saved] {
                AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdDropDownload, {}, source);
                if (self)
                    emit self->dropSaved(drop, folder.toLocalFile() + QLatin1Char('/') + name, saved);
            },
            Qt::QueuedConnection);
    });
}

bool VeskDropMenuManager::viewDropInBrowser(const VSKDropRef& drop, QObject* sender)
{
    if (!drop)
        return false;
    const QString share = drop->shareURL().toString(QUrl::FullyEncoded);
    if (share.isEmpty())
        return false;
    QString address;
    // A collection opens at its share link as it is. A single drop opens under the service's base
    // address, with the last path part of its share link added.
    if (drop->isCollection()) {
        address = share;
    } else {
        QString base = VSKAPIv5::shared().baseURL();
        // Trailing slashes are cut so that the join has exactly one: a base ending in "/v//" and
        // the name "abc" end in "/v/abc".
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        address = base + QLatin1Char('/') + drop->shareURL().fileName(QUrl::FullyEncoded);
    }
    if (!WorkspaceLinks::openURLWithToken(address))
        return false;
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdDropOpenInBrowser, {}, eventSource(sender));
    return true;
}

void VeskDropMenuManager::viewDropsInBrowser(const QList<VSKDropRef>& drops, QObject* sender)
{
    // Each result is ignored, so a drop that cannot be opened does not stop the ones after it.
    for (const VSKDropRef& drop : drops)
        viewDropInBrowser(drop, sender);
}

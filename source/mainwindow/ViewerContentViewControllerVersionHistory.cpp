// The "Version History" menu of the editor window: the recovery copies of the
// shown drop's earlier files, newest path first; a chosen copy opens in the
// trim and cut editor in place of the current file.
#include "mainwindow/ViewerContentViewController.h"

#include "annotate/canvas/Document.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "platform/Log.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTimeZone>

#include <algorithm>

namespace {

const char* const kVersionFileProperty = "kivraVersionFile";

} // namespace

QMenu* ViewerContentViewController::versionHistoryMenu() const
{
    return windowMenu(VersionHistoryTitle);
}

void ViewerContentViewController::addMenuWithOldVersions()
{
    QMenuBar* bar = windowMenuBar();
    if (!bar)
        return;
    QMenu* menu = versionHistoryMenu();
    if (!menu) {
        menu = bar->addMenu(VersionHistoryTitle);
        menu->setObjectName(VersionHistoryTitle);
    }
    const VSKDropRef shown = drop();
    if (!shown || shown->slug().isEmpty())
        return;
    QList<QUrl> copies = VeskSaveToDiskController::sharedController().getRecoveryFilesFor(shown->slug());
    // Rebuilt each time: the entries of the window that asked last.
    menu->clear();
    menu->disconnect(this);
    menu->menuAction()->setEnabled(!copies.isEmpty());
    std::sort(copies.begin(), copies.end(),
              [](const QUrl& a, const QUrl& b) { return a.toLocalFile() > b.toLocalFile(); });
    const QLocale posix(QLocale::C);
    for (const QUrl& copy : copies) {
        const QFileInfo info(copy.toLocalFile());
        QString when;
        const QDateTime created =
            info.exists() ? info.birthTime().isValid() ? info.birthTime() : info.lastModified() : QDateTime();
        if (created.isValid()) {
            when = posix.toString(created.toLocalTime(), VersionDateFormat);
            Log::info(QStringLiteral("Date Created: %1").arg(when));
        } else {
            Log::info(QStringLiteral("Not found"));
            when = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        }
        QAction* item = menu->addAction(VersionItemFormat.arg(when));
        item->setProperty(kVersionFileProperty, copy);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* item) { goBackToVersion(item); });
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        if (!menu->actions().isEmpty())
            validateMenuItem(menu->actions().constFirst());
    });
}

void ViewerContentViewController::goBackToVersion(QAction* item)
{
    const QUrl file = item ? item->property(kVersionFileProperty).toUrl() : QUrl();
    const VSKDropRef shown = drop();
    if (file.isEmpty() || !shown)
        return;
    // The drop keeps its own file: the chosen copy is what the editor shows
    // and what a save uploads over it, an edit like a trim's result.
    VSKDropRef version = VSKDrop::create();
    version->updateWithDrop(*shown);
    version->setLocalURL(shown->localURL());
    version->setOriginalFileURL(file);
    version->setSlug(shown->slug());
    version->setUuid(shown->uuid());
    updateViewerWith(version);
}

void ViewerContentViewController::updateViewerWith(const VSKDropRef& version)
{
    const VSKDropRef shown = drop();
    if (!version || !shown || !(shown->isVideo() || shown->isAudio()))
        return;
    for (QWidget* child : m_annotateContentView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    m_placeholderView = nullptr;
    Log::info(QStringLiteral("[viewer] %1 shows in the trim editor: the version %2")
                  .arg(shown->name(), version->originalFileURL().fileName()));
    addVideoEditor(version, version->originalFileURL());
    if (Document* document = windowDocument())
        document->updateChangeCount(Document::ChangeDone);
    if (QWidget* host = window())
        host->setWindowModified(true);
}

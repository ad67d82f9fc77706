/*
 * Opens drops in editor windows of their own and keeps Save in step with the editor's work.
 * openDrop is the entry: it looks for an existing window in a map shared by the whole class, makes
 * sure the drop has a local file, and only then builds a window and records it. The constructor
 * subscribes to the editor's notifications, which switch Save off and on through setBusy. Closing
 * deletes the window, and its destructor undoes both the subscriptions and the map entry.
 */
#include "VeskVideoEditWindow.h"

#include "VeskNotification.h"
#include "VeskVideoEditController.h"
#include "VideoEdit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Keyed by the drop's address, so two objects with the same slug count as different drops here. A
// QPointer value reads as null once its window is destroyed.
QHash<const VSKDrop*, QPointer<VeskVideoEditWindow>>& openWindows()
{
    static QHash<const VSKDrop*, QPointer<VeskVideoEditWindow>> windows;
    return windows;
}

// Matches the same drop object, or another object with the same slug. Empty slugs are excluded,
// otherwise two drops that have none yet would match each other.
bool concernsDrop(const Notification& notification, const VSKDropRef& drop)
{
    const VSKDropRef other = notification.object.value<VSKDropRef>();
    return other == drop || (other && drop && !drop->slug().isEmpty() && other->slug() == drop->slug());
}

} // namespace

VeskVideoEditWindow::VeskVideoEditWindow(const VSKDropRef& drop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_drop(drop)
{
    setObjectName(QStringLiteral("videoEditWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(drop && !drop->name().isEmpty() ? tr("Edit Video - %1").arg(drop->name())
                                                   : tr("Edit Video"));
    m_editor = new VeskVideoEditController(drop, this);
    if (drop)
        m_editor->setCustomAnnotationURLWithUrl(drop->localURL());

    m_saveButton = new QPushButton(tr("Save"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    auto* close = new QPushButton(tr("Close"), this);
    connect(m_saveButton, &QPushButton::clicked, m_editor, [this] { m_editor->saveTapped(false); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editor, 1);
    layout->addLayout(buttons);
    resize(860, 600);

    auto& centre = NotificationCenter::defaultCenter();
    m_tokens << centre.addObserver(
        VideoEdit::UserRequestedTrimCut(),
        [this](const Notification& n) {
            if (concernsDrop(n, m_drop))
                setBusy(true);
        },
        this);
    m_tokens << centre.addObserver(
        VideoEdit::TrimCutCompleted(),
        [this](const Notification& n) {
            if (concernsDrop(n, m_drop))
                setBusy(false);
        },
        this);
    // The upload notifications carry no object, so there is no drop to compare and concernsDrop is
    // not asked.
    m_tokens << centre.addObserver(
        VideoEdit::VideoEditUploadBegan(), [this](const Notification&) { setBusy(true); }, this);
    m_tokens << centre.addObserver(
        VideoEdit::VideoEditUploadFinished(), [this](const Notification&) { setBusy(false); }, this);
}

// The observers capture this, so they are removed before the members they use go away.
VeskVideoEditWindow::~VeskVideoEditWindow()
{
    for (const auto token : m_tokens)
        NotificationCenter::defaultCenter().removeObserver(token);
    openWindows().remove(m_drop.get());
}

// A plain switch, not a counter: the last call decides, however many came before.
void VeskVideoEditWindow::setBusy(bool busy)
{
    if (m_saveButton)
        m_saveButton->setEnabled(!busy);
}

VeskVideoEditWindow* VeskVideoEditWindow::openDrop(const VSKDropRef& drop)
{
    if (!drop)
        return nullptr;
    if (VeskVideoEditWindow* shown = openWindows().value(drop.get())) {
        shown->show();
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    // An empty URL and a URL whose file has gone are treated alike: try the cache path first, then
    // download.
    if (drop->localURL().isEmpty() || !QFileInfo::exists(drop->localURL().toLocalFile())) {
        const QUrl cached = drop->prepareCacheURL();
        if (!cached.isEmpty() && QFileInfo::exists(cached.toLocalFile())) {
            // Must happen before the window is built, because the constructor passes localURL to
            // the editor.
            drop->setLocalURL(cached);
        } else {
            drop->downloadToCache();
            VeskNotification::notifyWithTitle(
                QStringLiteral("Downloading"),
                QStringLiteral("The file is being downloaded. Open it again once "
                               "it is ready."));
            return nullptr;
        }
    }
    auto* window = new VeskVideoEditWindow(drop);
    openWindows().insert(drop.get(), window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

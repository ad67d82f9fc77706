#include "platform/desktop/PasteboardSelection.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {
// How long after a clear its echo may still arrive.
constexpr qint64 kClearEchoMs = 2000;

bool hasContent(const QMimeData* data)
{
    return data && !data->formats().isEmpty();
}
} // namespace

// The general pasteboard lives here, with the clipboard it wraps, so that the
// named store builds without the display libraries.
Pasteboard* Pasteboard::general()
{
    static QPointer<Pasteboard> instance;
    if (!instance && qApp)
        instance = new PasteboardSelection(QClipboard::Clipboard, qApp);
    return instance;
}

PasteboardSelection::PasteboardSelection(QClipboard::Mode mode, QObject* parent)
    : Pasteboard(parent), m_mode(mode)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_clipboard = QGuiApplication::clipboard();
    if (m_clipboard) {
        connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode changed) {
            if (changed == m_mode)
                ownerChanged();
        });
    }
}

QString PasteboardSelection::name() const
{
    return m_mode == QClipboard::Clipboard ? QStringLiteral("general") : QStringLiteral("selection");
}

void PasteboardSelection::ownerChanged()
{
    // Our own writes are counted once, in writeItems() and clearContents().
    if (m_writing)
        return;
    // On X11 a clear gives up the selection, and the display server reports
    // that a moment later as a change of owner: the echo of our own clear, as
    // long as nobody has taken the clipboard since.
    if (m_clearedAtMs >= 0) {
        const bool echo = QDateTime::currentMSecsSinceEpoch() - m_clearedAtMs < kClearEchoMs &&
                          !m_clipboard->ownsClipboard() && !hasContent(m_clipboard->mimeData(m_mode));
        m_clearedAtMs = -1;
        if (echo)
            return;
    }
    ++m_changeCount;
    emit changed();
}

bool PasteboardSelection::isWritable()
{
    if (m_mode != QClipboard::Clipboard) {
        setErrorString(QStringLiteral("the selection is read-only"));
        return false;
    }
    if (!m_clipboard) {
        setErrorString(QStringLiteral("no clipboard in this process"));
        return false;
    }
    return true;
}

qint64 PasteboardSelection::clearContents()
{
    if (!isWritable())
        return -1;
    m_writing = true;
    m_clipboard->clear(m_mode);
    m_writing = false;
    m_clearedAtMs = QDateTime::currentMSecsSinceEpoch();
    ++m_changeCount;
    emit changed();
    return m_changeCount;
}

bool PasteboardSelection::writeItems(const QList<PasteboardItem>& items)
{
    if (!isWritable())
        return false;
    bool hasContent = false;
    for (const PasteboardItem& item : items)
        hasContent = hasContent || !item.isEmpty();
    if (!hasContent) {
        setErrorString(QStringLiteral("nothing to write"));
        return false;
    }
    m_writing = true;
    // The clipboard takes ownership of the data.
    m_clipboard->setMimeData(mimeDataFor(items), m_mode);
    m_writing = false;
    m_clearedAtMs = -1;
    ++m_changeCount;
    emit changed();
    if (!m_clipboard->mimeData(m_mode)) {
        setErrorString(QStringLiteral("the clipboard did not take the data"));
        return false;
    }
    setErrorString({});
    return true;
}

QList<PasteboardItem> PasteboardSelection::items() const
{
    if (!m_clipboard || (m_mode == QClipboard::Selection && !m_clipboard->supportsSelection()))
        return {};
    return itemsFrom(m_clipboard->mimeData(m_mode));
}

#include "platform/desktop/PasteboardClipboard.h"

#include <QClipboard>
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
        instance = new PasteboardClipboard(qApp);
    return instance;
}

PasteboardClipboard::PasteboardClipboard(QObject* parent) : Pasteboard(parent)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_clipboard = QGuiApplication::clipboard();
    if (m_clipboard) {
        connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ownerChanged();
        });
    }
}

QString PasteboardClipboard::name() const
{
    return QStringLiteral("general");
}

void PasteboardClipboard::ownerChanged()
{
    // Our own writes are counted once, in writeItems() and clearContents().
    if (m_writing)
        return;
    // On X11 a clear gives up the selection, and the display server reports
    // that a moment later as a change of owner: the echo of our own clear, as
    // long as nobody has taken the clipboard since.
    if (m_clearedAtMs >= 0) {
        const bool echo = QDateTime::currentMSecsSinceEpoch() - m_clearedAtMs < kClearEchoMs &&
                          !m_clipboard->ownsClipboard() &&
                          !hasContent(m_clipboard->mimeData(QClipboard::Clipboard));
        m_clearedAtMs = -1;
        if (echo)
            return;
    }
    ++m_changeCount;
    emit changed();
}

qint64 PasteboardClipboard::clearContents()
{
    if (!m_clipboard) {
        setErrorString(QStringLiteral("no clipboard in this process"));
        return -1;
    }
    m_writing = true;
    m_clipboard->clear(QClipboard::Clipboard);
    m_writing = false;
    m_clearedAtMs = QDateTime::currentMSecsSinceEpoch();
    ++m_changeCount;
    emit changed();
    return m_changeCount;
}

bool PasteboardClipboard::writeItems(const QList<PasteboardItem>& items)
{
    if (!m_clipboard) {
        setErrorString(QStringLiteral("no clipboard in this process"));
        return false;
    }
    bool hasContent = false;
    for (const PasteboardItem& item : items)
        hasContent = hasContent || !item.isEmpty();
    if (!hasContent) {
        setErrorString(QStringLiteral("nothing to write"));
        return false;
    }
    m_writing = true;
    // The clipboard takes ownership of the data.
    m_clipboard->setMimeData(mimeDataFor(items), QClipboard::Clipboard);
    m_writing = false;
    m_clearedAtMs = -1;
    ++m_changeCount;
    emit changed();
    if (!m_clipboard->mimeData(QClipboard::Clipboard)) {
        setErrorString(QStringLiteral("the clipboard did not take the data"));
        return false;
    }
    setErrorString({});
    return true;
}

QList<PasteboardItem> PasteboardClipboard::items() const
{
    if (!m_clipboard)
        return {};
    return itemsFrom(m_clipboard->mimeData(QClipboard::Clipboard));
}

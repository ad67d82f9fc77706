#include "platform/desktop/PasteboardSelection.h"

#include <QClipboard>
#include <QGuiApplication>

PasteboardSelection::PasteboardSelection(QObject* parent) : Pasteboard(parent)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_clipboard = QGuiApplication::clipboard();
    if (m_clipboard) {
        connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Selection)
                return;
            ++m_changeCount;
            emit changed();
        });
    }
}

QString PasteboardSelection::name() const
{
    return QStringLiteral("selection");
}

qint64 PasteboardSelection::clearContents()
{
    setErrorString(QStringLiteral("the selection is read-only"));
    return -1;
}

bool PasteboardSelection::writeItems(const QList<PasteboardItem>&)
{
    setErrorString(QStringLiteral("the selection is read-only"));
    return false;
}

QList<PasteboardItem> PasteboardSelection::items() const
{
    if (!m_clipboard || !m_clipboard->supportsSelection())
        return {};
    return itemsFrom(m_clipboard->mimeData(QClipboard::Selection));
}

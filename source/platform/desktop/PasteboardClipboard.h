#pragma once

#include "platform/desktop/Pasteboard.h"

class QClipboard;

// The general pasteboard: the desktop clipboard (CLIPBOARD selection) through
// QClipboard. Needs a QGuiApplication.
class PasteboardClipboard : public Pasteboard
{
    Q_OBJECT
public:
    explicit PasteboardClipboard(QObject* parent = nullptr);

    QString name() const override;
    qint64 changeCount() const override { return m_changeCount; }
    qint64 clearContents() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override;

private:
    void ownerChanged();

    QClipboard* m_clipboard = nullptr;
    qint64 m_changeCount = 0;
    bool m_writing = false;
    // When we last cleared the clipboard; its late echo is not a new owner.
    qint64 m_clearedAtMs = -1;
};

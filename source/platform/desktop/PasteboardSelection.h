#pragma once

#include "platform/desktop/Pasteboard.h"

#include <QClipboard>

// One of the display's selections as a pasteboard, through QClipboard: the
// clipboard (CLIPBOARD, the general pasteboard), or the PRIMARY selection (the
// text or files the user last selected in any application), which is
// read-only here. Needs a QGuiApplication.
class PasteboardSelection : public Pasteboard
{
    Q_OBJECT
public:
    explicit PasteboardSelection(QClipboard::Mode mode, QObject* parent = nullptr);

    QString name() const override;
    qint64 changeCount() const override { return m_changeCount; }
    // The PRIMARY selection refuses both and says why in errorString().
    qint64 clearContents() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override;

private:
    bool isWritable();
    void ownerChanged();

    const QClipboard::Mode m_mode;
    QClipboard* m_clipboard = nullptr;
    qint64 m_changeCount = 0;
    bool m_writing = false;
    // When we last cleared the clipboard; its late echo is not a new owner.
    qint64 m_clearedAtMs = -1;
};

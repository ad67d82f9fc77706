#pragma once

#include "platform/desktop/Pasteboard.h"

class QClipboard;

// The X11 PRIMARY selection (the text or files the user last selected in any
// application) as a read-only pasteboard. Needs a QGuiApplication.
class PasteboardSelection : public Pasteboard
{
    Q_OBJECT
public:
    explicit PasteboardSelection(QObject* parent = nullptr);

    QString name() const override;
    qint64 changeCount() const override { return m_changeCount; }
    // Read-only: both refuse and say why in errorString().
    qint64 clearContents() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override;

private:
    QClipboard* m_clipboard = nullptr;
    qint64 m_changeCount = 0;
};

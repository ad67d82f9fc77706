#pragma once

#include "NotificationCenter.h"
#include "VSKDrop.h"

#include <QPointer>
#include <QWidget>

#include "VeskVideoEditController.h"
#include <QPushButton>

// A window of its own around the video editor, for opening a video or audio
// drop from the drops list until the drop viewer hosts the editor: the
// editor, and Save and Close buttons. Save is unavailable while an edit or a
// save runs. One window per drop.
class VeskVideoEditWindow : public QWidget
{
    Q_OBJECT

public:
    explicit VeskVideoEditWindow(const VSKDropRef& drop, QWidget* parent = nullptr);
    ~VeskVideoEditWindow() override;

    // Shows the drop's window (made on first use). A drop whose file is not
    // in the local cache yet starts downloading and the user is told to try
    // again; answers the window, or null then.
    static VeskVideoEditWindow* openDrop(const VSKDropRef& drop);

    VeskVideoEditController* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_saveButton; }
    VSKDropRef drop() const { return m_drop; }

private:
    void setBusy(bool busy);

    VSKDropRef m_drop;
    QPointer<VeskVideoEditController> m_editor;
    QPointer<QPushButton> m_saveButton;
    QList<NotificationCenter::Token> m_tokens;
};

#pragma once

#include "drops/VSKDrop.h"

#include <QElapsedTimer>
#include <QWidget>

class VeskCollectionEditor;

// The popup that shows the collection editor beside a button. It closes on
// Escape and on a click outside it; the editor inside closes it too.
//
// Main thread only.
class VeskCollectionPopover : public QWidget
{
    Q_OBJECT

public:
    explicit VeskCollectionPopover(QWidget* parent = nullptr);
    ~VeskCollectionPopover() override;

    VeskCollectionEditor* editor() const { return m_editor; }
    bool isShown() const { return isVisible(); }
    // True while shown, and for a moment after a click outside closed it: the
    // click that closed it may be the one on the button that opened it, which
    // then must not open it again.
    bool isShownOrJustClosed() const;

    // What the openers' buttons do: while shown (or just closed by the click
    // that got here) the editor closes, and that is all for the same drop or
    // none; otherwise the editor takes the drop (none: create a collection)
    // and shows beside the view. True when it shows now.
    bool showForDrop(const VSKDropRef& drop, QWidget* view);

    // Shows the popup beside the view's right edge, centred on it, kept on the
    // view's screen.
    void showRelativeToView(QWidget* view);

protected:
    // Qt closes a popup this way on a click outside it.
    void closeEvent(QCloseEvent* event) override;

private:
    VeskCollectionEditor* m_editor = nullptr;
    QElapsedTimer m_hiddenSince;
};

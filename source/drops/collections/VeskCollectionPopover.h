#pragma once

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

    // Shows the popup beside the view's right edge, centred on it, kept on the
    // view's screen.
    void showRelativeToView(QWidget* view);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    VeskCollectionEditor* m_editor = nullptr;
    QElapsedTimer m_hiddenSince;
};

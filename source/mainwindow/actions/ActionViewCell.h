#pragma once

#include "foundation/ui/controls/Action.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class HelperShortcutView;
class QLabel;
class QObject;

// One action row of the actions list: the action's image, its name, its
// shortcut (or "Set"), the recorder that replaces the shortcut while the user
// records a new one, and the drag handle. Clicks elsewhere than on the shortcut
// fall through to the table (row click, drag).
class ActionViewCell : public QWidget
{
    Q_OBJECT

public:
    explicit ActionViewCell(QWidget* parent = nullptr);
    ~ActionViewCell() override;

    QLabel* title() const { return m_title; }
    QLabel* shortcut() const { return m_shortcut; }
    QLabel* image() const { return m_image; }
    QLabel* dragImage() const { return m_dragImage; }
    HelperShortcutView* shortcutRecorderView() const { return m_shortcutRecorderView; }
    // The click recogniser on the shortcut text, while one is attached.
    QObject* shortcutClickGesture() const { return m_shortcutClickGesture.get(); }

    const std::optional<Action>& action() const { return m_action; }
    // Fills the row from the action: image, name, shortcut text, the recorder
    // bound to the action's shortcut key, the click recogniser.
    void setAction(const std::optional<Action>& action);

    // A click on the shortcut text: the recorder takes its place.
    void recordingShortcutClicked();
    // The recorder reported a value (or the list resets its rows): the
    // shortcut text shows the recorder's value again and the recorder hides.
    void shortcutValueDidChange();
    // The resting look: title colour, the action's image, the shortcut text.
    void resetHoverLook();

    // The text shown for a stored shortcut, or "Set" when there is none.
    static QString shortcutText(const QString& displayText);

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class RecorderObserver;

    void attachClickGesture();
    void showActionImage();

    QLabel* m_image;
    QLabel* m_title;
    QLabel* m_shortcut;
    QLabel* m_dragImage;
    HelperShortcutView* m_shortcutRecorderView;
    std::unique_ptr<QObject> m_shortcutClickGesture;
    std::unique_ptr<RecorderObserver> m_observer;
    std::optional<Action> m_action;
};

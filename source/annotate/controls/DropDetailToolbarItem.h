#pragma once

#include <QSize>
#include <QString>
#include <QWidgetAction>

// A toolbar item of a drop's window: a widget action whose object name is the
// item's identifier, whose text is its label and whose default widget is its
// view. It also keeps the palette label, the visibility priority (0 when the
// platform's default is left in place, 2000 for the user priority) and a
// minimum size (empty when none is set).
class DropDetailToolbarItem : public QWidgetAction
{
    Q_OBJECT
public:
    static constexpr int UserVisibilityPriority = 2000;

    DropDetailToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);

    QString itemIdentifier() const { return objectName(); }
    QString label() const { return text(); }
    void setLabel(const QString& label) { setText(label); }
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString& label) { m_paletteLabel = label; }
    int visibilityPriority() const { return m_visibilityPriority; }
    void setVisibilityPriority(int priority) { m_visibilityPriority = priority; }
    QSize minSize() const { return m_minSize; }
    void setMinSize(const QSize& size) { m_minSize = size; }

    // The item's view (the action's default widget, owned by the action until
    // a toolbar shows it); a view without a tooltip takes the item's. Replacing
    // the view deletes the previous one, so a view that should live on leaves
    // it first.
    QWidget* view() const { return defaultWidget(); }
    void setView(QWidget* view);

private:
    QString m_paletteLabel;
    int m_visibilityPriority = 0;
    QSize m_minSize;
};

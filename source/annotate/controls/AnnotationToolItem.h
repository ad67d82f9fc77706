#pragma once

#include <QAction>
#include <QString>

// A toolbar item for one annotation tool: its identifier, text and palette
// label are the tool's label and its icon the tool's image.
class AnnotationToolItem : public QAction
{
    Q_OBJECT
public:
    explicit AnnotationToolItem(const QString& itemIdentifier, QObject* parent = nullptr);
    static AnnotationToolItem* withTool(int tool, QObject* parent);

    QString itemIdentifier() const { return m_itemIdentifier; }
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString& label) { m_paletteLabel = label; }

private:
    QString m_itemIdentifier;
    QString m_paletteLabel;
};

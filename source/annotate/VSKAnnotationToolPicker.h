#pragma once

#include <QObject>
#include <QString>

// The editor's tool picker as the canvas uses it: the current tool (an
// AnnotationTool number) and whether it serves drawing on a recording. Changing
// the tool posts "kCurrentToolChangedNotification" with the picker as object and
// the old and new tools under the two keys below. Main thread.
class VSKAnnotationToolPicker : public QObject
{
    Q_OBJECT
public:
    static inline const QString CurrentToolChangedNotification =
        QStringLiteral("kCurrentToolChangedNotification");
    static inline const QString OldToolKey = QStringLiteral("kCurrentToolChangedOldToolKey");
    static inline const QString NewToolKey = QStringLiteral("kCurrentToolChangedNewToolKey");

    explicit VSKAnnotationToolPicker(QObject* parent = nullptr);

    int currentTool() const { return m_currentTool; }
    // Nothing when the tool is already current; else stores it and posts.
    void setCurrentTool(int tool);

    bool isVideoAnnotation() const { return m_isVideoAnnotation; }
    void setIsVideoAnnotation(bool isVideoAnnotation) { m_isVideoAnnotation = isVideoAnnotation; }

private:
    int m_currentTool = 0;
    bool m_isVideoAnnotation = false;
};
